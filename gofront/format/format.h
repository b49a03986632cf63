// Whole-file formatting: gofmt's pipeline (parse with comments, sort the
// imports, print canonically) for source text, and the formatter for trees
// that a program has edited.
#pragma once

#include <string>
#include <string_view>

#include "gofront/ast/ast.h"
#include "gofront/printer/printer.h"
#include "gofront/scanner/scanner.h"
#include "gofront/token/position.h"

namespace gofront::format {

// SortImports sorts each run of specs (lines without a gap) in the
// parenthesised import declarations at the head of file by path, then
// local name, then comment, drops duplicates that have no comment, and
// moves the specs' comments with them, as gofmt does. Lines freed by a
// dropped duplicate are merged in *lines, which then describes the file
// for printing. It changes positions in the tree, so the tree should be
// printed only with *lines. It returns false when it changed nothing at all,
// not even a position to the place it already had.
bool SortImports(printer::LineTable* lines, ast::File* file);

struct SourceOptions {
  // Report every syntax error, not only the first of each line (gofmt -e).
  bool all_errors = false;
  // Accept a list of declarations or statements without a package clause,
  // as gofmt does for its standard input.
  bool fragment_ok = false;
  // When not null, Source sets *same to whether the formatted text is src
  // itself, and sets *out only when it is not.
  bool* same = nullptr;
};

// Source formats the text of one Go file as gofmt does. On a syntax error
// it returns false with *errors set to the error list as gofmt prints it:
// one "filename:line:column: message" line per error.
bool Source(std::string_view filename, std::string_view src, const SourceOptions& options,
            std::string* out, std::string* errors);

// FormatFile prints an edited tree in canonical formatting. When the
// import declarations at the head include a parenthesised one, the printed
// text is parsed again (comments kept) into fset, its imports are sorted
// and it is printed once more; the first printing stands otherwise. Nodes
// without positions are placed by their order in the tree. It fails only if
// the printed text does not parse, with *error set to the syntax error.
//
// parsed_from, when given, is the text that file was parsed from (comments
// kept), for a tree that nobody has edited since. If the first printing is
// that very text, parsing it again would give file itself, so the imports
// are sorted in file; and if that changes nothing, the first printing is the
// result. The text is the same either way, only cheaper.
//
// untouched_from, when not 0, says that file was edited after parsing
// parsed_from, but only before its declaration of that index: from there
// on declarations and comments are as parsed. Where the text of a later
// declaration and all after it stands after a blank line and the first
// printing ends with it, only the printed text before it is parsed and
// printed again. The same text again, with parsing and the second printing
// limited to the edited head.
bool FormatFile(token::FileSet& fset, ast::File* file, std::string* out, std::string* error,
                std::string_view parsed_from = {}, size_t untouched_from = 0);

}  // namespace gofront::format
