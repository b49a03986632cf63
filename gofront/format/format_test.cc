// gofmt's pipeline on small inputs (import sorting, fragments, errors; the
// expected texts are gofmt 1.19's) and the formatter for edited trees,
// including nodes without positions.
#include "gofront/format/format.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gofront/parser/parser.h"
#include "testsupport/testsupport.h"

namespace gofront::format {
namespace {

// Checks the formatter by comparing whole output texts. The table tests feed Case rows through
// Gofmt, which runs Source on text and hands back either the result or the error lines. The tree
// tests parse a file into a Parsed, change its declarations through its arena, and give the tree
// to FormatFile. The last group formats the same tree twice, once from the tree alone and once
// with the source text and the index of the first untouched declaration, and requires equal
// results, first on small cases and then over the Go source tree.
struct Case {
  const char* name;
  const char* input;
  const char* expected;  // output, or gofmt's error lines
};

// Rows for SortImports, whose inputs are complete files. The order is by unquoted path, then name,
// then comment text, so x, a x, b x is sorted. A duplicate needs the same path and name, and is
// dropped unless both copies carry comments. In the row with five specs, `a`, "\x61" and "a" are
// one path, so three lines shrink to a single "a". A blank line or a comment line ends a run, and
// nothing moves across it.
const Case kSortCases[] = {
    {"sorts a run",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"os\"\n"
     "\t\"fmt\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\"\n"
     "\t\"os\"\n"
     ")\n"},
    {"runs stay apart",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"os\"\n"
     "\t\"fmt\"\n"
     "\n"
     "\t\"strings\"\n"
     "\t\"bytes\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\"\n"
     "\t\"os\"\n"
     "\n"
     "\t\"bytes\"\n"
     "\t\"strings\"\n"
     ")\n"},
    {"comment line splits runs",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"os\"\n"
     "\t// c\n"
     "\t\"fmt\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"os\"\n"
     "\t// c\n"
     "\t\"fmt\"\n"
     ")\n"},
    {"duplicate dropped",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\"\n"
     "\t\"fmt\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\"\n"
     ")\n"},
    {"duplicate with comment kept",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\" // a\n"
     "\t\"fmt\" // b\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\" // a\n"
     "\t\"fmt\" // b\n"
     ")\n"},
    {"duplicate without comment goes",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\"\n"
     "\t\"fmt\" // b\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\" // b\n"
     ")\n"},
    {"plain copy after a commented one goes",
     "package p\n"
     "\n"
     "import (\n"
     "\tb \"fmt\" /*a*/ //b\n"
     "\tb \"fmt\"\n"
     "\t\"os\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\tb \"fmt\" /*a*/ //b\n"
     "\t\"os\"\n"
     ")\n"},
    {"duplicates sort by comment text",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\" // z\n"
     "\t\"fmt\" // b\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\" // b\n"
     "\t\"fmt\" // z\n"
     ")\n"},
    {"names sort after path",
     "package p\n"
     "\n"
     "import (\n"
     "\tb \"x\"\n"
     "\t\"x\"\n"
     "\ta \"x\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"x\"\n"
     "\ta \"x\"\n"
     "\tb \"x\"\n"
     ")\n"},
    {"line comments move",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"os\" // os\n"
     "\t\"fmt\" // fmt\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\" // fmt\n"
     "\t\"os\"  // os\n"
     ")\n"},
    {"blank before paren after dedup",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"a\"\n"
     "\t\"b\"\n"
     "\t\"a\"\n"
     "\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"a\"\n"
     "\t\"b\"\n"
     ")\n"},
    {"unparenthesized not sorted",
     "package p\n"
     "\n"
     "import \"os\"\n"
     "import \"fmt\"\n",
     "package p\n"
     "\n"
     "import \"os\"\n"
     "import \"fmt\"\n"},
    {"sort stops at other decls",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"os\"\n"
     "\t\"fmt\"\n"
     ")\n"
     "\n"
     "var x int\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\"\n"
     "\t\"os\"\n"
     ")\n"
     "\n"
     "var x int\n"},
    {"dot and blank names",
     "package p\n"
     "\n"
     "import (\n"
     "\t_ \"b\"\n"
     "\t. \"a\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t. \"a\"\n"
     "\t_ \"b\"\n"
     ")\n"},
    {"path with escapes",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"b\"\n"
     "\t\"\\x61\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"a\"\n"
     "\t\"b\"\n"
     ")\n"},
    {"paths compare unquoted, however they are written",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"b\"\n"
     "\t`a`\n"
     "\t\"\\x61\"\n"
     "\t\"\u00fc\"\n"
     "\t\"a\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"a\"\n"
     "\t\"b\"\n"
     "\t\"\u00fc\"\n"
     ")\n"},
    {"a comment from one spec's line to the next's stays with the first",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"h\" /*\n"
     "*/ \"b\" // b\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"b\" // b\n"
     "\t\"h\" /*\n"
     "\t */)\n"},
    {"a comment between two specs on one line stays with the first",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"h\"; /* c */ \"b\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"b\"\n"
     "\t\"h\" /* c */\n"
     ")\n"},
    {"a comment on a spec's own line before it goes with it",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"h\"\n"
     "\t/* c */ \"b\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t/* c */ \"b\"\n"
     "\t\"h\"\n"
     ")\n"},
};

// Rows for Fragments, none of which has a package clause. Surrounding space is part of the
// contract: two leading tabs come back as two tabs, two leading spaces become one tab, and blank
// lines before and after stay. Text that is nothing but space comes back byte for byte, and an
// expression without a final newline does not gain one.
const Case kFragmentCases[] = {
    {"declaration list",
     "var x = 1\n"
     "func f() {  }\n",
     "var x = 1\n"
     "\n"
     "func f() {}\n"},
    {"statement list",
     "x := 1\n"
     "if x>0 {\n"
     "y()\n"
     "}\n",
     "x := 1\n"
     "if x > 0 {\n"
     "\ty()\n"
     "}\n"},
    {"indented statements",
     "\t\tx := 1\n"
     "\t\tf( x )\n",
     "\t\tx := 1\n"
     "\t\tf(x)\n"},
    {"leading and trailing space",
     "\n"
     "\n"
     "  x:=1\n"
     "\n"
     "\n",
     "\n"
     "\n"
     "\tx := 1\n"
     "\n"
     "\n"},
    {"expression",
     "a+b*c",
     "a + b*c"},
    {"only space",
     "  \n"
     "\t\n",
     "  \n"
     "\t\n"},
    {"comment only",
     "// hello\n",
     "// hello\n"},
};

const Case kErrorCases[] = {
    {"missing brace",
     "package p\n"
     "\n"
     "func f() {\n",
     "<standard input>:3:12: expected '}', found 'EOF'\n"},
    {"bad token",
     "package p\n"
     "\n"
     "var x = @\n",
     "<standard input>:3:9: illegal character U+0040 '@'\n"},
    {"many errors",
     "package p\n"
     "var a = )\n"
     "var b = )\n"
     "var c = )\n",
     "<standard input>:2:9: expected operand, found ')'\n"
     "<standard input>:3:1: expected ';', found 'var'\n"
     "<standard input>:4:1: expected ';', found 'var'\n"},
    {"fragment error",
     "x := \n",
     "<standard input>:4:1: expected operand, found '}'\n"},
};

// Sets *ok on every call, so callers may pass an uninitialised bool as long as they read it after
// the call. The returned string is the formatted text on success and the error lines on failure,
// which lets one expected column serve both kinds of table.
std::string Gofmt(const std::string& src, bool* ok) {
  SourceOptions opts;
  // Without this option, input lacking a package clause is rejected, as FragmentsOnlyWhenAllowed
  // shows, and the rows of kFragmentCases would fail.
  opts.fragment_ok = true;
  std::string out, errors;
  *ok = Source("<standard input>", src, opts, &out, &errors);
  return *ok ? out : errors;
}

TEST(FormatTest, SortImports) {
  for (const Case& c : kSortCases) {
    bool ok;
    // The call has to come before the check of ok below, since it is what gives ok its value. The
    // row's name goes into the message because one loop runs the whole table.
    EXPECT_EQ(Gofmt(c.input, &ok), c.expected) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

TEST(FormatTest, Fragments) {
  for (const Case& c : kFragmentCases) {
    bool ok;
    EXPECT_EQ(Gofmt(c.input, &ok), c.expected) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

TEST(FormatTest, SyntaxErrors) {
  for (const Case& c : kErrorCases) {
    bool ok;
    // Gofmt returns the error text here because Source failed, so the comparison covers the
    // wording, the order and the number of the errors.
    EXPECT_EQ(Gofmt(c.input, &ok), c.expected) << c.name;
    EXPECT_FALSE(ok) << c.name;
  }
}

TEST(FormatTest, FragmentsOnlyWhenAllowed) {
  std::string out, errors;
  // Default options demand a complete file, so the error is about the missing package clause at
  // 1:1, although the same text is accepted as a declaration list when fragments are allowed.
  EXPECT_FALSE(Source("a.go", "var x = 1\n", SourceOptions{}, &out, &errors));
  EXPECT_EQ(errors, "a.go:1:1: expected 'package', found 'var'\n");
}

TEST(FormatTest, AllErrors) {
  std::string src = "package p\nvar a = ) ; var b = )\n";
  std::string out, errors;
  SourceOptions opts;
  EXPECT_FALSE(Source("a.go", src, opts, &out, &errors));
  EXPECT_EQ(errors, "a.go:2:9: expected operand, found ')'\n");
  opts.all_errors = true;
  // The errors string still holds the line from the first call. The exact comparison below
  // therefore also requires Source to replace its contents, since appending would give the 2:9
  // line twice.
  EXPECT_FALSE(Source("a.go", src, opts, &out, &errors));
  EXPECT_EQ(errors,
            "a.go:2:9: expected operand, found ')'\n"
            "a.go:2:13: expected ';', found 'var'\n"
            "a.go:2:21: expected operand, found ')'\n"
            "a.go:2:23: expected ';', found 'EOF'\n");
}

// With same set, Source tells whether the text changes and gives the text
// only where it does: on files and fragments, already formatted or not,
// with build lines (fixed in a copy), aligned columns, and above the size
// of text whose room is kept.
TEST(FormatTest, SameTellsWhetherTheTextChanges) {
  // Taking both columns of the tables gives texts that need changes and texts that are already
  // formatted, so both values of the same flag come up. The bool becomes fragment_ok, which the
  // complete files below do not need.
  std::vector<std::pair<std::string, bool>> inputs;  // text, as a fragment
  for (const Case& c : kSortCases) {
    inputs.emplace_back(c.input, true);
    inputs.emplace_back(c.expected, true);
  }
  for (const Case& c : kFragmentCases) {
    inputs.emplace_back(c.input, true);
    inputs.emplace_back(c.expected, true);
  }
  // A lone +build line gains a matching go:build line, so this text changes; the next input
  // already has the pair.
  inputs.emplace_back("// +build linux\n\npackage p\n", false);
  inputs.emplace_back("//go:build linux\n// +build linux\n\npackage p\n", false);
  inputs.emplace_back("package p\n\nvar (\n\ta   = 1 // one\n\tbcd = 2 // two\n)\n", false);
  inputs.emplace_back("package p\n\nvar (\n\ta = 1 // one\n\tbcd = 2 // two\n)\n", false);
  // The loop adds equal lines until the text has at least 1,572,864 bytes. As the lines have the
  // same widths, there is no column to realign and the text is already formatted. Repeated names
  // do not matter, because formatting needs syntax only.
  std::string large = "package p\n\nvar (\n";
  while (large.size() < (size_t{3} << 20) / 2) large += "\tname = \"a string of some length\" // and a comment\n";
  large += ")\n";
  inputs.emplace_back(large, false);
  // One extra space before the first name makes the large text differ from its formatted form near
  // the start, while the megabyte that follows is unchanged.
  large.insert(large.find("name ="), " ");
  inputs.emplace_back(large, false);
  for (int round = 0; round < 2; ++round) {  // the second round has the room the first left
    for (const auto& [src, fragment] : inputs) {
      SourceOptions opts;
      opts.fragment_ok = fragment;
      std::string want, errors;
      // This plain run, without the same flag, supplies the reference, so the expected flag is
      // worked out from the text and not listed by hand for the inputs.
      ASSERT_TRUE(Source("a.go", src, opts, &want, &errors)) << src << errors;
      bool same = false;
      opts.same = &same;
      // A marker that no input formats to. If it is still there after the call, Source left out
      // alone, which is what callers rely on when same comes back true.
      std::string out = "untouched";
      ASSERT_TRUE(Source("a.go", src, opts, &out, &errors)) << src;
      EXPECT_EQ(same, want == src) << src.substr(0, 200);
      EXPECT_EQ(out, same ? "untouched" : want) << src.substr(0, 200);
    }
  }
  // Asking for the same flag must not change how syntax errors are reported: the call still fails
  // and gives the usual line.
  bool same = true;
  SourceOptions opts;
  opts.same = &same;
  std::string out, errors;
  EXPECT_FALSE(Source("a.go", "package p\nvar x = )\n", opts, &out, &errors));
  EXPECT_EQ(errors, "a.go:2:9: expected operand, found ')'\n");
}

// The deepest nesting the parser accepts prints on a large stack.
TEST(FormatTest, DeepNesting) {
  std::string out, errors;
  // The depth stays just under the parser's limit of 100,000 levels. The printer drops parentheses
  // around an expression that is already parenthesised, so 99,990 pairs shrink to one.
  std::string parens = "package p\n\nvar x = " + std::string(99990, '(') + "1" + std::string(99990, ')') + "\n";
  ASSERT_TRUE(Source("deep.go", parens, SourceOptions{}, &out, &errors)) << errors;
  EXPECT_EQ(out, "package p\n\nvar x = (1)\n");

  std::string lits = "package p\n\nvar x = ";
  // Nested literals on one line contain nothing to respace or break, so the output must equal the
  // input, and a level lost or doubled on the way would show.
  for (int i = 0; i < 30000; ++i) lits += "[]int{";
  lits += std::string(30000, '}') + "\n";
  ASSERT_TRUE(Source("deep.go", lits, SourceOptions{}, &out, &errors)) << errors;
  EXPECT_EQ(out, lits);

  std::string funcs = "package p\n\nvar x = ";
  // Function literals do get broken over lines, with one more tab per level. At 3,000 levels the
  // indentation alone comes to about nine million bytes, which is why the test does not spell out
  // the whole text.
  for (int i = 0; i < 3000; ++i) funcs += "func() int { return ";
  funcs += "1";
  for (int i = 0; i < 3000; ++i) funcs += " }()";
  funcs += "\n";
  ASSERT_TRUE(Source("deep.go", funcs, SourceOptions{}, &out, &errors)) << errors;
  // The 53 bytes are 11 for the package clause and its blank line, 21 for the line that opens the
  // first function, and 21 for the indented return line. The rest is checked by formatting the
  // output again and requiring no change.
  EXPECT_EQ(out.substr(0, 53), "package p\n\nvar x = func() int {\n\treturn func() int {\n");
  std::string again;
  ASSERT_TRUE(Source("deep.go", out, SourceOptions{}, &again, &errors)) << errors;
  EXPECT_EQ(again, out);
}

// ---- edited trees ----------------------------------------------------------

struct Parsed {
  token::FileSet fset;
  ast::Arena arena;
  std::string src;
  ast::File* file = nullptr;
};

// Gives its result through p and returns void because ASSERT_TRUE can leave only a void function.
// The text is moved into p first and parsed from there, so it lives as long as the tree and can
// later be handed to FormatFile.
void Parse(Parsed* p, std::string src) {
  p->src = std::move(src);
  scanner::ErrorList errors;
  p->file = parser::ParseFile(p->fset, "services/user.go", p->src, p->arena, parser::kParseComments,
                              &errors);
  ASSERT_TRUE(errors.empty()) << errors.String();
}

// Builds a spec that starts and ends at pos, so it covers no source text. The argument quoted is
// the path as written in Go, quotes included. The position decides which line the spec counts as
// being on, so callers pass that of a neighbouring spec or of the place where a new declaration
// goes.
ast::ImportSpec* NewImport(ast::Arena& a, std::string_view quoted, token::Pos pos) {
  auto* lit = a.New<ast::BasicLit>();
  lit->value_pos = pos;
  lit->lit_kind = token::Tok::STRING;
  lit->value = a.CopyString(quoted);
  auto* spec = a.New<ast::ImportSpec>();
  spec->path = lit;
  spec->end_pos = pos;
  return spec;
}

// type NAME struct{} without any position.
ast::GenDecl* NewEmptyStruct(ast::Arena& a, std::string_view name) {
  auto* id = a.New<ast::Ident>();
  id->name = a.CopyString(name);
  // Without brace positions the printer cannot tell that the braces share a line, so the result
  // prints as "struct {" and "}" on two lines. EmptyStructOnOneLineStays shows the other case,
  // where the parsed positions keep struct{} together.
  auto* fields = a.New<ast::FieldList>();
  auto* st = a.New<ast::StructType>();
  st->fields = fields;
  auto* spec = a.New<ast::TypeSpec>();
  spec->name = id;
  spec->type = st;
  auto* d = a.New<ast::GenDecl>();
  d->tok = token::Tok::TYPE;
  d->specs.push_back(a, spec);
  return d;
}

// Expected text for SeededServiceFile: paths in sorted order inside parentheses, and the empty
// struct over two lines because it has no positions.
constexpr const char* kServiceFile =
    "package services\n"
    "\n"
    "import (\n"
    "\t\"app/internal/dal\"\n"
    "\t\"app/internal/models\"\n"
    "\t\"gorm.io/gen/field\"\n"
    ")\n"
    "\n"
    "type UserService struct {\n"
    "}\n";

TEST(FormatFileTest, SeededServiceFile) {
  Parsed p;
  Parse(&p, "package services\n");
  ast::Arena& a = p.arena;
  // The package keyword is a valid position in a file that has nothing after its package clause.
  // The declaration and its specs all share it, so they count as one line and one run.
  token::Pos k = p.file->package;
  // What the import editor and the struct insertion make of the seed: one
  // import declaration at the package keyword, then a struct type with no
  // positions at all.
  auto* imports = a.New<ast::GenDecl>();
  imports->tok = token::Tok::IMPORT;
  imports->tok_pos = k;
  // A nonzero lparen marks the declaration as a group with parentheses; EditHead relies on the
  // same rule when it looks for one.
  imports->lparen = k;
  for (const char* path : {"\"app/internal/dal\"", "\"app/internal/models\"", "\"gorm.io/gen/field\""}) {
    ast::ImportSpec* s = NewImport(a, path, k);
    imports->specs.push_back(a, s);
    // The spec is recorded in the file's import list as well as in the declaration, so that the
    // two agree as they do after parsing.
    p.file->imports.push_back(a, s);
  }
  p.file->decls.push_back(a, imports);
  p.file->decls.push_back(a, NewEmptyStruct(a, "UserService"));

  std::string out, error;
  ASSERT_TRUE(FormatFile(p.fset, p.file, &out, &error)) << error;
  EXPECT_EQ(out, kServiceFile);

  // A second run leaves the text as it is.
  Parsed q;
  Parse(&q, out);
  std::string again;
  ASSERT_TRUE(FormatFile(q.fset, q.file, &again, &error)) << error;
  EXPECT_EQ(again, out);
}

TEST(FormatFileTest, DocCommentsStayWithTheirDeclarations) {
  Parsed p;
  // The blank line after the package line matters for the position used below. The comment "//
  // pkg" ends at offset 23, and 23 + 2 = 25 is exactly where "// F does it." begins.
  Parse(&p, "package services // pkg\n\n// F does it.\nfunc F() {}\n\n// G too.\nfunc G() {}\n");
  ast::Arena& a = p.arena;
  // The editor puts the new declaration after the comment on the package
  // line: its end plus 2.
  token::Pos k = ast::End(p.file->comments[0]) + 2;
  auto* imports = a.New<ast::GenDecl>();
  imports->tok = token::Tok::IMPORT;
  imports->tok_pos = k;
  imports->lparen = k;
  for (const char* path : {"\"app/internal/dal\"", "\"app/internal/models\""}) {
    ast::ImportSpec* s = NewImport(a, path, k);
    imports->specs.push_back(a, s);
    p.file->imports.push_back(a, s);
  }
  // Declarations print in list order, while comments are placed by position. The new import shares
  // its position with F's doc comment and the struct has none, yet the comment must wait until F
  // is printed.
  p.file->decls.insert(a, 0, imports);
  p.file->decls.insert(a, 1, NewEmptyStruct(a, "UserService"));
  std::string out, error;
  ASSERT_TRUE(FormatFile(p.fset, p.file, &out, &error)) << error;
  EXPECT_EQ(out,
            "package services // pkg\n\n"
            "import (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n)\n\n"
            "type UserService struct {\n}\n\n"
            "// F does it.\nfunc F() {}\n\n// G too.\nfunc G() {}\n");
}

// The three cases below print as go/format.Node prints the same trees.
TEST(FormatFileTest, SpecAddedToBlock) {
  Parsed p;
  Parse(&p, "package services\n\nimport (\n\t\"fmt\"\n\t\"app/internal/dal\"\n)\n\nfunc F() {}\n");
  auto* d = ast::As<ast::GenDecl>(p.file->decls[0]);
  // The new spec takes the start of the dal import, the last one in the block, and so joins its
  // run. Sorting then covers all three: the order fmt, dal, models becomes dal, models, fmt.
  ast::ImportSpec* s = NewImport(p.arena, "\"app/internal/models\"", ast::Start(d->specs[1]));
  d->specs.push_back(p.arena, s);
  p.file->imports.push_back(p.arena, s);
  p.file->decls.insert(p.arena, 1, NewEmptyStruct(p.arena, "UserService"));
  std::string out, error;
  ASSERT_TRUE(FormatFile(p.fset, p.file, &out, &error)) << error;
  EXPECT_EQ(out,
            "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"app/internal/models\"\n\t\"fmt\"\n)\n\n"
            "type UserService struct {\n}\n\nfunc F() {}\n");
}

TEST(FormatFileTest, SingleImportGetsParentheses) {
  Parsed p;
  Parse(&p, "package services\n\nimport \"fmt\"\n\nvar x = fmt.Sprint\n");
  auto* d = ast::As<ast::GenDecl>(p.file->decls[0]);
  token::Pos at = ast::Start(d->specs[0]);
  d->specs.push_back(p.arena, NewImport(p.arena, "\"app/internal/dal\"", at));
  // This turns the single import into a group. The added path is appended after "fmt" but printed
  // before it, so the sort must also work on a block that had no parentheses in the source.
  d->lparen = at;
  p.file->decls.insert(p.arena, 1, NewEmptyStruct(p.arena, "UserService"));
  std::string out, error;
  ASSERT_TRUE(FormatFile(p.fset, p.file, &out, &error)) << error;
  EXPECT_EQ(out,
            "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"fmt\"\n)\n\n"
            "type UserService struct {\n}\n\nvar x = fmt.Sprint\n");
}

TEST(FormatFileTest, NewDeclarationAfterCgoImport) {
  Parsed p;
  Parse(&p, "package services\n\n// #include <stdio.h>\nimport \"C\"\n\nfunc F() {}\n");
  // The end of the import "C" declaration lies on that declaration's own line. Both declarations
  // are imports, so the new group follows on the next line without a blank one, and the cgo
  // comment stays with "C".
  token::Pos k = ast::End(p.file->decls[0]);
  auto* d = p.arena.New<ast::GenDecl>();
  d->tok = token::Tok::IMPORT;
  d->tok_pos = k;
  d->lparen = k;
  // These specs go into the declaration only and not into p.file->imports; the declaration's own
  // list is enough for them to be printed.
  d->specs.push_back(p.arena, NewImport(p.arena, "\"app/internal/dal\"", k));
  d->specs.push_back(p.arena, NewImport(p.arena, "\"app/internal/models\"", k));
  p.file->decls.insert(p.arena, 1, d);
  p.file->decls.insert(p.arena, 2, NewEmptyStruct(p.arena, "UserService"));
  std::string out, error;
  ASSERT_TRUE(FormatFile(p.fset, p.file, &out, &error)) << error;
  EXPECT_EQ(out,
            "package services\n\n// #include <stdio.h>\nimport \"C\"\nimport (\n\t\"app/internal/dal\"\n"
            "\t\"app/internal/models\"\n)\n\ntype UserService struct {\n}\n\nfunc F() {}\n");
}

TEST(FormatFileTest, StructAfterImportsAndBeforeFunctions) {
  Parsed p;
  Parse(&p,
        "package services\n\n"
        "import (\n\t\"fmt\"\n\t\"app/internal/dal\"\n)\n\n"
        "// F does it.\n"
        "func F() { fmt.Println(dal.X) }\n");
  // The edit does not touch the imports, but they are still sorted, since FormatFile treats the
  // whole file. Index 1 puts the struct after the import block and before F with its comment.
  p.file->decls.insert(p.arena, 1, NewEmptyStruct(p.arena, "OrderService"));
  std::string out, error;
  ASSERT_TRUE(FormatFile(p.fset, p.file, &out, &error)) << error;
  EXPECT_EQ(out,
            "package services\n\n"
            "import (\n\t\"app/internal/dal\"\n\t\"fmt\"\n)\n\n"
            "type OrderService struct {\n}\n\n"
            "// F does it.\n"
            "func F() { fmt.Println(dal.X) }\n");
}

TEST(FormatFileTest, UnparenthesizedImportsPrintOnce) {
  Parsed p;
  // Separate import declarations keep their order and stay on adjacent lines, while blank lines
  // are added after the package clause and before the variable.
  Parse(&p, "package services\nimport \"os\"\nimport \"fmt\"\nvar x=1\n");
  std::string out, error;
  ASSERT_TRUE(FormatFile(p.fset, p.file, &out, &error)) << error;
  EXPECT_EQ(out, "package services\n\nimport \"os\"\nimport \"fmt\"\n\nvar x = 1\n");
}

TEST(FormatFileTest, EmptyStructOnOneLineStays) {
  Parsed p;
  Parse(&p, "package services\n\ntype UserService struct{}\n");
  std::string out, error;
  ASSERT_TRUE(FormatFile(p.fset, p.file, &out, &error)) << error;
  EXPECT_EQ(out, "package services\n\ntype UserService struct{}\n");
}

TEST(FormatFileTest, DuplicateImportsAfterEditing) {
  Parsed p;
  // The duplicate and the wrong order come straight from the parser, so FormatFile has to sort and
  // drop on its own, without an edit to prompt it.
  Parse(&p, "package services\n\nimport (\n\t\"fmt\"\n\t\"app/internal/dal\"\n\t\"app/internal/dal\"\n)\n");
  std::string out, error;
  ASSERT_TRUE(FormatFile(p.fset, p.file, &out, &error)) << error;
  EXPECT_EQ(out, "package services\n\nimport (\n\t\"app/internal/dal\"\n\t\"fmt\"\n)\n");
}

// An unedited tree handed over with the text it came from: the shortcut
// must give the text of the full round (print, parse, sort, print).
std::string FormatBothWays(const std::string& src, std::string* shortcut) {
  Parsed full, quick;
  Parse(&full, src);
  Parse(&quick, src);
  std::string out, error;
  EXPECT_TRUE(FormatFile(full.fset, full.file, &out, &error)) << error;
  EXPECT_TRUE(FormatFile(quick.fset, quick.file, shortcut, &error, quick.src)) << error;
  return out;
}

TEST(FormatFileTest, UneditedTreeGivesTheSameTextCheaper) {
  const char* const kCases[] = {
      // canonical and sorted: the first printing stands
      "package p\n\nimport (\n\t\"fmt\"\n\t\"os\"\n)\n",
      // canonical but unsorted, a duplicate, a named import, comments that
      // move with their specs, a blank line before the parenthesis
      "package p\n\nimport (\n\t\"os\"\n\t\"fmt\"\n)\n",
      "package p\n\nimport (\n\t\"fmt\"\n\t\"fmt\"\n)\n",
      "package p\n\nimport (\n\tf \"fmt\"\n\t\"os\"\n)\n",
      "package p\n\nimport (\n\t\"fmt\" // print\n\t\"os\"  /* files */\n)\n",
      "package p\n\nimport (\n\t// doc\n\t\"os\"\n\t\"fmt\"\n)\n",
      "package p\n\nimport (\n\t\"fmt\"\n\n)\n",
      // not canonical: the full round
      "package p\nimport (\n\"os\"\n\"fmt\"\n)\nfunc f( ) {}\n",
  };
  for (const char* src : kCases) {
    std::string quick;
    std::string full = FormatBothWays(src, &quick);
    EXPECT_EQ(quick, full) << src;
  }
}

// Runs check on every file of GOROOT/src that formats, once as it is and
// once as the formatter leaves it, so that shortcuts for canonical text
// are taken wherever the tree's own formatting is canonical. check returns
// false where the two ways of formatting differ.
void CheckOverTheGoTree(const std::function<bool(const std::string& name, const std::string& text)>& check) {
  const std::string& root = testsupport::GoRoot();
  if (root.empty()) GTEST_SKIP() << "no Go toolchain";
  std::vector<std::string> files = testsupport::GoFiles(root + "/src");
  // One slot per file lets the workers record failures without a lock. The expectations then run
  // on the calling thread after the loop, in file order.
  std::vector<std::string> failures(files.size());
  testsupport::ParallelFor(files.size(), [&](size_t i) {
    std::string src = testsupport::ReadFile(files[i]);
    std::string once, error;
    // Files that do not format are passed over, because there is no text to compare for them.
    if (!Source(files[i], src, {}, &once, &error)) return;
    for (const std::string* text : {&src, &once}) {
      if (!check(files[i], *text)) failures[i] = files[i];
    }
  });
  for (const std::string& f : failures) EXPECT_TRUE(f.empty()) << f;
}

TEST(FormatFileTest, UneditedTreeShortcutOverTheGoTree) {
  CheckOverTheGoTree([](const std::string& name, const std::string& text) {
    token::FileSet fset[2];
    ast::Arena arena[2];
    scanner::ErrorList errors;
    std::string out[2], error;
    for (int k = 0; k < 2; ++k) {
      ast::File* f = parser::ParseFile(fset[k], name, text, arena[k], parser::kParseComments, &errors);
      // Only the second tree gets the source text. A parse or format failure returns true, so it
      // does not count as a difference between the two ways.
      if (!errors.empty() || !FormatFile(fset[k], f, &out[k], &error, k == 1 ? text : std::string_view())) return true;
    }
    return out[0] == out[1];
  });
}

// What the service editor does to a file: one more import in the last
// import declaration, at the position of the spec it follows, and a struct
// without positions after it. Returns the index of the first declaration
// left as parsed, or 0 where there is no parenthesised import declaration.
size_t EditHead(ast::File* f, ast::Arena& a) {
  // The size of the list stands for "none found", as it is never a valid index. The loop stops at
  // the first declaration that is not an import, so last ends up at the final one of the leading
  // imports.
  size_t last = f->decls.size();
  for (size_t i = 0; i < f->decls.size(); ++i) {
    auto d = ast::As<ast::GenDecl>(f->decls[i]);
    if (!d || d->tok != token::Tok::IMPORT) break;
    last = i;
  }
  if (last == f->decls.size()) return 0;
  auto d = ast::As<ast::GenDecl>(f->decls[last]);
  if (d->lparen == 0 || d->specs.empty()) return 0;
  auto prev = static_cast<ast::ImportSpec*>(d->specs.back());
  ast::ImportSpec* s = NewImport(a, "\"app/internal/dal\"", prev->path->value_pos);
  d->specs.push_back(a, s);
  f->imports.push_back(a, s);
  f->decls.insert(a, last + 1, NewEmptyStruct(a, "UserService"));
  // The struct went in at last + 1, so the parsed declarations resume at last + 2. For an import,
  // f and g, last is 0, the struct is at 1 and the result is 2, the index of f. A result after an
  // edit is thus at least 2 and cannot be mistaken for the 0 above, which leaves the tree
  // unchanged.
  return last + 2;
}

// The edited tree formatted by the full round and with the untouched tail
// kept; false where the edit does not apply.
bool FormatEditedBothWays(const std::string& name, const std::string& src, std::string* full,
                          std::string* shortcut, std::string* error) {
  Parsed p[2];
  for (int k = 0; k < 2; ++k) {
    p[k].src = src;
    scanner::ErrorList errors;
    p[k].file = parser::ParseFile(p[k].fset, name, p[k].src, p[k].arena, parser::kParseComments, &errors);
    if (!errors.empty() || !p[k].file) return false;
  }
  EditHead(p[0].file, p[0].arena);
  // The same text gives the same tree, so this index stands for both and the result of the first
  // call is not needed.
  size_t untouched = EditHead(p[1].file, p[1].arena);
  if (untouched == 0) return false;
  if (!FormatFile(p[0].fset, p[0].file, full, error)) return false;
  EXPECT_TRUE(FormatFile(p[1].fset, p[1].file, shortcut, error, p[1].src, untouched)) << name << ": " << *error;
  return true;
}

TEST(FormatFileTest, EditedHeadGivesTheSameTextCheaper) {
  // Every row has a parenthesised import block, because the loop below asserts that the edit
  // applies. In the rows where the shortcut declines, the text must still equal that of the full
  // round, so both groups get the same check.
  const char* const kCases[] = {
      // canonical tails after a blank line, from the second declaration
      // after the edits on: only the head is printed again, comments beside
      // the parenthesis and build lines in the head included
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\n//go:build x\n\nfunc g() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\n// +build x\n\nfunc g() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\nfunc g() {}\n",
      "package p\n\nimport (\n\t\"os\"\n) /* a\n\nb */\n\nfunc f() {}\n\nfunc g() {}\n",
      "package p\n\nimport (\n\t\"os\"\n) // c\n\nfunc f() {}\n\nfunc g() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\n// F is f.\nfunc F() {}\n\n// x\nvar x = 1\n\nvar y = 2\n",
      "package p\n\nimport (\n\t\"os\"\n\t\"os\"\n\t\"fmt\" // f\n)\n\nvar v int\n\nconst (\n\ta  = 1 // a\n\tbc = 2 // bc\n)\n",
      "// Package p.\npackage p // line\n\nimport (\n\t\"os\"\n)\n\ntype T struct {\n\tA int\n}\n\nfunc f() {}\n",
      // the first declaration after the edits follows nodes without
      // positions, and its comments may print otherwise there: it stays in
      // the head
      "package p\n\nimport (\n\t\"os\"\n)\n\n// a\n/* c *///\nfunc f() {}\n\nfunc g() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\n// a\n/* c *///\nfunc f() {}\n",
      // declined: no blank line, a comment across it or ending the head, a
      // tail that is not canonical, build lines in the tail, //line,
      // carriage returns and form feeds
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\nfunc g() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\n/* a\n\nb */ func g() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\n// free\n\n// G is g.\nfunc G() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\nfunc g( ) {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\nfunc g() {}\n\n//go:build x\n\nfunc h() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\nfunc g() {}\n\n// +build x\nfunc h() {}\n",
      "//line a.go:10\npackage p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\n// G\nfunc G() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\n/* a\r\n */\nfunc g() {}\n",
      "package p\n\nimport (\n\t\"os\"\n)\n\nfunc f() {}\n\n// a\f\nfunc g() {}\n",
  };
  for (const char* src : kCases) {
    std::string full, shortcut, error;
    ASSERT_TRUE(FormatEditedBothWays("p.go", src, &full, &shortcut, &error)) << src << error;
    EXPECT_EQ(shortcut, full) << src;
  }
}

TEST(FormatFileTest, EditedHeadShortcutOverTheGoTree) {
  CheckOverTheGoTree([](const std::string& name, const std::string& text) {
    std::string full, shortcut, error;
    // A file where the edit does not apply counts as passed; the texts are compared only when both
    // were produced.
    return !FormatEditedBothWays(name, text, &full, &shortcut, &error) || full == shortcut;
  });
}

}  // namespace
}  // namespace gofront::format
