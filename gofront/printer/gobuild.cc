// Build constraint lines: gofmt moves //go:build and // +build comments to
// the head of the file, writes a //go:build line for files that only have
// // +build lines, and rewrites the // +build lines from the //go:build
// expression. This file holds the constraint expression parser and
// printer that this needs.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gofront/printer/printer_impl.h"
#include "platform/tabwriter/tabwriter.h"
#include "platform/unicode/unicode.h"

namespace gofront::printer {

namespace {

constexpr char kEscape = platform::tabwriter::ElasticTabWriter::kEscape;

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strings.TrimSpace for the ASCII and Latin-1 spaces a comment can hold.
std::string_view TrimSpace(std::string_view s) {
  auto space_at_front = [](std::string_view t) -> size_t {
    if (t.empty()) return 0;
    if (IsAsciiSpace(t[0])) return 1;
    auto d = platform::unicode::DecodeRune(t);
    char32_t r = d.rune;
    if (d.size > 1 && (r == 0x85 || r == 0xA0 || r == 0x1680 || (r >= 0x2000 && r <= 0x200A) ||
                       r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F || r == 0x3000))
      return static_cast<size_t>(d.size);
    return 0;
  };
  auto space_at_back = [](std::string_view t) -> size_t {
    if (t.empty()) return 0;
    if (IsAsciiSpace(t.back())) return 1;
    auto d = platform::unicode::DecodeLastRune(t);
    char32_t r = d.rune;
    if (d.size > 1 && (r == 0x85 || r == 0xA0 || r == 0x1680 || (r >= 0x2000 && r <= 0x200A) ||
                       r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F || r == 0x3000))
      return static_cast<size_t>(d.size);
    return 0;
  };
  for (size_t n; (n = space_at_front(s)) > 0;) s.remove_prefix(n);
  for (size_t n; (n = space_at_back(s)) > 0;) s.remove_suffix(n);
  return s;
}

// The expression text of a constraint line after its marker, if the line is
// one: the marker must be followed by a space or end the line.
bool SplitAfter(std::string_view line, std::string_view marker, std::string_view* expr) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.find('\n') != std::string_view::npos) return false;
  if (line.substr(0, marker.size()) != marker) return false;
  line = line.substr(marker.size());
  std::string_view trim = TrimSpace(line);
  if (line.size() == trim.size() && !line.empty()) return false;
  *expr = trim;
  return true;
}

bool SplitGoBuild(std::string_view line, std::string_view* expr) {
  if (line.substr(0, 10) != "//go:build") return false;
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.find('\n') != std::string_view::npos) return false;
  return SplitAfter(TrimSpace(line), "//go:build", expr);
}

bool SplitPlusBuild(std::string_view line, std::string_view* expr) {
  if (line.substr(0, 2) != "//") return false;
  // Most comments are text: after the blanks, anything ASCII but '+'
  // rules them out without the scans below.
  size_t i = 2;
  while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
  if (i < line.size() && static_cast<unsigned char>(line[i]) < 0x80 && line[i] != '+') return false;
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.find('\n') != std::string_view::npos) return false;
  return SplitAfter(TrimSpace(line.substr(2)), "+build", expr);
}

// ---- constraint expressions ------------------------------------------------

struct CExpr {
  enum Op { kTag, kNot, kAnd, kOr } op;
  std::string tag;
  const CExpr* x = nullptr;
  const CExpr* y = nullptr;
};

class CPool {
 public:
  const CExpr* Tag(std::string_view t) { return Add(CExpr{CExpr::kTag, std::string(t)}); }
  const CExpr* Not(const CExpr* x) { return Add(CExpr{CExpr::kNot, {}, x}); }
  const CExpr* And(const CExpr* x, const CExpr* y) { return Add(CExpr{CExpr::kAnd, {}, x, y}); }
  const CExpr* Or(const CExpr* x, const CExpr* y) { return Add(CExpr{CExpr::kOr, {}, x, y}); }

