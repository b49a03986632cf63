// Doc comments in their canonical form: gofmt rewrites the comment group
// that documents a declaration the way go/doc/comment prints it (headings,
// code blocks, lists and link definitions laid out one way), with directive
// lines such as //go:generate gathered at the end.
//
// Which groups gofmt (1.19) rewrites is decided on source positions alone,
// not on what the group documents. A group is rewritten when all hold:
//   - its first comment starts at column 1;
//   - a token follows the group (a group at the end of the file is kept),
//     and that token is not the keyword import (so cgo preambles and the
//     docs of import declarations stay as written);
//   - the token starts exactly one byte after the end of the group's last
//     comment, the end being the comment's start offset plus the length of
//     its text with carriage returns removed. For a // comment that means
//     the token starts at column 1 of the next line (never in a CRLF file);
//     for a /* */ comment ending mid-line, one space or tab before it.
// So the package clause's doc and the docs of top-level const, var, type
// and func declarations are rewritten as written by people. Docs of specs
// inside a parenthesised group, of struct fields and interface methods, and
// comments in function bodies are rewritten only when both the comment and
// the next token sit at column 1, which formatted code never has; a group
// before "x := 1" or ")" at column 1 qualifies just the same.
//
// Reformat's result replaces the group's comments. They are printed one per
// line from where the group started, and the next token follows exactly as
// it followed the original group (on the next line, or after "*/" on the
// same line); the number of lines a group takes may shrink or grow. An
// empty result removes the group, but a top-level declaration that had it
// still counts as documented, so it keeps the blank line gofmt puts before
// documented declarations. The usual comment printing still applies after
// the rewrite: trailing blanks are dropped and a rewritten /* */ comment is
// indented like any other. //go:build and // +build lines are moved to the
// top of the file only after the rewrite, which can leave the "//" that
// separated them from the text at the end of the doc comment.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gofront::doccomment {

// Reformat takes the texts of one comment group's comments (each "//..." or
// "/*...*/", markers included, no trailing newline) and returns true with
// *out set to the comment texts gofmt writes instead, or false when gofmt
// leaves the group as it is (also when the rewrite would change nothing).
// Groups holding a /* */ comment are rewritten only when that is the one
// comment and some line after its first does not start with '*'.
bool Reformat(std::span<const std::string_view> comments, std::vector<std::string>* out);

// IsDirective reports whether the text after "//" of a line comment is a
// directive (go:generate, line, export, ...), which a rewrite keeps verbatim.
bool IsDirective(std::string_view text);

// Canonical returns the doc text (comment markers already removed, lines
// joined with '\n') printed back as "//" comment lines, one per line with
// no trailing newline on the last: the body of a rewrite, without the
// directive handling.
std::vector<std::string> Canonical(std::string_view text);

}  // namespace gofront::doccomment
