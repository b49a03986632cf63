// Inspect visits every node of a parsed file, parents before children, and
// skips the children of a node when told to.
#include <gtest/gtest.h>

#include "gofront/ast/ast.h"
#include "gofront/parser/parser.h"

namespace gofront::ast {
namespace {

TEST(Inspect, VisitsNodesInSourceOrder) {
  token::FileSet fset;
  Arena arena;
  scanner::ErrorList errors;
  File* f = parser::ParseFile(fset, "a.go", "package p\nfunc f() { x := 1 + 2 }\n", arena, 0, &errors);
  ASSERT_TRUE(errors.empty());
  std::vector<Kind> kinds;
  int ends = 0;
  Inspect(f, [&](Node* n) {
    if (!n) {
      ++ends;
      return true;
    }
    kinds.push_back(n->kind);
    return true;
  });
  const std::vector<Kind> want = {Kind::File,       Kind::Ident,      Kind::FuncDecl, Kind::Ident,    Kind::FuncType,
                                  Kind::FieldList,  Kind::BlockStmt,  Kind::AssignStmt, Kind::Ident, Kind::BinaryExpr,
                                  Kind::BasicLit,   Kind::BasicLit};
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(ends, static_cast<int>(kinds.size()));

  int visited = 0;
  Inspect(f, [&](Node* n) {
    if (n) ++visited;
    return !n || n->kind != Kind::FuncDecl;
  });
  EXPECT_EQ(visited, 3) << "File, its name and the FuncDecl, whose children are skipped";
}

}  // namespace
}  // namespace gofront::ast