 private:
  const CExpr* Add(CExpr e) {
    nodes_.push_back(std::make_unique<CExpr>(std::move(e)));
    return nodes_.back().get();
  }
  std::vector<std::unique_ptr<CExpr>> nodes_;
};

void AppendString(const CExpr* e, std::string* out) {
  switch (e->op) {
    case CExpr::kTag:
      out->append(e->tag);
      return;
    case CExpr::kNot: {
      bool paren = e->x->op == CExpr::kAnd || e->x->op == CExpr::kOr;
      out->push_back('!');
      if (paren) out->push_back('(');
      AppendString(e->x, out);
      if (paren) out->push_back(')');
      return;
    }
    case CExpr::kAnd:
    case CExpr::kOr: {
      CExpr::Op other = e->op == CExpr::kAnd ? CExpr::kOr : CExpr::kAnd;
      const CExpr* args[2] = {e->x, e->y};
      for (int i = 0; i < 2; ++i) {
        if (i == 1) out->append(e->op == CExpr::kAnd ? " && " : " || ");
        bool paren = args[i]->op == other;
        if (paren) out->push_back('(');
        AppendString(args[i], out);
        if (paren) out->push_back(')');
      }
      return;
    }
  }
}

// Parser of //go:build expressions; failure is all the printer needs to
// know about a bad one.
class GoBuildParser {
 public:
  GoBuildParser(std::string_view s, CPool* pool) : s_(s), pool_(pool) {}

  const CExpr* Parse() {
    // Words after a complete expression are not an error: the expression
    // stands and they are dropped, as gofmt drops them. Only the token that
    // ended the expression has to be one.
    const CExpr* x = Or();
    return failed_ ? nullptr : x;
  }

 private:
  const CExpr* Or() {
    const CExpr* x = And();
    while (!failed_ && tok_ == "||") x = pool_->Or(x, And());
    return x;
  }
  const CExpr* And() {
    const CExpr* x = Not();
    while (!failed_ && tok_ == "&&") x = pool_->And(x, Not());
    return x;
  }
  const CExpr* Not() {
    Lex();
    if (failed_) return nullptr;
    if (tok_ == "!") {
      Lex();
      if (tok_ == "!") return Fail();
      const CExpr* a = Atom();
      return failed_ ? nullptr : pool_->Not(a);
    }
    return Atom();
  }
  const CExpr* Atom() {
    if (failed_) return nullptr;
    if (tok_ == "(") {
      if (++depth_ > 1000) return Fail();
      const CExpr* x = Or();
      --depth_;
      if (failed_ || tok_ != ")") return Fail();
      Lex();
      return x;
    }
    if (!is_tag_) return Fail();
    const CExpr* t = pool_->Tag(tok_);
    Lex();
    return t;
  }
  const CExpr* Fail() {
    failed_ = true;
    return nullptr;
  }
  void Lex() {
    if (failed_) return;
    is_tag_ = false;
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    if (i_ >= s_.size()) {
      tok_ = {};
      return;
    }
    char c = s_[i_];
    if (c == '(' || c == ')' || c == '!') {
      tok_ = s_.substr(i_++, 1);
      return;
    }
    if (c == '&' || c == '|') {
      if (i_ + 1 >= s_.size() || s_[i_ + 1] != c) {
        Fail();
        return;
      }
      tok_ = s_.substr(i_, 2);
      i_ += 2;
      return;
    }
    size_t j = i_;
    while (j < s_.size()) {
      auto d = platform::unicode::DecodeRune(s_.substr(j));
      char32_t r = d.rune;
      if (!platform::unicode::IsLetter(r) && !platform::unicode::IsDigit(r) && r != '_' && r != '.')
        break;
      j += static_cast<size_t>(d.size);
    }
    if (j == i_) {
      Fail();
      return;
    }
    tok_ = s_.substr(i_, j - i_);
    i_ = j;
    is_tag_ = true;
  }

