// Editing the imports of a syntax tree: adding an unnamed import at its
// best-matching place, and listing the leading imports in their groups.
#pragma once

#include <string_view>
#include <vector>

#include "gofront/ast/ast.h"
#include "gofront/token/position.h"

namespace gofront::imports {

// AddImport adds an unnamed import of path to file, whose new nodes are
// made in arena. It declines, returning false and changing nothing, when
// the file already imports path without a local name (in any spelling of
// the literal). Otherwise it puts the spec after the existing spec whose
// path shares the most leading slash-separated elements with path (a dotted
// path goes after the first dotted one), never into a declaration that
// imports "C", makes a new declaration when there is none, merges all
// import declarations but those importing "C" into the first, and returns
// true. New nodes get positions derived from their neighbours'; fset is
// only read.
bool AddImport(const token::FileSet& fset, ast::File* file, ast::Arena& arena, std::string_view path);

// Groups lists the import specs of the file's leading import declarations:
// one group per declaration, split further where a spec's line lies more
// than one line below the previous spec's. A declaration without specs
// yields an empty group.
std::vector<std::vector<ast::ImportSpec*>> Groups(const token::FileSet& fset, const ast::File* file);

// The start and end positions that the editor works with.
token::Pos SpecStart(const ast::ImportSpec* spec);
token::Pos SpecEnd(const ast::ImportSpec* spec);

}  // namespace gofront::imports
