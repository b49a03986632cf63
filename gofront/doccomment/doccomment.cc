// From comment texts to doc text and back: what gofmt strips, which lines
// it keeps verbatim, and when it leaves a group alone.
#include "gofront/doccomment/doccomment.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "gofront/doccomment/internal.h"

namespace gofront::doccomment {
namespace {

bool SameTexts(const std::vector<std::string_view>& a, const std::vector<std::string>& b) {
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

// IsPlainLine tells whether a line comment is "// " and running text that
// the canonical form cannot change: printable ASCII with no blank at either
// end, no marker that could start a heading, list, code block or link
// definition, and no quote pair to become curly.
bool IsPlainLine(std::string_view c) {
  if (c.size() < 4 || c[0] != '/' || c[1] != '/' || c[2] != ' ') return false;
  const char first = c[3];
  if (first == ' ' || first == '#' || first == '[' || first == '-' || first == '*' || first == '+' ||
      (first >= '0' && first <= '9'))
    return false;
  if (c.back() == ' ') return false;
  char prev = 0;
  for (size_t i = 3; i < c.size(); ++i) {
    const char ch = c[i];
    if (ch < 0x20 || ch > 0x7e) return false;
    if ((ch == '`' || ch == '\'') && prev == ch) return false;
    prev = ch;
  }
  return true;
}

}  // namespace

bool Reformat(const std::vector<std::string_view>& comments, std::vector<std::string>* out) {
  if (comments.empty()) return false;
  // Most doc comments are one paragraph of plain lines, which are their own
  // canonical form: a heading or a code block needs a blank or an indented
  // line, and there is none.
  if (std::all_of(comments.begin(), comments.end(), IsPlainLine)) return false;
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