  std::string_view s_;
  CPool* pool_;
  size_t i_ = 0;
  std::string_view tok_;
  bool is_tag_ = false;
  bool failed_ = false;
  int depth_ = 0;
};

bool IsValidTag(std::string_view t) {
  if (t.empty()) return false;
  while (!t.empty()) {
    auto d = platform::unicode::DecodeRune(t);
    char32_t r = d.rune;
    if (!platform::unicode::IsLetter(r) && !platform::unicode::IsDigit(r) && r != '_' && r != '.')
      return false;
    t.remove_prefix(static_cast<size_t>(d.size));
  }
  return true;
}

// A // +build line: fields are alternatives, commas join conjuncts; it never
// fails (bad terms read as the tag "ignore").
const CExpr* ParsePlusBuild(std::string_view text, CPool* pool) {
  const CExpr* x = nullptr;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsAsciiSpace(text[i])) ++i;
    if (i >= text.size()) break;
    size_t j = i;
    while (j < text.size() && !IsAsciiSpace(text[j])) ++j;
    std::string_view clause = text.substr(i, j - i);
    i = j;
    const CExpr* y = nullptr;
    size_t k = 0;
    for (;;) {
      size_t comma = clause.find(',', k);
      std::string_view lit = clause.substr(k, comma == std::string_view::npos ? std::string_view::npos : comma - k);
      const CExpr* z;
      if (lit.substr(0, 2) == "!!" || lit == "!") {
        z = pool->Tag("ignore");
      } else {
        bool neg = false;
        if (!lit.empty() && lit[0] == '!') {
          neg = true;
          lit.remove_prefix(1);
        }
        z = IsValidTag(lit) ? pool->Tag(lit) : pool->Tag("ignore");
        if (neg) z = pool->Not(z);
      }
      y = y ? pool->And(y, z) : z;
      if (comma == std::string_view::npos) break;
      k = comma + 1;
    }
    x = x ? pool->Or(x, y) : y;
  }
  return x ? x : pool->Tag("ignore");
}

const CExpr* ParseConstraint(std::string_view line, CPool* pool) {
  std::string_view text;
  if (SplitGoBuild(line, &text)) return GoBuildParser(text, pool).Parse();
  if (SplitPlusBuild(line, &text)) return ParsePlusBuild(text, pool);
  return nullptr;
}

const CExpr* PushNot(const CExpr* x, bool no, CPool* pool) {
  switch (x->op) {
    case CExpr::kNot:
      if (x->x->op == CExpr::kTag && !no) return x;
      return PushNot(x->x, !no, pool);
    case CExpr::kTag:
      return no ? pool->Not(x) : x;
    case CExpr::kAnd:
    case CExpr::kOr: {
      const CExpr* a = PushNot(x->x, no, pool);
      const CExpr* b = PushNot(x->y, no, pool);
      bool is_and = (x->op == CExpr::kAnd) != no;
      if (!no && a == x->x && b == x->y) return x;
      return is_and ? pool->And(a, b) : pool->Or(a, b);
    }
  }
  return x;
}

void SplitOp(const CExpr* x, CExpr::Op op, std::vector<const CExpr*>* out) {
  if (x->op == op) {
    SplitOp(x->x, op, out);
    SplitOp(x->y, op, out);
  } else {
    out->push_back(x);
  }
}

