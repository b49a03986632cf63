// Re-indentation of /*-style comments that span several lines: their
// common leading whitespace (and a column of stars, if any) is removed so
// that the printer can indent them anew.
#include <string>
#include <string_view>
#include <vector>

#include "gofront/printer/printer_impl.h"

namespace gofront::printer {

namespace {

bool IsBlank(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

std::string_view CommonPrefix(std::string_view a, std::string_view b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i] &&
         (static_cast<unsigned char>(a[i]) <= ' ' || a[i] == '*'))
    ++i;
  return a.substr(0, i);
}

}  // namespace

// Handles the usual shapes: text aligned under the opening /*, a vertical
// line of stars, and a closing */ on the last text line.
void StripCommonPrefix(std::vector<std::string>* plines) {
  std::vector<std::string>& lines = *plines;
  if (lines.size() <= 1) return;

  // The common white prefix of the inner non-blank lines; blank lines become
  // empty. With no such line the last line gives the prefix.
  std::string prefix;
  bool prefix_set = false;
  if (lines.size() > 2) {
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      if (IsBlank(lines[i])) {
        lines[i].clear();
      } else {
        if (!prefix_set) {
          prefix = lines[i];
          prefix_set = true;
        }
        prefix = std::string(CommonPrefix(prefix, lines[i]));
      }
    }
  }
  if (!prefix_set) {
    const std::string& line = lines.back();
    prefix = std::string(CommonPrefix(line, line));
  }

  bool line_of_stars = false;
  size_t star = prefix.find('*');
  if (star != std::string::npos) {
    // Keep the stars aligned: drop a blank before them from the prefix.
    prefix.resize(star);
    if (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
    line_of_stars = true;
  } else {
    const std::string& first = lines[0];
    if (first.size() < 2 || IsBlank(std::string_view(first).substr(2))) {
      // Nothing after the /*: keep the text indented relative to it by
      // shortening the prefix by up to three blanks or a tab.
      size_t i = prefix.size();
      for (int n = 0; n < 3 && i > 0 && prefix[i - 1] == ' '; ++n) --i;
      if (i == prefix.size() && i > 0 && prefix[i - 1] == '\t') --i;
      prefix.resize(i);
    } else {
      // Text after the /*: the whitespace before it, with two blanks for
      // the /* unless a tab follows it, should not be stripped.
      std::string suffix(first.size(), '\0');
      size_t n = 2;
      while (n < first.size() && static_cast<unsigned char>(first[n]) <= ' ') {
        suffix[n] = first[n];
        ++n;
      }
      if (n > 2 && suffix[2] == '\t') {
        suffix = suffix.substr(2, n - 2);
      } else {
        suffix[0] = ' ';
        suffix[1] = ' ';
        suffix.resize(n);
      }
      if (prefix.size() >= suffix.size() &&
          prefix.compare(prefix.size() - suffix.size(), suffix.size(), suffix) == 0) {
        prefix.resize(prefix.size() - suffix.size());
      }
    }
  }

  // A last line holding only */ aligns with the opening /*; otherwise it
  // counts as text.
  std::string& last = lines.back();
  size_t close = last.find("*/");
  std::string_view before = std::string_view(last).substr(0, close == std::string::npos ? last.size() : close);
  if (IsBlank(before)) {
    last = prefix + (line_of_stars ? " */" : "*/");
  } else {
    prefix = std::string(CommonPrefix(prefix, last));
  }

  for (size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty()) lines[i].erase(0, prefix.size());
  }
}

}  // namespace gofront::printer
