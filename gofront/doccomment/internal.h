// Pieces shared by the files of this folder; not part of its API.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gofront::doccomment::internal {

// CommentLines parses doc text (markers removed) and prints it in canonical
// form: one string per output line, without comment markers and without
// trailing blanks; blank lines are empty strings.
std::vector<std::string> CommentLines(std::string_view text);

struct LinkDef {
  std::string text;
  std::string url;
  bool used = false;
};

// RewriteText applies the doc parser's rewriting of running text: `` and ''
// become curly quotes, except inside URLs and doc links. A [text] naming
// one of defs marks that definition used.
std::string RewriteText(std::string_view s, std::vector<LinkDef>* defs);

// AutoURLLength is the length of the URL that starts s, or 0.
size_t AutoURLLength(std::string_view s);

// HasURLScheme reports whether s starts with one of the schemes that doc
// links and link definitions recognise, followed by "://".
bool HasURLScheme(std::string_view s);

// IsMarkerLine reports whether line (doc text, markers removed) starts a
// list when it is the first line of a run of indented lines.
bool IsMarkerLine(std::string_view line);

// IsOldHeading reports whether line reads as a heading under the implicit
// heading rule of older doc tools (capitalised, no closing punctuation).
bool IsOldHeading(std::string_view line);

// IsUpper is Go's unicode.IsUpper: category Lu.
bool IsUpper(char32_t r);

// Unicode white space (Go's unicode.IsSpace) at either end of s, which is
// what makes a line blank or gets trimmed; indentation is spaces and tabs.
std::string_view TrimSpaceLeft(std::string_view s);
std::string_view TrimSpaceRight(std::string_view s);

}  // namespace gofront::doccomment::internal