// The // +build lines for x, or false when x is too complex for them.
bool PlusBuildLines(const CExpr* x, CPool* pool, std::vector<std::string>* lines) {
  x = PushNot(x, false, pool);
  std::vector<std::vector<std::vector<const CExpr*>>> split;
  std::vector<const CExpr*> ors;
  SplitOp(x, CExpr::kAnd, &ors);
  for (const CExpr* o : ors) {
    std::vector<std::vector<const CExpr*>> ands;
    std::vector<const CExpr*> alts;
    SplitOp(o, CExpr::kOr, &alts);
    for (const CExpr* a : alts) {
      std::vector<const CExpr*> lits;
      SplitOp(a, CExpr::kAnd, &lits);
      for (const CExpr* l : lits)
        if (l->op != CExpr::kTag && l->op != CExpr::kNot) return false;
      ands.push_back(std::move(lits));
    }
    split.push_back(std::move(ands));
  }
  size_t max_or = 0;
  for (const auto& o : split) max_or = std::max(max_or, o.size());
  if (max_or == 1) {
    // No alternatives anywhere: one line with all conjuncts.
    std::vector<const CExpr*> lits;
    for (const auto& o : split) lits.insert(lits.end(), o[0].begin(), o[0].end());
    split.assign(1, std::vector<std::vector<const CExpr*>>{lits});
  }
  for (const auto& o : split) {
    std::string line = "// +build";
    for (const auto& a : o) {
      line.push_back(' ');
      for (size_t i = 0; i < a.size(); ++i) {
        if (i > 0) line.push_back(',');
        AppendString(a[i], &line);
      }
    }
    lines->push_back(std::move(line));
  }
  return true;
}

bool IsNL(char c) { return c == '\n' || c == '\f'; }

std::string_view LineAt(std::string_view out, size_t start) {
  size_t pos = start;
  while (pos < out.size() && !IsNL(out[pos])) ++pos;
  if (pos < out.size()) ++pos;
  return out.substr(start, pos - start);
}

std::string_view CommentTextAt(std::string_view out, size_t start) {
  if (start < out.size() && out[start] == kEscape) ++start;
  size_t pos = start;
  while (pos < out.size() && out[pos] != kEscape && !IsNL(out[pos])) ++pos;
  return out.substr(start, pos - start);
}

// Appends y to x without making a doubled blank line.
void AppendLines(std::string* x, std::string_view y) {
  size_t n = x->size();
  if (!y.empty() && IsNL(y[0]) && (n == 0 || (n >= 2 && IsNL((*x)[n - 1]) && IsNL((*x)[n - 2]))))
    y.remove_prefix(1);
  x->append(y);
}

// The length of the text at out[at..) that renders as block does: the
// same bytes, except that an escaped line of block may stand there without
// its escape bytes, which changes nothing for a line without tabs, line
// breaks or blanks at its end, and that such a line or an empty one may end
// in a form feed, which ends a line of one cell as a newline does. npos if
// there is no such text.
size_t RendersAs(std::string_view out, size_t at, std::string_view block) {
  size_t j = at;
  for (size_t i = 0; i < block.size();) {
    if (block[i] != kEscape) {
      if (j >= out.size()) return std::string_view::npos;
      const bool feed =
          block[i] == '\n' && out[j] == '\f' && (i == 0 || block[i - 1] == kEscape || block[i - 1] == '\n');
      if (out[j] != block[i] && !feed) return std::string_view::npos;
      ++i;
      ++j;
      continue;
    }
    const size_t close = block.find(kEscape, i + 1);
    if (close == std::string_view::npos) return std::string_view::npos;
    std::string_view escaped = block.substr(i, close + 1 - i);
    if (j >= out.size() || out[j] != kEscape) {
      escaped = escaped.substr(1, escaped.size() - 2);
      if (escaped.empty() || escaped.find_first_of("\t\v\n\f") != std::string_view::npos ||
          escaped.back() == ' ')
        return std::string_view::npos;
    }
    if (out.substr(j, escaped.size()) != escaped) return std::string_view::npos;
    j += escaped.size();
    i = close + 1;
  }
  return j - at;
}

