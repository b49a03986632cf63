// From comment texts to doc text and back: what gofmt strips, which lines
// it keeps verbatim, and when it leaves a group alone.
#include "gofront/doccomment/doccomment.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gofront/doccomment/internal.h"

namespace gofront::doccomment {
namespace {

bool SameTexts(std::span<const std::string_view> a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// A block comment whose every line after the first starts with '*' (after
// blanks) is a decorated box, which gofmt leaves to the usual comment
// handling. A one-line block comment counts as such.
bool IsStarred(std::string_view text) {
  for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', nl + 1)) {
    size_t i = nl + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != '*') return false;
  }
  return true;
}

bool ReformatBlock(std::string_view text, std::vector<std::string>* out) {
  if (text.size() < 4 || text.substr(text.size() - 2) != "*/" || IsStarred(text)) return false;
  std::string result = "/*\n";
  for (const std::string& line : internal::CommentLines(text.substr(2, text.size() - 4))) {
    result += line;
    result += '\n';
  }
  result += "*/";
  if (result == text) return false;
  out->assign(1, std::move(result));
  return true;
}

}  // namespace

bool IsDirective(std::string_view text) {
  for (std::string_view word : {"line ", "extern ", "export "}) {
    if (text.substr(0, word.size()) == word) return true;
  }
  // "//go:generate", "//lint:ignore", ...: lower-case letters and digits,
  // a colon, then a lower-case letter or digit.
  auto lower_alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  size_t i = 0;
  while (i < text.size() && lower_alnum(text[i])) ++i;
  return i > 0 && i + 1 < text.size() && text[i] == ':' && lower_alnum(text[i + 1]);
}

std::vector<std::string> Canonical(std::string_view text) {
  std::vector<std::string> out;
  for (std::string& line : internal::CommentLines(text)) {
    if (line.empty()) {
      out.emplace_back("//");
    } else if (line[0] == '\t') {
      out.push_back("//" + line);
    } else {
      out.push_back("// " + line);
    }
  }
  return out;
}

namespace {

// How the canonical form reads a line comment of a group of them.
enum class LineKind {
  kBlank,      // "//"
  kText,       // "// " and running text
  kCode,       // "//" and a tab: a line of a code block
  kDirective,  // kept verbatim, after the text
  kOther,      // anything the canonical form would change, or a /* */ comment
};

LineKind Classify(std::string_view c) {
  if (c.size() < 2 || c[0] != '/' || c[1] != '/') return LineKind::kOther;
  if (c.size() == 2) return LineKind::kBlank;
  if (c.size() > 3 && c[2] == ' ' && c[3] != ' ' && c[3] != '\t') return LineKind::kText;
  if (c.size() > 3 && c[2] == '\t') return LineKind::kCode;
  return IsDirective(c.substr(2)) ? LineKind::kDirective : LineKind::kOther;
}

bool EndsInSpace(std::string_view c) {
  const auto last = static_cast<unsigned char>(c.back());
  if (last > ' ' && last < 0x7f) return false;
  return internal::TrimSpaceRight(c).size() != c.size();
}

// HasQuotePair tells whether s holds `` or '', which become curly quotes.
bool HasQuotePair(std::string_view s) {
  return s.find("``") != std::string_view::npos || s.find("''") != std::string_view::npos;
}

// IsCanonical tells, line by line and without building the doc text, that a
// group is its own canonical form: paragraphs of running text and code
// blocks indented by one tab, set off by single blank lines, optionally
// followed by a blank line and directives. Text lines shut out anything that
// could make a heading, a link definition or curly quotes, and a code block
// may not follow text directly or start like a list. Groups it turns down
// may still be canonical; the full rewrite decides those.
bool IsCanonical(std::span<const std::string_view> comments) {
  const size_t n = comments.size();
  LineKind prev = LineKind::kOther;  // at i == 0: no line before
  bool any_text = false;     // so the text shares no indentation
  bool in_code = false;
  bool code_has_one_tab = false;  // a line at one tab alone: the block shares no more
  auto code_ends = [&] {
    const bool ok = !in_code || code_has_one_tab;
    in_code = false;
    return ok;
  };
  for (size_t i = 0; i < n; ++i) {
    const std::string_view c = comments[i];
    const LineKind kind = Classify(c);
    switch (kind) {
      case LineKind::kOther:
        return false;
      case LineKind::kBlank:
        // Leading, trailing and repeated blank lines go; directives go last.
        if (i == 0 || i + 1 == n || prev == LineKind::kBlank || prev == LineKind::kDirective) return false;
        break;
      case LineKind::kText:
        if (prev == LineKind::kCode || prev == LineKind::kDirective) return false;
        if (c[3] == '#' || c[3] == '[' || EndsInSpace(c) || HasQuotePair(c.substr(3))) return false;
        if (prev == LineKind::kBlank) {
          if (!code_ends()) return false;
          // A lone line between blank lines may be a heading.
          if (i + 1 < n && comments[i + 1] == "//" && internal::IsOldHeading(c.substr(3))) return false;
        }
        any_text = true;
        break;
      case LineKind::kCode:
        if (prev == LineKind::kText || prev == LineKind::kDirective || EndsInSpace(c)) return false;
        if (!in_code) {
          if (internal::IsMarkerLine(c.substr(2))) return false;
          in_code = true;
          code_has_one_tab = false;
        }
        if (c[3] != ' ' && c[3] != '\t') code_has_one_tab = true;
        break;
      case LineKind::kDirective:
        if (EndsInSpace(c)) return false;
        if (prev != LineKind::kDirective) {
          if (i > 0 && (prev != LineKind::kBlank || !any_text)) return false;
          if (!code_ends()) return false;
        }
        break;
    }
    prev = kind;
  }
  if (prev == LineKind::kDirective) return true;
  return any_text && code_ends();
}

}  // namespace

bool Reformat(std::span<const std::string_view> comments, std::vector<std::string>* out) {
  if (comments.empty()) return false;
  if (IsCanonical(comments)) return false;
  for (std::string_view c : comments) {
    if (c.substr(0, 2) == "/*") {
      // Groups mixing several block comments, or block and line comments,
      // are left alone.
      return comments.size() == 1 && ReformatBlock(c, out);
    }
  }
  std::string text;
  std::vector<std::string_view> directives;
  bool any_text = false;
  for (std::string_view c : comments) {
    std::string_view body = c.substr(2);
    if (IsDirective(body)) {
      directives.push_back(internal::TrimSpaceRight(c));
      continue;
    }
    if (!body.empty() && body[0] == ' ') body.remove_prefix(1);
    if (any_text) text += '\n';
    text.append(body);
    any_text = true;
  }
  std::vector<std::string> result = any_text ? Canonical(text) : std::vector<std::string>{};
  if (!directives.empty() && any_text) result.emplace_back("//");
  for (std::string_view d : directives) result.emplace_back(d);
  if (SameTexts(comments, result)) return false;
  *out = std::move(result);
  return true;
}

}  // namespace gofront::doccomment
