// The import editor on parsed files: where each added import lands, which
// declarations are made or merged, and which positions the new nodes get.
#include "gofront/imports/imports.h"

#include <gtest/gtest.h>

#include <string>

#include "gofront/parser/parser.h"

namespace gofront::imports {
namespace {

// Parses small Go sources, runs AddImport or Groups on them and checks the tree that results. Each
// test builds its own Parsed, which holds the file set, arena and source text next to the tree, so
// that they live as long as the tree is inspected. Order, merging and parentheses are compared
// through Shape, a one-line rendering of the declarations, while positions are read from the nodes
// and measured against their neighbours.
struct Parsed {
  token::FileSet fset;
  ast::Arena arena;
  std::string src;
  ast::File* file = nullptr;
  explicit Parsed(std::string text) : src(std::move(text)) {
    // A source that does not parse is reported here, but the test goes on: gtest's ASSERT macros
    // return from the function and cannot be used in a constructor.
    scanner::ErrorList errors;
    file = parser::ParseFile(fset, "a.go", src, arena, parser::kParseComments, &errors);
    EXPECT_TRUE(errors.empty()) << errors.String();
  }
  bool Add(std::string_view path) { return AddImport(fset, file, arena, path); }
  int Line(token::Pos p) const { return fset.PositionOf(p).line; }
  int Offset(token::Pos p) const { return fset.PositionFor(p, false).offset; }