// Whether the text stays as it is: the lines to delete follow each other
// from insert on, and with the blank line after them they render as block.
bool InPlace(std::string_view out, size_t insert, std::string_view block,
             const std::vector<size_t>& to_delete) {
  size_t start = insert;
  for (size_t at : to_delete) {
    if (at != start) return false;
    start = at + LineAt(out, at).size();
  }
  if (RendersAs(out, insert, block) != start + 1 - insert) return false;
  // The text after that loses a doubled line break at its end.
  const size_t n = out.size();
  return n < start + 3 || !IsNL(out[n - 1]) || !IsNL(out[n - 2]);
}

}  // namespace

bool IsGoBuild(std::string_view line) {
  std::string_view e;
  return SplitGoBuild(line, &e);
}

bool IsPlusBuild(std::string_view line) {
  std::string_view e;
  return SplitPlusBuild(line, &e);
}

bool FixBuildLines(std::string_view out, const std::vector<size_t>& go_build,
                   const std::vector<size_t>& plus_build, std::string* fixed) {
  // The latest place for the block: after the last blank line before the
  // first thing that is no // comment.
  size_t insert = 0;
  for (size_t pos = 0;;) {
    bool blank = true;
    while (pos < out.size() && (out[pos] == ' ' || out[pos] == '\t')) ++pos;
    // Comments are escaped only when they hold tabs.
    if ((pos + 3 < out.size() && out[pos] == kEscape && out[pos + 1] == '/' && out[pos + 2] == '/') ||
        (pos + 1 < out.size() && out[pos] == '/' && out[pos + 1] == '/')) {
      blank = false;
      while (pos < out.size() && !IsNL(out[pos])) ++pos;
    }
    if (pos >= out.size() || !IsNL(out[pos])) break;
    ++pos;
    if (blank) insert = pos;
  }
  // An earlier constraint comment is an earlier place.
  if (!go_build.empty() && go_build[0] < insert) {
    insert = go_build[0];
  } else if (!plus_build.empty() && plus_build[0] < insert) {
    insert = plus_build[0];
  }

  CPool pool;
  const CExpr* x = nullptr;
  if (go_build.empty()) {
    for (size_t p : plus_build) {
      const CExpr* y = ParseConstraint(CommentTextAt(out, p), &pool);
      if (!y) {
        x = nullptr;
        break;
      }
      x = x ? pool.And(x, y) : y;
    }
  } else if (go_build.size() == 1) {
    x = ParseConstraint(CommentTextAt(out, go_build[0]), &pool);
  }

  std::string block;
  if (!x) {
    // Without a valid expression the lines only move together, unchanged.
    for (size_t p : go_build) block.append(LineAt(out, p));
    for (size_t p : plus_build) block.append(LineAt(out, p));
  } else {
    block.push_back(kEscape);
    block.append("//go:build ");
    AppendString(x, &block);
    block.push_back(kEscape);
    block.push_back('\n');
    if (!plus_build.empty()) {
      std::vector<std::string> lines;
      if (!PlusBuildLines(x, &pool, &lines)) {
        lines.assign(1, "// +build error: expression too complex for // +build lines");
      }
      for (const std::string& l : lines) {
        block.push_back(kEscape);
        block.append(l);
        block.push_back(kEscape);
        block.push_back('\n');
      }
    }
  }
  block.push_back('\n');

  std::vector<size_t> to_delete(go_build);
  to_delete.insert(to_delete.end(), plus_build.begin(), plus_build.end());
  std::sort(to_delete.begin(), to_delete.end());
  if (InPlace(out, insert, block, to_delete)) return false;

  std::string after;
  size_t start = insert;
  for (size_t end : to_delete) {
    if (end < start) continue;
    AppendLines(&after, out.substr(start, end - start));
    start = end + LineAt(out, end).size();
  }
  AppendLines(&after, out.substr(start));
  size_t n = after.size();
  if (n >= 2 && IsNL(after[n - 1]) && IsNL(after[n - 2])) after.resize(n - 1);

  fixed->reserve(insert + block.size() + after.size());
  fixed->assign(out.substr(0, insert));
  fixed->append(block);
  fixed->append(after);
  return true;
}

}  // namespace gofront::printer
