// Doc comments in their canonical form: gofmt rewrites the comment group
// that documents a declaration the way go/doc/comment prints it (headings,
// code blocks, lists and link definitions laid out one way), with directive
// lines such as //go:generate gathered at the end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gofront::doccomment {

// Reformat takes the texts of one comment group's comments (each "//..." or
// "/*...*/", markers included, no trailing newline) and returns true with
// *out set to the comment texts gofmt writes instead, or false when gofmt
// leaves the group as it is (also when the rewrite would change nothing).
bool Reformat(const std::vector<std::string_view>& comments, std::vector<std::string>* out);

// IsDirective reports whether the text after "//" of a line comment is a
// directive (go:generate, line, export, ...), which a rewrite keeps verbatim.
bool IsDirective(std::string_view text);

// Canonical returns the doc text (comment markers already removed, lines
// joined with '\n') printed back as "//" comment lines, one per line with
// no trailing newline on the last: the body of a rewrite, without the
// directive handling.
std::vector<std::string> Canonical(std::string_view text);

}  // namespace gofront::doccomment