  // The import declarations as text: one "[...]" per declaration, "(" when
  // it has an opening parenthesis, then its paths.
  std::string Shape() const {
    std::string out;
    for (const ast::Decl* d : file->decls) {
      const auto* gen = ast::As<ast::GenDecl>(d);
      if (!gen || gen->tok != token::Tok::IMPORT) {
        out += "D ";
        continue;
      }
      // Just the opening parenthesis is shown, so a parenthesised declaration reads [( "a" "b" ]
      // and a bare one ["a" ], each followed by a space that the expected strings must include.
      out += gen->lparen ? "[( " : "[";
      for (const ast::Spec* s : gen->specs) {
        const auto* is = ast::As<ast::ImportSpec>(s);
        if (is->name) out += std::string(is->name->name) + " ";
        out += std::string(is->path->value) + " ";
      }
      out += "] ";
    }
    return out;
  }
};

const char* const kRows[] = {"app/internal/dal", "app/internal/models", "gorm.io/gen/field"};

// The first path makes the declaration. The second shares two slashes with it and goes after it.
// The third shares none with either, but being dotted with no dotted spec seen yet, it moves past
// both and lands last.
TEST(AddImport, SeededFileGetsOneParenthesisedDeclaration) {
  Parsed p("package services\n");
  for (const char* row : kRows) EXPECT_TRUE(p.Add(row));
  EXPECT_EQ(p.Shape(), "[( \"app/internal/dal\" \"app/internal/models\" \"gorm.io/gen/field\" ] ");
  const auto* gen = ast::As<ast::GenDecl>(p.file->decls[0]);
  // With no comments in the source, the new declaration starts at the package clause. Each later
  // spec takes the start of the one before it, so all positions collapse onto that point.
  EXPECT_EQ(gen->tok_pos, p.file->package);
  EXPECT_EQ(gen->lparen, p.file->package);
  EXPECT_EQ(gen->rparen, 0);
  for (const ast::Spec* s : gen->specs) {
    const auto* is = ast::As<ast::ImportSpec>(s);
    EXPECT_EQ(is->path->value_pos, p.file->package);
    EXPECT_EQ(is->end_pos, p.file->package);
  }
  EXPECT_EQ(p.file->imports.size(), 3u);
}

// Covers the choice of place and the merge that follows it. For "app/internal/dal",
// "app/internalx" scores 1 and "app/internal/y" scores 2, so the latter wins; for "app/c", "app/a"
// and "app/b" both score 1 and the earlier is kept. In the merging row "app/x" goes after "fmt"
// first, and "os" and "io" are appended after it.
TEST(AddImport, Placement) {
  struct Case {
    const char* name;
    const char* src;
    const char* path;
    const char* shape;
  };
  const Case cases[] = {
      {"most shared slashes wins", "package p\nimport (\n\t\"fmt\"\n\t\"app/internal/x\"\n\t\"os\"\n)\n",
       "app/internal/dal", "[( \"fmt\" \"app/internal/x\" \"app/internal/dal\" \"os\" ] "},
      {"earliest of equal counts",
       "package p\nimport (\n\t\"fmt\"\n\t\"app/a\"\n\t\"app/b\"\n)\n", "app/c",
       "[( \"fmt\" \"app/a\" \"app/c\" \"app/b\" ] "},
      {"partly shared element adds nothing", "package p\nimport (\n\t\"app/internalx\"\n\t\"app/internal/y\"\n)\n",
       "app/internal/dal", "[( \"app/internalx\" \"app/internal/y\" \"app/internal/dal\" ] "},
      {"no shared slash: after the first spec", "package p\nimport (\n\t\"fmt\"\n\t\"os\"\n)\n", "app/internal/dal",
       "[( \"fmt\" \"app/internal/dal\" \"os\" ] "},
      {"dotted path after the first dotted spec",
       "package p\nimport (\n\t\"fmt\"\n\t\"golang.org/x/a\"\n\t\"os\"\n)\n", "gorm.io/gen/field",
       "[( \"fmt\" \"golang.org/x/a\" \"gorm.io/gen/field\" \"os\" ] "},
      {"dotted path after the last spec when none is dotted", "package p\nimport (\n\t\"fmt\"\n\t\"os\"\n)\n",
       "gorm.io/gen/field", "[( \"fmt\" \"os\" \"gorm.io/gen/field\" ] "},
      {"named import does not decline", "package p\nimport d \"app/internal/dal\"\n", "app/internal/dal",
       "[( d \"app/internal/dal\" \"app/internal/dal\" ] "},
      {"C declaration is skipped: new declaration after it", "package p\n// #include <x.h>\nimport \"C\"\n",
       "app/internal/dal", "[\"C\" ] [\"app/internal/dal\" ] "},
      {"C among other paths is never chosen", "package p\nimport (\n\t\"C\"\n\t\"fmt\"\n)\nimport \"os\"\n",
       "app/x", "[( \"C\" \"fmt\" ] [( \"os\" \"app/x\" ] "},
      {"merges later declarations into the first",
       "package p\nimport \"fmt\"\nimport \"os\"\nimport (\n\t\"io\"\n)\nfunc f() {}\n", "app/x",
       "[( \"fmt\" \"app/x\" \"os\" \"io\" ] D "},
      {"empty parenthesised declaration", "package p\nimport ()\n", "app/internal/dal",
       "[\"app/internal/dal\" ] "},
      {"no imports: first declaration", "package p\nfunc f() {}\n", "app/x", "[\"app/x\" ] D "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // AddImport edits the tree in place, so each row needs a fresh parse.
    Parsed p(c.src);
    EXPECT_TRUE(p.Add(c.path));
    EXPECT_EQ(p.Shape(), c.shape);
  }
}

// The raw string and the \x64 escape, which is 'd', both unquote to the path being added. The
// count of file->imports shows that nothing was pushed there either.
TEST(AddImport, DeclinesExistingUnnamedImportInAnySpelling) {
  for (const char* src : {"package p\nimport \"app/internal/dal\"\n", "package p\nimport `app/internal/dal`\n",
                          "package p\nimport \"app/internal/\\x64al\"\n"}) {
    SCOPED_TRACE(src);
    Parsed p(src);
    std::string before = p.Shape();
    EXPECT_FALSE(p.Add("app/internal/dal"));
    EXPECT_EQ(p.Shape(), before);
    EXPECT_EQ(p.file->imports.size(), 1u);
  }
}

// A single spec clears lparen, even where the source had parentheses. The second spec finds it
// zero and sets it to the start of the first spec.
TEST(AddImport, EmptyDeclarationGetsParenthesesBack) {
  Parsed p("package p\nimport ()\n");
  ASSERT_TRUE(p.Add("app/internal/dal"));
  const auto* gen = ast::As<ast::GenDecl>(p.file->decls[0]);
  EXPECT_EQ(gen->lparen, 0);
  ASSERT_TRUE(p.Add("app/internal/models"));
  EXPECT_EQ(gen->lparen, ast::Start(gen->specs[0]));
}

TEST(AddImport, PositionAfterTrailingComment) {
  Parsed p("package p\nimport (\n\t\"app/internal/x\" // why\n)\n");
  ASSERT_TRUE(p.Add("app/internal/dal"));
  const auto* gen = ast::As<ast::GenDecl>(p.file->decls[0]);
  const auto* first = ast::As<ast::ImportSpec>(gen->specs[0]);
  const auto* added = ast::As<ast::ImportSpec>(gen->specs[1]);
  ASSERT_NE(first->comment, nullptr);
  const ast::Comment* c = first->comment->list.back();
  // "// why" is six bytes long, so the new spec sits six past the slash, behind the comment, and
  // not at the start of the spec before it.
  EXPECT_EQ(added->path->value_pos, c->slash + static_cast<token::Pos>(c->text.size()));
}

TEST(AddImport, NewDeclarationAfterCommentsOnThePackageLine) {
  // One group before the package clause, one on its line, one below it.
  Parsed p("// Package p.\npackage p // trailing\n\n// below\nfunc f() {}\n");
  ASSERT_TRUE(p.Add("app/x"));
  const auto* gen = ast::As<ast::GenDecl>(p.file->decls[0]);
  const ast::CommentGroup* on_line = p.file->comments[1];
  const ast::Comment* last = on_line->list.back();
  EXPECT_EQ(gen->tok_pos, last->slash + static_cast<token::Pos>(last->text.size()) + 2);
}

// The merged order is "fmt", "app/x", "os", so index 2 is the spec that came from the second
// declaration. "fmt" was already in the first one and keeps its own line.
TEST(AddImport, MovedSpecsTakeTheFirstKeywordPosition) {
  Parsed p("package p\nimport \"fmt\"\n\nimport \"os\"\n");
  ASSERT_TRUE(p.Add("app/x"));
  const auto* gen = ast::As<ast::GenDecl>(p.file->decls[0]);
  ASSERT_EQ(gen->specs.size(), 3u);
  EXPECT_EQ(gen->lparen, gen->tok_pos);
  EXPECT_EQ(ast::As<ast::ImportSpec>(gen->specs[2])->path->value_pos, gen->tok_pos);
  EXPECT_EQ(p.Line(ast::As<ast::ImportSpec>(gen->specs[0])->path->value_pos), 2);
}

TEST(Groups, SplitsAtBlankLinesAndDeclarations) {
  Parsed p("package p\nimport (\n\t\"a\"\n\t\"b\"\n\n\t\"c\"\n\t// note\n\t\"d\"\n)\nimport ()\nimport \"e\"\nvar x int\n");
  auto groups = Groups(p.fset, p.file);
  std::vector<std::vector<std::string>> got;
  for (auto& g : groups) {
    got.emplace_back();
    for (auto* s : g) got.back().emplace_back(s->path->value);
  }
  const std::vector<std::vector<std::string>> want = {
      {"\"a\"", "\"b\""}, {"\"c\""}, {"\"d\""}, {}, {"\"e\""}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace gofront::imports
