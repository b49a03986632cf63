// The formatter's fuzz target. The formatted file must hold the same tree
// as the input, up to what gofmt legitimately changes.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fuzz/quirks.h"
#include "fuzz/targets.h"
#include "fuzz/walk.h"
#include "gofront/ast/ast.h"
#include "gofront/format/format.h"
#include "gofront/parser/parser.h"
#include "gofront/printer/printer_impl.h"
#include "gofront/scanner/scanner.h"
#include "gofront/token/position.h"
#include "gofront/token/token.h"
#include "platform/stack/stack.h"
#include "platform/text/text.h"

namespace quorlet::fuzz {
namespace {

namespace ast = gofront::ast;
namespace format = gofront::format;
namespace parser = gofront::parser;
namespace scanner = gofront::scanner;
namespace token = gofront::token;
using token::Tok;

// Number literals keep their value but not the case of their prefixes and
// exponents, and an imaginary literal written as decimal digits loses its
// leading zeros (0_1_2i becomes 1_2i).
std::string Canonical(const ast::BasicLit* lit) {
  std::string s(lit->value);
  if (lit->lit_kind == Tok::INT || lit->lit_kind == Tok::FLOAT || lit->lit_kind == Tok::IMAG) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (lit->lit_kind == Tok::IMAG && s.find_first_not_of("0123456789_") == s.size() - 1) {
    const size_t zeros = std::min(s.find_first_not_of("0_"), s.size() - 2);
    s.erase(0, zeros);
  }
  return s;
}

bool IsImportDecl(const ast::Node* n) {
  const auto* gen = ast::As<ast::GenDecl>(n);
  return gen && gen->tok == Tok::IMPORT;
}

// Shape lists the tree's nodes in order, with their names, literals and
// operators and a "<" where each ends, leaving out what formatting may
// change: comments, the import declarations (which it sorts and rids of
// duplicates), empty field lists (it drops the "()" of an empty result
// list), empty statements (it drops stray semicolons) and parentheses (it
// makes one pair of several around a type, and none around a switch's
// tag, so that switch (x.(type)) becomes a type switch).
std::vector<std::string> Shape(ast::File* file) {
  std::vector<std::string> out;
  std::vector<bool> listed;  // per open node: whether it is in out
  auto visit = [&](ast::Node* n) {
    if (!n) {
      if (listed.back()) out.push_back("<");
      listed.pop_back();
      return true;
    }
    if (n->kind == ast::Kind::CommentGroup || IsImportDecl(n)) return false;
    const auto* l = ast::As<ast::FieldList>(n);
    const auto* stmt = ast::As<ast::ExprStmt>(n);
    const auto* a = stmt ? ast::As<ast::TypeAssertExpr>(stmt->x) : nullptr;
    listed.push_back(n->kind != ast::Kind::ParenExpr && n->kind != ast::Kind::EmptyStmt && !(l && l->list.empty()) &&
                     !(a && !a->type));
    if (!listed.back()) return true;
    const ast::Kind kind = n->kind == ast::Kind::TypeSwitchStmt ? ast::Kind::SwitchStmt : n->kind;
    std::string s = std::to_string(static_cast<int>(kind));
    Tok op = Tok::ILLEGAL;
    if (const auto* id = ast::As<ast::Ident>(n)) s.append(" ").append(id->name);
    if (const auto* lit = ast::As<ast::BasicLit>(n)) s.append(" ").append(Canonical(lit));
    if (const auto* x = ast::As<ast::UnaryExpr>(n)) op = x->op;
    if (const auto* x = ast::As<ast::BinaryExpr>(n)) op = x->op;
    if (const auto* x = ast::As<ast::AssignStmt>(n)) op = x->tok;
    if (const auto* x = ast::As<ast::IncDecStmt>(n)) op = x->tok;
    if (const auto* x = ast::As<ast::BranchStmt>(n)) op = x->tok;
    if (const auto* x = ast::As<ast::GenDecl>(n)) op = x->tok;
    if (const auto* x = ast::As<ast::RangeStmt>(n)) op = x->tok;
    if (const auto* x = ast::As<ast::ChanType>(n)) s.append(" dir ").append(std::to_string(x->dir));
    if (op != Tok::ILLEGAL) s.append(" ").append(token::String(op));
    out.push_back(std::move(s));
    return true;
  };
  Walk(file, visit);
  return out;
}

// The imports as "name path" (" path" without a name).
// The imports by local name and path; a path by its value, as gofmt writes
// a back-quoted path in double quotes.
std::set<std::string> ImportSet(const ast::File* file) {
  std::set<std::string> out;
  for (const ast::ImportSpec* spec : file->imports) {
    std::string path(spec->path->value);
    if (std::string value; platform::text::Unquote(spec->path->value, &value)) path = "\"" + value + "\"";
    out.insert((spec->name ? std::string(spec->name->name) : std::string()) + " " + path);
  }
  return out;
}

// A comment's text without white space, which formatting changes. Control
// bytes count as white space too: where gofmt indents the lines of a block
// comment anew it takes them for part of the old indentation (/*\n\x0f*/
// becomes /*\n\t */). Quote pairs read as the curly quotes they become
// where gofmt rewrites a group as doc text, which it also does to comments
// that document nothing (import(\n//''\n) gives a closing curly quote).
std::string WithoutSpace(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if ((c == '`' || c == '\'') && i + 1 < s.size() && s[i + 1] == c) {
      out += c == '`' ? "\u201c" : "\u201d";
      ++i;
    } else if (static_cast<unsigned char>(c) > ' ') {
      out.push_back(c);
    }
  }
  return out;
}

// RewrittenAsDoc tells whether gofmt takes a group for doc text by where it
// stands (first comment at column 1, a token one byte after its end), as
// it does before a ")" too, and may then rewrite any of its text:
// import(\n/*6) i\n\tb*/ )\n becomes a numbered list. src is the file's
// text, base its first position.
bool RewrittenAsDoc(std::string_view src, int base, const ast::CommentGroup* g) {
  const size_t start = static_cast<size_t>(g->list[0]->slash - base);
  if (start > 0 && src[start - 1] != '\n') return false;
  const ast::Comment* last = g->list[g->list.size() - 1];
  // gofmt measures the end by the text, carriage returns removed; then one
  // byte (white space after "*/", a carriage return among it, or the
  // comment's own last byte when one carriage return was removed), then
  // the token.
  const size_t last_start = static_cast<size_t>(last->slash - base);
  const size_t end = last_start + last->text.size();
  size_t real_end = end;
  if (last->text.starts_with("/*")) {
    const size_t close = src.find("*/", last_start + 2);
    if (close != std::string_view::npos) real_end = close + 2;
  }
  if (end + 1 >= src.size() || end + 1 < real_end) return false;
  if (end == real_end && src[end] != '\n' && src[end] != ' ' && src[end] != '\t' && src[end] != '\r') return false;
  const char next = src[end + 1];
  return next != ' ' && next != '\t' && next != '\n' && next != '\r';
}

// The texts (without white space, which formatting changes) of the
// comments, leaving out doc comments unless with_docs: gofmt rewrites doc
// comments, but a comment that trailed a token can become one once the
// token has gone (func V(){\n;//.\nvar w*r}).
std::multiset<std::string> Comments(ast::File* file, bool with_docs, const std::string_view* src = nullptr,
                                    int base = 0) {
  std::unordered_set<const ast::CommentGroup*> docs;
  auto visit = [&](ast::Node* n) {
    if (!n) return true;
    const ast::CommentGroup* doc = nullptr;
    if (auto* f = ast::As<ast::File>(n)) doc = f->doc;
    if (auto* d = ast::As<ast::GenDecl>(n)) doc = d->doc;
    if (auto* d = ast::As<ast::FuncDecl>(n)) doc = d->doc;
    if (auto* s = ast::As<ast::TypeSpec>(n)) doc = s->doc;
    if (auto* s = ast::As<ast::ValueSpec>(n)) doc = s->doc;
    if (auto* s = ast::As<ast::ImportSpec>(n)) doc = s->doc;
    if (auto* f = ast::As<ast::Field>(n)) doc = f->doc;
    if (doc) docs.insert(doc);
    return true;
  };
  Walk(file, visit);
  std::multiset<std::string> out;
  for (const ast::CommentGroup* g : file->comments) {
    if (!with_docs && (docs.count(g) || (src && RewrittenAsDoc(*src, base, g)))) continue;
    for (const ast::Comment* c : g->list) {
      if (IsBuildLine(c->text)) continue;  // rewritten in pairs
      std::string text = WithoutSpace(c->text);
      if (text == "//") continue;  // gofmt drops an empty comment that has a line of its own
      out.insert(std::move(text));
    }
  }
  return out;
}

std::string Check(std::string_view src) {
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  ast::File* file = parser::ParseFile(fset, "fuzz.go", src, arena, parser::kParseComments, &errors);

  // Every list element the printer sizes without a measuring printer is
  // measured as well, and the two must agree.
  auto& sizes = gofront::printer::quick_size_check;
  sizes.on = true;
  const long mismatches = sizes.mismatches.load();
  std::string out, err;
  const bool ok = format::Source("fuzz.go", src, {}, &out, &err);
  if (sizes.mismatches.load() != mismatches) return "a size found without measuring differs from the measured one";
  if (ok != errors.empty()) {
    return ok ? "formatted a file that does not parse: " + errors.String() : "did not format a file that parses: " + err;
  }
  if (!ok) return {};
  const bool may_break = MayBreak(src, file);

  token::FileSet fset2;
  ast::Arena arena2;
  scanner::ErrorList errors2;
  ast::File* file2 = parser::ParseFile(fset2, "fuzz.go", out, arena2, parser::kParseComments, &errors2);
  if (!errors2.empty()) return may_break ? std::string() : "the output does not parse: " + errors2.String() + "\n" + out;

  // gofmt itself is not always idempotent (func g[_ interface{interface{e;g}}](){}
  // is broken in the second pass): the output has to settle by then.
  std::string again, err2;
  if (!format::Source("fuzz.go", out, {}, &again, &err2)) return "the output does not format: " + err2;
  if (again != out && !MaySettleLate(file, src)) {
    std::string third;
    if (!format::Source("fuzz.go", again, {}, &third, &err2)) return "the second output does not format: " + err2;
    if (third != again) return "formatting does not settle:\n" + again + "---\n" + third;
  }

  if (ImportSet(file) != ImportSet(file2)) return "the set of imports changed:\n" + out;
  const std::vector<std::string> before = Shape(file);
  const std::vector<std::string> after = Shape(file2);
  const auto [b, a] = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
  if ((b != before.end() || a != after.end()) && !MovesBuildLine(file) && !HasExprTypeParam(file)) {
    return "the tree changed: node " + (b != before.end() ? *b : std::string("end")) + " became " +
           (a != after.end() ? *a : std::string("end")) + "\n" + out;
  }

  // A form feed can also join a comment to the doc comment below it,
  // which gofmt then rewrites.
  if (src.find('\f') != std::string_view::npos) return {};
  const std::multiset<std::string> kept = Comments(file2, true);
  const int base = fset.FileOf(file->package)->Base();
  for (const std::string& c : Comments(file, false, &src, base)) {
    if (!kept.count(c)) return "comment lost: " + c;
  }
  return {};
}

}  // namespace

std::string FuzzFormat(const uint8_t* data, size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  std::string violation;
  platform::stack::RunWithLargeStack([&] { violation = Check(src); });
  return violation;
}

}  // namespace quorlet::fuzz
