// gofmt's formatting of source text (with its handling of fragments) and
// the formatter for edited trees.
#include "gofront/format/format.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

#include <pthread.h>

#include "gofront/parser/parser.h"
#include "platform/stack/stack.h"

namespace gofront::format {

namespace {

bool IsSpace(char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Printing recurses as deep as the tree; the deepest trees the parser
// accepts need a large stack. A thread that already has one (room to
// spare) prints on it, others hand the work to a new thread.
size_t StackRoom() {
  thread_local size_t low = 0;  // lowest address of this thread's stack, once known
  if (low == 0) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    low = reinterpret_cast<size_t>(addr);
  }
  size_t here = reinterpret_cast<size_t>(__builtin_frame_address(0));
  return here > low ? here - low : 0;
}

// A template rather than a std::function, which would allocate for the
// captures of every call: only a thread that lacks the room pays for one.
template <class Fn>
void RunDeep(const Fn& fn) {
  if (StackRoom() >= platform::stack::kLargeStackSize / 2) {
    fn();
  } else {
    platform::stack::RunWithLargeStack(fn);
  }
}

bool ContainsText(const scanner::ErrorList& errors, std::string_view what) {
  return errors.String().find(what) != std::string::npos;
}

// Prints file after sorting its imports; the printer recursion gets a
// large stack for deeply nested trees. unsorted, if given, is file printed
// as it stands, and is the result when sorting changes nothing. With same
// set, the text is compared with expected, and is returned only if it
// differs (see printer::Options).
std::string SortAndPrint(const token::FileSet& fset, ast::File* file, int indent, std::string* unsorted = nullptr,
                         bool* same = nullptr, std::string_view expected = {}) {
  const token::File* tf = fset.FileOf(file->package);
  printer::LineTable lines(tf);
  if (!SortImports(&lines, file) && unsorted) return std::move(*unsorted);
  printer::Options opts;
  opts.indent = indent;
  opts.lines = &lines;
  opts.same = same;
  opts.expected = expected;
  std::string out;
  RunDeep([&] { printer::PrintFile(fset, file, &out, opts); });
  return out;
}

enum class Wrap { kNone, kDecls, kStmts };

const ast::CommentGroup* DocOf(const ast::Decl* d) {
  if (auto g = ast::As<ast::GenDecl>(d)) return g->doc;
  if (auto f = ast::As<ast::FuncDecl>(d)) return f->doc;
  return nullptr;
}

bool Contains(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// A //line comment renumbers the lines after it, and the parser groups
// comments by those numbers.
bool HasLineDirective(std::string_view text) { return Contains(text, {"//line ", "/*line "}); }

// FormatHead is the full round of FormatFile done on the head of first
// only. first is the printing of file, and decls[untouched_from:] of file
// are as parsed from parsed_from. The tail is the text of parsed_from from
// an untouched declaration that follows another untouched one, standing
// after a blank line. If first ends with that very text after a blank line,
// then parsing first again would give those declarations once more, and
// printing them would give their text once more: once the printer has
// printed a declaration with positions (the one before the tail), what it
// makes of the next top-level declarations no longer depends on what came
// before. (Before that it may: comments after nodes without positions are
// spaced by their own positions alone.) So only the head of first, a Go
// file of its own, is parsed, sorted and printed again, and the tail is
// kept. Returns false, with *out untouched, where that does not hold; the
// full round then decides.
bool FormatHead(token::FileSet& fset, const ast::File* file, std::string_view parsed_from, size_t untouched_from,
                const std::string& first, std::string* out) {
  if (untouched_from == 0) return false;
  const token::File* tf = fset.FileOf(file->package);
  if (!tf || static_cast<size_t>(tf->Size()) != parsed_from.size()) return false;
  auto offset = [&](ast::Pos p) -> long { return p == 0 ? -1 : static_cast<long>(tf->Offset(p)); };

  // The tail starts at the line of the declaration, or of its doc comment,
  // after a blank line, and no comment or declaration before it reaches
  // past that blank line.
  long head_end = -1;  // end of the text of the declarations before the tail
  for (size_t i = 0; i <= untouched_from && i < file->decls.size(); ++i) {
    head_end = std::max(head_end, offset(ast::End(file->decls[i])));
  }
  size_t cut = std::string_view::npos;
  size_t k = 0;  // the first comment not known to end before the cut
  for (size_t i = untouched_from + 1; i < file->decls.size() && cut == std::string_view::npos; ++i) {
    const ast::Decl* d = file->decls[i];
    const ast::CommentGroup* doc = DocOf(d);
    long lead = offset(doc ? ast::Start(doc) : ast::Start(d));
    if (lead <= 0 || static_cast<size_t>(lead) > parsed_from.size()) return false;
    size_t nl = parsed_from.rfind('\n', static_cast<size_t>(lead) - 1);
    bool blank_before = nl != std::string_view::npos && nl > 0 && parsed_from[nl - 1] == '\n';
    if (blank_before && head_end < static_cast<long>(nl)) {
      // Comments are in source order: skip those that end before the blank
      // line, then none may start before the cut.
      while (k < file->comments.size() && offset(ast::End(file->comments[k])) < static_cast<long>(nl)) ++k;
      if (k == file->comments.size() || offset(ast::Start(file->comments[k])) > static_cast<long>(nl)) cut = nl + 1;
    }
    head_end = std::max(head_end, offset(ast::End(d)));
  }
  if (cut == std::string_view::npos) return false;
  std::string_view tail = parsed_from.substr(cut);
  // Build constraints move to the head of the file; carriage returns and
  // form feeds in comments may take more than one formatting to settle.
  if (HasLineDirective(tail) || Contains(tail, {"go:build", "+build", "\r", "\f"})) return false;
  if (first.size() < tail.size() + 2) return false;
  std::string_view head = std::string_view(first).substr(0, first.size() - tail.size());
  if (std::string_view(first).substr(head.size()) != tail || !head.ends_with("\n\n")) return false;
  if (HasLineDirective(head)) return false;

  // The head must end with its last declaration: a comment after it would
  // end the file here but stand before a token in the whole.
  ast::Arena arena;
  scanner::ErrorList errs;
  ast::File* again = parser::ParseFile(fset, "", head, arena, parser::kParseComments, &errs);
  if (!errs.empty() || !again || again->decls.empty()) return false;
  ast::Pos last = ast::End(again->decls.back());
  if (!again->comments.empty() && ast::Start(again->comments.back()) > last) return false;

  std::string printed = SortAndPrint(fset, again, 0);
  printed.push_back('\n');
  printed.append(tail);
  *out = std::move(printed);
  return true;
}

}  // namespace

bool Source(std::string_view filename, std::string_view src, const SourceOptions& options,
            std::string* out, std::string* errors) {
  token::FileSet fset;
  ast::Arena arena;
  unsigned mode = parser::kParseComments | (options.all_errors ? parser::kAllErrors : 0u);
  scanner::ErrorList errs;
  ast::File* file = parser::ParseFile(fset, filename, src, arena, mode, &errs);
  Wrap wrap = Wrap::kNone;
  std::string wrapped;
  if (!errs.empty() && options.fragment_ok && ContainsText(errs, "expected 'package'")) {
    // A declaration list gets a package clause, on the same line so that
    // line numbers stay.
    wrapped = "package p;";
    wrapped.append(src);
    errs = scanner::ErrorList();
    file = parser::ParseFile(fset, filename, wrapped, arena, mode, &errs);
    wrap = Wrap::kDecls;
    if (!errs.empty() && ContainsText(errs, "expected declaration")) {
      // A statement list becomes a function body; the extra line break
      // makes sure comments are flushed before the closing brace.
      wrapped = "package p; func _() {";
      wrapped.append(src);
      wrapped.append("\n\n}");
      errs = scanner::ErrorList();
      file = parser::ParseFile(fset, filename, wrapped, arena, mode, &errs);
      wrap = Wrap::kStmts;
    }
  }
  if (!errs.empty() || !file) {
    if (errors) {
      // The positions refer to the FileSet, which dies here.
      errors->clear();
      for (const scanner::Error& e : errs.errors()) *errors += e.String() + "\n";
    }
    return false;
  }
  if (wrap == Wrap::kNone) {
    if (options.same) {
      std::string printed = SortAndPrint(fset, file, 0, nullptr, options.same, src);
      if (!*options.same) *out = std::move(printed);
    } else {
      *out = SortAndPrint(fset, file, 0);
    }
    return true;
  }

  // A fragment keeps its leading and trailing space, and its first line's
  // indentation applies to all of it.
  size_t i = 0, j = 0;
  while (j < src.size() && IsSpace(src[j])) {
    if (src[j] == '\n') i = j + 1;
    ++j;
  }
  std::string res(src.substr(0, i));
  int indent = 0;
  bool has_space = false;
  for (size_t k = i; k < j; ++k) {
    if (src[k] == ' ') has_space = true;
    if (src[k] == '\t') ++indent;
  }
  if (indent == 0 && has_space) indent = 1;
  res.append(static_cast<size_t>(indent), '\t');

  int cfg_indent = indent + (wrap == Wrap::kStmts ? -1 : 0);
  std::string printed = SortAndPrint(fset, file, cfg_indent);
  std::string_view body = printed;
  if (wrap == Wrap::kDecls) {
    size_t cut = static_cast<size_t>(cfg_indent) + std::string_view("package p\n").size();
    body = body.substr(std::min(cut, body.size()));
  } else {
    int adj = cfg_indent < 0 ? 0 : cfg_indent;
    size_t cut = 2 * static_cast<size_t>(adj) + std::string_view("package p\n\nfunc _() {").size();
    body = body.substr(std::min(cut, body.size()));
    body = body.substr(0, body.size() >= 2 ? body.size() - 2 : 0);
  }
  body = TrimSpace(body);
  if (body.empty()) {
    if (options.same) {
      *options.same = true;
    } else {
      out->assign(src);
    }
    return true;
  }
  res.append(body);
  size_t e = src.size();
  while (e > 0 && IsSpace(src[e - 1])) --e;
  res.append(src.substr(e));
  if (options.same) {
    *options.same = res == src;
    if (*options.same) return true;
  }
  *out = std::move(res);
  return true;
}

bool FormatFile(token::FileSet& fset, ast::File* file, std::string* out, std::string* error,
                std::string_view parsed_from, size_t untouched_from) {
  bool sort = false;
  for (const ast::Decl* decl : file->decls) {
    auto d = ast::As<ast::GenDecl>(decl);
    if (!d || d->tok != token::Tok::IMPORT) break;
    if (d->lparen != 0) {
      sort = true;
      break;
    }
  }
  std::string first;
  RunDeep([&] { printer::PrintFile(fset, file, &first); });
  if (!sort) {
    *out = std::move(first);
    return true;
  }
  if (!parsed_from.empty() && untouched_from > 0) {
    if (FormatHead(fset, file, parsed_from, untouched_from, first, out)) return true;
  } else if (!parsed_from.empty() && first == parsed_from) {
    *out = SortAndPrint(fset, file, 0, &first);
    return true;
  }
  ast::Arena arena;
  scanner::ErrorList errs;
  ast::File* again = parser::ParseFile(fset, "", first, arena, parser::kParseComments, &errs);
  if (!errs.empty() || !again) {
    if (error) error->assign("format.Node internal error (").append(errs.String()).append(")");
    return false;
  }
  *out = SortAndPrint(fset, again, 0);
  return true;
}

}  // namespace gofront::format
