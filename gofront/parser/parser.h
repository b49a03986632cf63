// The Go parser: source text to syntax tree, for the whole language as Go
// 1.19 accepts it (generics included), with Go's own error messages.
#pragma once

#include <string>
#include <string_view>

#include "gofront/ast/ast.h"
#include "gofront/scanner/scanner.h"
#include "gofront/token/position.h"

namespace gofront::parser {

// Mode bits.
enum Mode : unsigned {
  kPackageClauseOnly = 1 << 0,  // stop after the package clause
  kImportsOnly = 1 << 1,        // stop after the import declarations
  kParseComments = 1 << 2,      // keep comments and attach them to the tree
  kAllErrors = 1 << 5,          // report every error (not only the first
                                // of each line, nor only ten)
};

// The deepest nesting of expressions, types, statements and blocks that the
// parser accepts before it stops with "exceeded max nesting depth".
constexpr int kMaxNestingDepth = 100000;

// ParseFile parses the source of one file. The file is added to fset under
// filename; src must outlive the tree, whose names and literals are views
// into it (or into arena). It returns the tree, which is partial when the
// parse failed, and fills *errors with the syntax errors, sorted. Without
// kAllErrors the list keeps one error per line and the parse gives up at
// the eleventh; errors reported by the scanner are always kept.
// Parsing runs on the caller's stack; a file nested so deeply that the
// stack runs short is parsed again from the start on a thread with a large
// stack (platform::stack), so the deepest accepted nesting cannot overflow
// the caller's stack, and shallow files never pay for a thread.
ast::File* ParseFile(token::FileSet& fset, std::string_view filename, std::string_view src,
                     ast::Arena& arena, unsigned mode, scanner::ErrorList* errors);

// ParseFilePath reads the file at path into arena and parses it as
// ParseFile does. A read failure gives a null tree and *error set to the
// file-system error text ("open PATH: no such file or directory", "read
// PATH: is a directory"); a syntax failure gives *error set to the error
// list's text. *error is empty on success. errors, if not null, receives
// the full list.
ast::File* ParseFilePath(token::FileSet& fset, const std::string& path, ast::Arena& arena,
                         unsigned mode, std::string* error, scanner::ErrorList* errors = nullptr);

}  // namespace gofront::parser
