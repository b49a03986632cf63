// Parser tests that run without the Go toolchain: broken files with the
// errors gofmt prints for them (recorded from gofmt 1.19), inputs built to
// break a parser (random bytes, huge lines, deep nesting), golden trees of
// tricky constructs, the parse modes and reading files by path.
#include "gofront/parser/parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gofront/ast/ast.h"
#include "platform/stack/stack.h"
#include "testsupport/testsupport.h"

namespace gofront::parser {
namespace {

using namespace std::string_view_literals;

// Ends every error with a newline, the form in which the tables below hold gofmt's output. No
// errors give an empty string, which the tests use as the mark of an accepted file.
std::string ErrorLines(const scanner::ErrorList& errors) {
  std::string out;
  for (const scanner::Error& e : errors.errors()) out += e.String() + "\n";
  return out;
}

// Parse parses src as x.go and returns the error lines as gofmt prints them.
std::string Parse(std::string_view src, unsigned mode) {
  // Every call starts with a new file set, arena and error list, so no position or error carries
  // over between cases. The tree dies with the arena on return; only the error text, copied into a
  // string, leaves.
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  ParseFile(fset, "x.go", src, arena, mode, &errors);
  return ErrorLines(errors);
}

// ---- broken files -----------------------------------------------------------

struct BrokenCase {
  const char* name;
  // A string_view made from an sv literal carries its own length. The case with a NUL byte in a Go
  // string needs that, since a plain C string would end at the NUL.
  std::string_view src;
  const char* all;       // gofmt -e
  const char* filtered;  // gofmt, or "=" when the same
};

const BrokenCase kBrokenCases[] = {
    {"empty file",
     ""sv,
     "x.go:1:1: expected ';', found 'EOF'\nx.go:1:1: expected 'IDENT', found 'EOF'\nx.go:1:1: expected 'package', found 'EOF'\n",
     "x.go:1:1: expected 'package', found 'EOF'\n"},
    {"no package clause",
     "func f() {}\n"sv,
     "x.go:1:1: expected 'package', found 'func'\nx.go:1:7: expected ';', found '('\n",
     "x.go:1:1: expected 'package', found 'func'\n"},
    {"package name missing",
     "package\n"sv,
     "x.go:1:9: expected ';', found 'EOF'\nx.go:1:9: expected 'IDENT', found 'EOF'\n",
     "x.go:1:9: expected 'IDENT', found 'EOF'\n"},
    {"junk after package name",
     "package p q\n"sv,
     "x.go:1:11: expected ';', found q\n",
     "=" /* same */},
    {"statement at top level",
     "package p\nx := 1\n"sv,
     "x.go:2:1: expected declaration, found x\n",
     "=" /* same */},
    {"missing semicolon",
     "package p\nfunc f() { x := 1 y }\n"sv,
     "x.go:2:19: expected ';', found y\nx.go:2:23: expected ';', found 'EOF'\nx.go:2:23: expected '}', found 'EOF'\n",
     "x.go:2:19: expected ';', found y\n"},
    {"newline before brace",
     "package p\nfunc f()\n{\n}\n"sv,
     "x.go:3:1: unexpected semicolon or newline before {\n",
     "=" /* same */},
    {"missing operand",
     "package p\nvar x = 1 +\n"sv,
     "x.go:2:13: expected ';', found 'EOF'\nx.go:2:13: expected operand, found 'EOF'\n",
     "x.go:2:13: expected operand, found 'EOF'\n"},
    {"unclosed block",
     "package p\nfunc f() {\n"sv,
     "x.go:2:12: expected ';', found 'EOF'\nx.go:2:12: expected '}', found 'EOF'\n",
     "x.go:2:12: expected '}', found 'EOF'\n"},
    {"missing comma before newline in call",
     "package p\nvar x = f(a,\n\tb\n)\n"sv,
     "x.go:3:3: missing ',' before newline in argument list\n",
     "=" /* same */},
    {"missing comma in composite literal",
     "package p\nvar x = T{a b}\n"sv,
     "x.go:2:13: missing ',' in composite literal\n",
     "=" /* same */},
    {"missing comma in parameter list",
     "package p\nfunc f(a int b int) {}\n"sv,
     "x.go:2:8: mixed named and unnamed parameters\nx.go:2:14: missing ',' in parameter list\n",
     "x.go:2:14: missing ',' in parameter list\n"},
    {"type expected",
     "package p\nvar x []\n"sv,
     "x.go:2:9: expected type, found newline\n",
     "=" /* same */},
    {"raw array type as expression",
     "package p\nvar x = [...]int\n"sv,
     "x.go:2:9: expected expression\n",
     "=" /* same */},
    {"selector expected",
     "package p\nvar x = a.\n"sv,
     "x.go:2:12: expected ';', found 'EOF'\nx.go:2:12: expected selector or type assertion, found 'EOF'\n",
     "x.go:2:12: expected selector or type assertion, found 'EOF'\n"},
    {"3-index slice",
     "package p\nvar x = a[1::]\n"sv,
     "x.go:2:12: 2nd index required in 3-index slice\nx.go:2:13: 3rd index required in 3-index slice\n",
     "x.go:2:12: 2nd index required in 3-index slice\n"},
    {"labels and assignments",
     "package p\nfunc f() {\n\ta.b: x()\n\ta.b := 1\n\tfor a, b, c := range x {}\n}\n"sv,
     "x.go:3:5: illegal label declaration\nx.go:3:7: expected ';', found x\nx.go:5:12: expected at most 2 expressions\n",
     "x.go:3:5: illegal label declaration\nx.go:5:12: expected at most 2 expressions\n"},
    {"if headers",
     "package p\nfunc f() {\n\tif {}\n\tif x := 1 {}\n\tif x;\n\t{}\n\tif var y = 1; y {}\n}\n"sv,
     "x.go:3:5: missing condition in if statement\nx.go:4:5: expected boolean expression, found assignment (missing parentheses around composite literal?)\nx.go:5:6: missing condition in if statement\nx.go:7:9: var declaration not allowed in 'IF' initializer\n",
     "=" /* same */},
    {"switch and select",
     "package p\nfunc f() {\n\tswitch x = y.(type) {}\n\tselect { case a, b, c := <-ch: }\n}\n"sv,
     "x.go:3:11: expected ':=', found '='\nx.go:4:16: expected 1 or 2 expressions\n",
     "=" /* same */},
    {"go and defer need calls",
     "package p\nfunc f() { go x; defer (y) }\n"sv,
     "x.go:2:16: function must be invoked in go statement\nx.go:2:27: function must be invoked in defer statement\n",
     "x.go:2:16: function must be invoked in go statement\n"},
    {"type parameters",
     "package p\nfunc f[]() {}\nfunc (r R) m[T any]() {}\ntype T[P any, Q] int\nvar f func[T any]()\ntype I interface{ m[T any]() }\n"sv,
     "x.go:2:8: empty type parameter list\nx.go:3:13: method must have no type parameters\nx.go:4:15: all type parameters must be named\nx.go:5:11: function type must have no type parameters\nx.go:6:20: interface method must have no type parameters\n",
     "=" /* same */},
    {"mixed parameters",
     "package p\nfunc f(a, b int, c) {}\n"sv,
     "x.go:2:8: mixed named and unnamed parameters\n",
     "=" /* same */},
    {"constants and variables",
     "package p\nconst c\nvar v\nconst (\n\ta = iota\n\tb\n\tc int\n)\n"sv,
     "x.go:2:7: missing constant value\nx.go:3:5: missing variable type or initialization\nx.go:7:2: missing constant value\n",
     "=" /* same */},
    {"import paths",
     "package p\nimport (\n\t\"a b\"\n\t\"\"\n\t\"fmt\"\n\tx\n)\n"sv,
     "x.go:3:2: invalid import path: \"a b\"\nx.go:4:2: invalid import path: \"\"\nx.go:6:3: expected 'STRING', found newline\n",
     "=" /* same */},
    {"import paths with escapes, raw or not ASCII",
     "package p\nimport (\n\t\"a:b\"\n\t\"\\x66mt\"\n\t`raw/path`\n\t\"caf\u00e9\"\n\t\"a\\tb\"\n)\n"sv,
     "x.go:3:2: invalid import path: \"a:b\"\nx.go:7:2: invalid import path: \"a\\tb\"\n",
     "=" /* same */},
    {"import after declarations",
     "package p\nvar x int\nimport \"fmt\"\n"sv,
     "x.go:3:1: expected declaration, found 'import'\n",
     "=" /* same */},
    {"channel direction",
     "package p\nvar x = <-chan<- <-chan int(nil)\n"sv,
     "",
     "=" /* same */},
    {"parenthesized composite literal type",
     "package p\nvar x = ([]int){1}\n"sv,
     "x.go:2:10: cannot parenthesize type in composite literal\n",
     "=" /* same */},
    {"scanner errors pass the filter",
     "package p\nvar x = \"\x00""\" @ `\xc3""\xbf""` ; var y = 'ab'\n"sv,
     "x.go:2:10: illegal character NUL\nx.go:2:13: expected ';', found 'ILLEGAL'\nx.go:2:13: illegal character U+0040 '@'\nx.go:2:30: illegal rune literal\n",
     "x.go:2:10: illegal character NUL\nx.go:2:13: illegal character U+0040 '@'\nx.go:2:30: illegal rune literal\n"},
    {"unterminated literals",
     "package p\nvar s = \"abc\nvar r = 'a\nvar c = `raw\n"sv,
     "x.go:2:9: string literal not terminated\nx.go:3:9: rune literal not terminated\nx.go:4:9: raw string literal not terminated\n",
     "=" /* same */},
    {"line directive moves positions",
     "package p\n//line other.go:10:5\nvar x = )\n"sv,
     "other.go:10:13: expected operand, found ')'\nother.go:10:15: expected ';', found 'EOF'\n",
     "other.go:10:13: expected operand, found ')'\n"},
    {"many errors",
     "package p\nvar x0 = )\nvar x1 = )\nvar x2 = )\nvar x3 = )\nvar x4 = )\nvar x5 = )\nvar x6 = )\nvar x7 = )\nvar x8 = )\nvar x9 = )\nvar x10 = )\nvar x11 = )\nvar x12 = )\nvar x13 = )\nvar x14 = )\n"sv,
     "x.go:2:10: expected operand, found ')'\nx.go:3:1: expected ';', found 'var'\nx.go:3:10: expected operand, found ')'\nx.go:4:1: expected ';', found 'var'\nx.go:4:10: expected operand, found ')'\nx.go:5:1: expected ';', found 'var'\nx.go:5:10: expected operand, found ')'\nx.go:6:1: expected ';', found 'var'\nx.go:6:10: expected operand, found ')'\nx.go:7:1: expected ';', found 'var'\nx.go:7:10: expected operand, found ')'\nx.go:8:1: expected ';', found 'var'\nx.go:8:10: expected operand, found ')'\nx.go:9:1: expected ';', found 'var'\nx.go:9:10: expected operand, found ')'\nx.go:10:1: expected ';', found 'var'\nx.go:10:10: expected operand, found ')'\nx.go:11:1: expected ';', found 'var'\nx.go:11:10: expected operand, found ')'\nx.go:12:1: expected ';', found 'var'\nx.go:12:11: expected operand, found ')'\nx.go:13:1: expected ';', found 'var'\nx.go:13:11: expected operand, found ')'\nx.go:14:1: expected ';', found 'var'\nx.go:14:11: expected operand, found ')'\nx.go:15:1: expected ';', found 'var'\nx.go:15:11: expected operand, found ')'\nx.go:16:1: expected ';', found 'var'\nx.go:16:11: expected operand, found ')'\nx.go:16:13: expected ';', found 'EOF'\n",
     "x.go:2:10: expected operand, found ')'\nx.go:3:1: expected ';', found 'var'\nx.go:4:1: expected ';', found 'var'\nx.go:5:1: expected ';', found 'var'\nx.go:6:1: expected ';', found 'var'\nx.go:7:1: expected ';', found 'var'\nx.go:8:1: expected ';', found 'var'\nx.go:9:1: expected ';', found 'var'\nx.go:10:1: expected ';', found 'var'\nx.go:11:1: expected ';', found 'var'\nx.go:12:1: expected ';', found 'var'\n"},
    {"many scanner errors",
     "package p\nvar x0 = ) @\nvar x1 = ) @\nvar x2 = ) @\nvar x3 = ) @\nvar x4 = ) @\nvar x5 = ) @\nvar x6 = ) @\nvar x7 = ) @\nvar x8 = ) @\nvar x9 = ) @\nvar x10 = ) @\nvar x11 = ) @\nvar x12 = ) @\nvar x13 = ) @\nvar x14 = ) @\n"sv,
     "x.go:2:10: expected operand, found ')'\nx.go:2:12: illegal character U+0040 '@'\nx.go:3:1: expected ';', found 'var'\nx.go:3:10: expected operand, found ')'\nx.go:3:12: illegal character U+0040 '@'\nx.go:4:1: expected ';', found 'var'\nx.go:4:10: expected operand, found ')'\nx.go:4:12: illegal character U+0040 '@'\nx.go:5:1: expected ';', found 'var'\nx.go:5:10: expected operand, found ')'\nx.go:5:12: illegal character U+0040 '@'\nx.go:6:1: expected ';', found 'var'\nx.go:6:10: expected operand, found ')'\nx.go:6:12: illegal character U+0040 '@'\nx.go:7:1: expected ';', found 'var'\nx.go:7:10: expected operand, found ')'\nx.go:7:12: illegal character U+0040 '@'\nx.go:8:1: expected ';', found 'var'\nx.go:8:10: expected operand, found ')'\nx.go:8:12: illegal character U+0040 '@'\nx.go:9:1: expected ';', found 'var'\nx.go:9:10: expected operand, found ')'\nx.go:9:12: illegal character U+0040 '@'\nx.go:10:1: expected ';', found 'var'\nx.go:10:10: expected operand, found ')'\nx.go:10:12: illegal character U+0040 '@'\nx.go:11:1: expected ';', found 'var'\nx.go:11:10: expected operand, found ')'\nx.go:11:12: illegal character U+0040 '@'\nx.go:12:1: expected ';', found 'var'\nx.go:12:11: expected operand, found ')'\nx.go:12:13: illegal character U+0040 '@'\nx.go:13:1: expected ';', found 'var'\nx.go:13:11: expected operand, found ')'\nx.go:13:13: illegal character U+0040 '@'\nx.go:14:1: expected ';', found 'var'\nx.go:14:11: expected operand, found ')'\nx.go:14:13: illegal character U+0040 '@'\nx.go:15:1: expected ';', found 'var'\nx.go:15:11: expected operand, found ')'\nx.go:15:13: illegal character U+0040 '@'\nx.go:16:1: expected ';', found 'var'\nx.go:16:11: expected operand, found ')'\nx.go:16:13: illegal character U+0040 '@'\nx.go:16:15: expected ';', found 'EOF'\n",
     "x.go:2:10: expected operand, found ')'\nx.go:2:12: illegal character U+0040 '@'\nx.go:3:1: expected ';', found 'var'\nx.go:3:12: illegal character U+0040 '@'\nx.go:4:1: expected ';', found 'var'\nx.go:4:12: illegal character U+0040 '@'\nx.go:5:1: expected ';', found 'var'\nx.go:5:12: illegal character U+0040 '@'\nx.go:6:1: expected ';', found 'var'\nx.go:6:12: illegal character U+0040 '@'\nx.go:7:1: expected ';', found 'var'\nx.go:7:12: illegal character U+0040 '@'\n"},
    {"case outside switch",
     "package p\nfunc f() {\ncase 1:\n}\n"sv,
     "x.go:3:1: expected '}', found 'case'\nx.go:3:6: expected ';', found 1\n",
     "x.go:3:1: expected '}', found 'case'\n"},
    {"else without block",
     "package p\nfunc f() { if x {} else y }\n"sv,
     "x.go:2:25: expected if statement or block, found y\n",
     "=" /* same */},
    {"interface elements",
     "package p\ntype I interface{ ~int | ; m() }\n"sv,
     "x.go:2:26: expected ~ term or type, found ';'\n",
     "=" /* same */},
    {"empty type argument list",
     "package p\nvar x T[]\n"sv,
     "x.go:2:9: expected type argument list\n",
     "=" /* same */},
};

// Runs each source in three modes and compares the complete error text, so a changed message,
// column or order fails as surely as a missing error.
TEST(ParserTest, BrokenFilesGiveGofmtsErrors) {
  for (const BrokenCase& c : kBrokenCases) {
    // The view makes this a comparison of contents; comparing the pointer itself with a literal
    // would compare addresses. An "=" cannot be mistaken for real output, because error lines
    // start with a file name, while an empty string is a valid expectation and means no errors.
    std::string filtered = std::string_view(c.filtered) == "=" ? c.all : c.filtered;
    EXPECT_EQ(Parse(c.src, kParseComments | kAllErrors), c.all) << c.name << " (all errors)";
    // Dropping comments changes what the parser keeps and must not change what it reports, so the
    // same list is expected as with kParseComments.
    EXPECT_EQ(Parse(c.src, kAllErrors), c.all) << c.name << " (all errors, no comments)";
    EXPECT_EQ(Parse(c.src, kParseComments), filtered) << c.name << " (filtered)";
  }
}

TEST(ParserTest, ErrorListText) {
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  ParseFile(fset, "x.go", "package p\nvar x = )\nvar y = ]\n", arena, kAllErrors, &errors);
  // The text gives the first error in sorted order and the number of the others. The four here are
  // the operand errors at 2:9 and 3:9, the missing semicolon before the second var, and the one at
  // the end of the file.
  EXPECT_EQ(errors.String(), "x.go:2:9: expected operand, found ')' (and 3 more errors)");
  // A list handed in again starts empty.
  ParseFile(fset, "y.go", "package p\nvar x = )\n", arena, kAllErrors, &errors);
  // Two errors in total: had the four from x.go remained, both the first error and the count would
  // differ. The plural after 1 is Go's own fixed wording.
  EXPECT_EQ(errors.String(), "y.go:2:9: expected operand, found ')' (and 1 more errors)");
  // A parse without errors must clear the list too, not merely leave it alone, or the two errors
  // of y.go would still be there.
  ParseFile(fset, "z.go", "package p\n", arena, kAllErrors, &errors);
  EXPECT_TRUE(errors.empty());
}

// ---- inputs that break parsers ------------------------------------------

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  // Reserving the full size up front avoids repeated regrowth, which matters for inputs of several
  // megabytes.
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A linear congruential generator gives the same bytes on every platform for a given seed. The
// expected counts in kRobustCases, such as 40258 for seed 1, hold only for exactly this sequence,
// so changing a constant, the seed or the length means recording them again.
std::string RandomBytes(size_t n, uint64_t seed) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // The arithmetic is unsigned and wraps modulo 2^64, which is well defined and is part of the
    // generator.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the top eight bits, because the low bits of a generator with a power-of-two modulus
    // repeat after short periods.
    out.push_back(static_cast<char>(seed >> 56));
  }
  return out;
}

struct RobustCase {
  const char* name;
  // A function rather than a string, so a source of up to many megabytes exists only while its
  // case runs instead of all of them being built at program start.
  std::function<std::string()> src;
  // Only the count and the first line are kept, since a full list can run to tens of thousands of
  // errors. A count of 0 goes with an empty first line and means that the input is accepted.
  size_t all_count;  // gofmt -e: number of errors and the first one
  const char* all_first;
  size_t filtered_count;  // gofmt: likewise
  const char* filtered_first;
};

// One level more than the limit, so a construct that costs one level per repetition crosses it
// exactly at its last opening. In "parens" the prefix "var x = " fills 8 columns, the first
// parenthesis is in column 9 and number 100001 is in column 9 + 100000 = 100009, where the error
// is expected. With two characters per level, the slice types fail at 7 + 2 * 100000 = 200007.
constexpr size_t kN = kMaxNestingDepth + 1;

// Not every construct costs one level. Nested calls fail at 9 + 2 * 50000 = 100009, the 50001st
// "f(", so each takes two levels, and function literals do likewise. The block case has an extra
// brace because the function's own body takes none: it fails at the 100002nd. Composite braces
// fail only at 10 + 500000, the 500001st. For the 1003 NUL bytes, 2007 is two scanner errors each
// and one parser error, which the filter drops. A change to a prefix or to the limit moves these
// columns.
const RobustCase kRobustCases[] = {
    {"random bytes", [] { return "package p\nvar x = 1\n" + RandomBytes(65536, 1); }, 40258,
     "x.go:3:1: expected declaration, found l", 40257, "x.go:3:2: illegal UTF-8 encoding"},
    {"NUL bytes", [] { return "package p\nvar x = 1" + std::string(1003, '\0') + "\n"; }, 2007,
     "x.go:2:10: expected ';', found 'ILLEGAL'", 2006, "x.go:2:10: illegal character NUL"},
    {"invalid UTF-8", [] { return std::string("package p\nvar \xff\xfe = \"\xc0\x80\" + '\xed\xa0\x80'\n"); }, 13,
     "x.go:2:5: expected 'IDENT', found 'ILLEGAL'", 10, "x.go:2:5: illegal UTF-8 encoding"},
    {"10 MB line", [] { return "package p\nvar x = []int{" + Repeat("1,", 5000000) + " )\n"; }, 4,
     "x.go:2:10000016: expected operand, found ')'", 1, "x.go:2:10000016: expected operand, found ')'"},
    {"unterminated 5 MB raw string", [] { return "package p\nvar s = `" + std::string(5000000, 'x'); }, 1,
     "x.go:2:9: raw string literal not terminated", 1, "x.go:2:9: raw string literal not terminated"},
    {"parens", [] { return "package p\nvar x = " + Repeat("(", kN) + "1" + Repeat(")", kN) + "\n"; }, 1,
     "x.go:2:100009: exceeded max nesting depth", 1, "x.go:2:100009: exceeded max nesting depth"},
    {"unary operators", [] { return "package p\nvar x = " + Repeat("^", kN) + "1\n"; }, 1,
     "x.go:2:100009: exceeded max nesting depth", 1, "x.go:2:100009: exceeded max nesting depth"},
    {"pointer types", [] { return "package p\nvar x " + Repeat("*", kN) + "int\n"; }, 1,
     "x.go:2:100007: exceeded max nesting depth", 1, "x.go:2:100007: exceeded max nesting depth"},
    {"slice types", [] { return "package p\nvar x " + Repeat("[]", kN) + "int\n"; }, 1,
     "x.go:2:200007: exceeded max nesting depth", 1, "x.go:2:200007: exceeded max nesting depth"},
    {"blocks", [] { return "package p\nfunc f() " + Repeat("{", kN + 1) + Repeat("}", kN + 1) + "\n"; }, 1,
     "x.go:2:100011: exceeded max nesting depth", 1, "x.go:2:100011: exceeded max nesting depth"},
    {"else if chain", [] { return "package p\nfunc f() { if x {} " + Repeat("else if x {} ", kN) + "}\n"; }, 1,
     "x.go:2:1299978: exceeded max nesting depth", 1, "x.go:2:1299978: exceeded max nesting depth"},
    {"binary chain", [] { return "package p\nvar x = 1" + Repeat("+1", kN) + "\n"; }, 1,
     "x.go:2:200008: exceeded max nesting depth", 1, "x.go:2:200008: exceeded max nesting depth"},
    {"selector chain", [] { return "package p\nvar x = a" + Repeat(".b", kN) + "\n"; }, 1,
     "x.go:2:200008: exceeded max nesting depth", 1, "x.go:2:200008: exceeded max nesting depth"},
    {"call chain", [] { return "package p\nvar x = f" + Repeat("()", kN) + "\n"; }, 1,
     "x.go:2:200008: exceeded max nesting depth", 1, "x.go:2:200008: exceeded max nesting depth"},
    {"nested calls", [] { return "package p\nvar x = " + Repeat("f(", kN) + Repeat(")", kN) + "\n"; }, 1,
     "x.go:2:100009: exceeded max nesting depth", 1, "x.go:2:100009: exceeded max nesting depth"},
    {"function literals", [] { return "package p\nvar x = " + Repeat("func() {", kN) + Repeat("}", kN) + "\n"; },
     1, "x.go:2:400009: exceeded max nesting depth", 1, "x.go:2:400009: exceeded max nesting depth"},
    {"struct types", [] { return "package p\nvar x " + Repeat("struct{ f ", kN) + "int" + Repeat("}", kN) + "\n"; },
     1, "x.go:2:1000007: exceeded max nesting depth", 1, "x.go:2:1000007: exceeded max nesting depth"},
    {"interface types",
     [] { return "package p\ntype x " + Repeat("interface{ m() ", kN) + Repeat("}", kN) + "\n"; }, 1,
     "x.go:2:1500008: exceeded max nesting depth", 1, "x.go:2:1500008: exceeded max nesting depth"},
    {"labels", [] { return "package p\nfunc f() {\n" + Repeat("L:\n", kN) + "}\n"; }, 1,
     "x.go:100001:2: exceeded max nesting depth", 1, "x.go:100001:2: exceeded max nesting depth"},
    {"for loops", [] { return "package p\nfunc f() {\n" + Repeat("for {\n", kN) + Repeat("}", kN) + "\n}\n"; }, 1,
     "x.go:100003:1: exceeded max nesting depth", 1, "x.go:100003:1: exceeded max nesting depth"},
    // Go counts no level for literal values nested directly in each other
    // and accepts this; far deeper, where gofmt runs out of stack, we stop.
    {"composite literals", [] { return "package p\nvar x = T" + Repeat("{", kN) + Repeat("}", kN) + "\n"; }, 0, "",
     0, ""},
    {"composite literals past Go's stack",
     [] { return "package p\nvar x = T" + Repeat("{", 600000) + Repeat("}", 600000) + "\n"; }, 1,
     "x.go:2:500010: exceeded max nesting depth", 1, "x.go:2:500010: exceeded max nesting depth"},
};

// Splits at newlines and drops whatever follows the last one. Since Parse ends each error with a
// newline, the size of the result is the number of errors: "a\nb\n" gives two entries and an empty
// string gives none.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') {
      out.push_back(s.substr(start, i - start));
      // Skips the newline itself, so the next piece starts with the first character of the
      // following line.
      start = i + 1;
    }
  }
  return out;
}

// Checks that each input comes to an orderly end with the expected number of errors and first
// error, in both modes. Inputs whose parse crashes or never returns would take the whole test
// program with them.
TEST(ParserTest, HostileInputsEndInGoErrors) {
  for (const RobustCase& c : kRobustCases) {
    std::string src = c.src();
    for (bool all : {true, false}) {
      // The filtered run also turns comments on, so the two passes differ in more than the filter.
      // Without kAllErrors the parser may give up early, while scanner errors are still all kept,
      // which is why the filtered counts of the byte-level cases stay in the thousands.
      std::vector<std::string> lines = Lines(Parse(src, all ? kAllErrors : kParseComments));
      size_t want_count = all ? c.all_count : c.filtered_count;
      const char* want_first = all ? c.all_first : c.filtered_first;
      EXPECT_EQ(lines.size(), want_count) << c.name << (all ? " (all errors)" : " (filtered)");
      // An accepted input has no first line, so the empty string stands in for it and matches the
      // empty expectation; indexing an empty vector would be undefined.
      EXPECT_EQ(lines.empty() ? "" : lines[0], want_first) << c.name << (all ? " (all errors)" : " (filtered)");
    }
  }
}

TEST(ParserTest, DeepInputsOnSmallStacks) {
  // Parsing starts on the caller's stack and moves to a large one when
  // that runs short, also from threads with little stack to begin with.
  // A long type-set union goes through the recursive split of a type
  // parameter's name from its constraint (gofmt accepts it).
  const std::string union_src = "package p\ntype T[P *a" + Repeat("|a", kMaxNestingDepth - 10) + "] int\n";
  // The two sizes are 64 KiB and 4 MiB. The small one runs short almost at once and the larger one
  // only after many levels, so the move to another stack is exercised at different depths.
  for (size_t stack_size : {size_t{64} << 10, size_t{4} << 20}) {
    std::string got;
    // Despite its name, the helper serves here to run the parse on a stack of the chosen, mostly
    // small, size. The lambda writes to got by reference, and got is read right after the call.
    platform::stack::RunWithLargeStack([&] { got = Parse(union_src, kAllErrors); }, stack_size);
    // The union repeats its operand 100000 - 10 = 99990 times, just below the limit, so it must
    // pass without an error. The margin leaves room for the levels taken by the surrounding
    // constructs.
    EXPECT_EQ(got, "") << "type-set union, stack " << stack_size;
    for (const RobustCase& c : kRobustCases) {
      // Selects the cases that nest deeply: those that end at the limit and the composite literal
      // that is accepted with no errors. The byte-level and long-line cases do not depend on stack
      // depth and are left to the previous test.
      const bool deep = c.all_count == 0 || std::string_view(c.all_first).ends_with("max nesting depth");
      if (!deep) continue;
      // The source is built outside the small stack, so only the parse itself is put under
      // pressure there.
      std::string src = c.src();
      platform::stack::RunWithLargeStack([&] { got = Parse(src, kAllErrors); }, stack_size);
      std::vector<std::string> lines = Lines(got);
      EXPECT_EQ(lines.size(), c.all_count) << c.name << ", stack " << stack_size;
      EXPECT_EQ(lines.empty() ? "" : lines[0], c.all_first) << c.name << ", stack " << stack_size;
    }
  }
  // Repeats the union on the test's own stack, since callers normally parse without any helper
  // around them.
  EXPECT_EQ(Parse(union_src, kAllErrors), "");
}

TEST(ParserTest, ExtentsOfLongChainsNeedNoStack) {
  // Start and End walk a chain of 99990 operators on the caller's stack.
  std::string src = "package p\nvar x = a" + Repeat("+a", 99990) + "\n";
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  // Taken before the parse, while it is still the base that the next file will get; afterwards
  // positions minus base are offsets into src.
  token::Pos base = fset.Base();
  // Mode 0 keeps no comments and filters errors. The 99990 operators stay below the limit of
  // 100000, so the parse must succeed and yield the full chain.
  ast::File* f = ParseFile(fset, "x.go", src, arena, 0, &errors);
  ASSERT_TRUE(errors.empty()) << errors.String();
  // The only declaration is the var group and its only spec holds the chain as its single value.
  // Addition associates to the left, so the first operand lies at the bottom of 99990 nested
  // binary expressions.
  auto* spec = ast::As<ast::ValueSpec>(ast::As<ast::GenDecl>(f->decls[0])->specs[0]);
  ASSERT_NE(spec, nullptr);
  // "package p\n" takes 10 bytes and "var x = " takes 8, so the chain starts at offset 18. Finding
  // it means going down the left side to the innermost operand.
  EXPECT_EQ(ast::Start(spec->values[0]) - base, 18);
  // End is exclusive, so only the final newline is left out. The source has 10 + 9 + 2 * 99990 + 1
  // = 200000 bytes and the chain ends at 199999.
  EXPECT_EQ(ast::End(spec->values[0]) - base, static_cast<int>(src.size()) - 1);
}

// ---- trees ------------------------------------------------------------------

struct TreeCase {
  const char* name;
  const char* src;
  // Holds the whole expected text: ERR lines first, then the tree, the imports and the comment
  // groups. Any difference fails the case.
  const char* dump;  // go/parser's tree (comments kept), as ast::Dump writes it
};

// Each node prints its byte range as [start,end) from offset 0, with "-" for an absent position
// and one space of indent per level. In the first case "// Package p." is [0,13), "package" starts
// at 14 and the name at 22. The floating comment at 25 appears only as a GROUP, as it belongs to
// no node. In the cut file the source is 38 bytes long, and the missing brace is placed at its
// end: Closing=38, so the enclosing nodes end at 39, one past the text.
const TreeCase kTreeCases[] = {
    {"comments attach as doc and line comments",
     "// Package p.\n"
     "package p\n"
     "\n"
     "// a floating comment\n"
     "\n"
     "// T is documented.\n"
     "type T struct {\n"
     "\t// f's doc\n"
     "\tf int // f's line comment\n"
     "\tg, h string `tag` /* g and h */\n"
     "}\n"
     "\n"
     "import_ := 1 // no\n",
     "ERR x.go:13:1: expected declaration, found import_\n"
     "File [14,178) Package=14 #Decls=2\n"
     " CommentGroup [0,13) #List=1\n"
     "  Comment [0,13) Slash=0 Text=\"// Package p.\"\n"
     " Ident [22,23) NamePos=22 Name=\"p\"\n"
     " GenDecl [68,157) TokPos=68 Tok=type Lparen=- #Specs=1 Rparen=-\n"
     "  CommentGroup [48,67) #List=1\n"
     "   Comment [48,67) Slash=48 Text=\"// T is documented.\"\n"
     "  TypeSpec [73,157) Doc=nil TypeParams=nil Assign=- Comment=nil\n"
     "   Ident [73,74) NamePos=73 Name=\"T\"\n"
     "   StructType [75,157) Struct=75 Incomplete=false\n"
     "    FieldList [82,157) Opening=82 #List=2 Closing=156\n"
     "     Field [97,102) #Names=1 Tag=nil\n"
     "      CommentGroup [85,95) #List=1\n"
     "       Comment [85,95) Slash=85 Text=\"// f's doc\"\n"
     "      Ident [97,98) NamePos=97 Name=\"f\"\n"
     "      Ident [99,102) NamePos=99 Name=\"int\"\n"
     "      CommentGroup [103,122) #List=1\n"
     "       Comment [103,122) Slash=103 Text=\"// f's line comment\"\n"
     "     Field [124,141) Doc=nil #Names=2\n"
     "      Ident [124,125) NamePos=124 Name=\"g\"\n"
     "      Ident [127,128) NamePos=127 Name=\"h\"\n"
     "      Ident [129,135) NamePos=129 Name=\"string\"\n"
     "      BasicLit [136,141) ValuePos=136 Kind=STRING Value=\"`tag`\"\n"
     "      CommentGroup [142,155) #List=1\n"
     "       Comment [142,155) Slash=142 Text=\"/* g and h */\"\n"
     " BadDecl [159,178) From=159 To=178\n"
     "IMPORTS 0\n"
     "GROUP [0,13)\n"
     " C 0 \"// Package p.\"\n"
     "GROUP [25,46)\n"
     " C 25 \"// a floating comment\"\n"
     "GROUP [48,67)\n"
     " C 48 \"// T is documented.\"\n"
     "GROUP [85,95)\n"
     " C 85 \"// f's doc\"\n"
     "GROUP [103,122)\n"
     " C 103 \"// f's line comment\"\n"
     "GROUP [142,155)\n"
     " C 142 \"/* g and h */\"\n"
     "GROUP [172,177)\n"
     " C 172 \"// no\"\n"},
    {"specs in groups",
     "package p\n"
     "\n"
     "import (\n"
     "\t// fmt's doc\n"
     "\tf \"fmt\" // fmt's comment\n"
     "\t. \"os\"\n"
     ")\n"
     "\n"
     "const (\n"
     "\ta = iota // a\n"
     "\tb\n"
     ")\n",
     "File [0,98) Doc=nil Package=0 #Decls=2\n"
     " Ident [8,9) NamePos=8 Name=\"p\"\n"
     " GenDecl [11,69) Doc=nil TokPos=11 Tok=import Lparen=18 #Specs=2 Rparen=68\n"
     "  ImportSpec [35,42) EndPos=-\n"
     "   CommentGroup [21,33) #List=1\n"
     "    Comment [21,33) Slash=21 Text=\"// fmt's doc\"\n"
     "   Ident [35,36) NamePos=35 Name=\"f\"\n"
     "   BasicLit [37,42) ValuePos=37 Kind=STRING Value=\"\\\"fmt\\\"\"\n"
     "   CommentGroup [43,59) #List=1\n"
     "    Comment [43,59) Slash=43 Text=\"// fmt's comment\"\n"
     "  ImportSpec [61,67) Doc=nil Comment=nil EndPos=-\n"
     "   Ident [61,62) NamePos=61 Name=\".\"\n"
     "   BasicLit [63,67) ValuePos=63 Kind=STRING Value=\"\\\"os\\\"\"\n"
     " GenDecl [71,98) Doc=nil TokPos=71 Tok=const Lparen=77 #Specs=2 Rparen=97\n"
     "  ValueSpec [80,88) Doc=nil #Names=1 Type=nil #Values=1\n"
     "   Ident [80,81) NamePos=80 Name=\"a\"\n"
     "   Ident [84,88) NamePos=84 Name=\"iota\"\n"
     "   CommentGroup [89,93) #List=1\n"
     "    Comment [89,93) Slash=89 Text=\"// a\"\n"
     "  ValueSpec [95,96) Doc=nil #Names=1 Type=nil #Values=0 Comment=nil\n"
     "   Ident [95,96) NamePos=95 Name=\"b\"\n"
     "IMPORTS 2\n"
     " IMPORT \"fmt\" end=-\n"
     " IMPORT \"os\" end=-\n"
     "GROUP [21,33)\n"
     " C 21 \"// fmt's doc\"\n"
     "GROUP [43,59)\n"
     " C 43 \"// fmt's comment\"\n"
     "GROUP [89,93)\n"
     " C 89 \"// a\"\n"},
    {"generic declarations",
     "package p\n"
     "\n"
     "type S[K comparable, V ~int | string] map[K]V\n"
     "\n"
     "func F[T any](x T) S[int, T] { return nil }\n",
     "File [0,101) Doc=nil Package=0 #Decls=2\n"
     " Ident [8,9) NamePos=8 Name=\"p\"\n"
     " GenDecl [11,56) Doc=nil TokPos=11 Tok=type Lparen=- #Specs=1 Rparen=-\n"
     "  TypeSpec [16,56) Doc=nil Assign=- Comment=nil\n"
     "   Ident [16,17) NamePos=16 Name=\"S\"\n"
     "   FieldList [17,48) Opening=17 #List=2 Closing=47\n"
     "    Field [18,30) Doc=nil #Names=1 Tag=nil Comment=nil\n"
     "     Ident [18,19) NamePos=18 Name=\"K\"\n"
     "     Ident [20,30) NamePos=20 Name=\"comparable\"\n"
     "    Field [32,47) Doc=nil #Names=1 Tag=nil Comment=nil\n"
     "     Ident [32,33) NamePos=32 Name=\"V\"\n"
     "     BinaryExpr [34,47) OpPos=39 Op=|\n"
     "      UnaryExpr [34,38) OpPos=34 Op=~\n"
     "       Ident [35,38) NamePos=35 Name=\"int\"\n"
     "      Ident [41,47) NamePos=41 Name=\"string\"\n"
     "   MapType [49,56) Map=49\n"
     "    Ident [53,54) NamePos=53 Name=\"K\"\n"
     "    Ident [55,56) NamePos=55 Name=\"V\"\n"
     " FuncDecl [58,101) Doc=nil Recv=nil\n"
     "  Ident [63,64) NamePos=63 Name=\"F\"\n"
     "  FuncType [58,86) Func=58\n"
     "   FieldList [64,71) Opening=64 #List=1 Closing=70\n"
     "    Field [65,70) Doc=nil #Names=1 Tag=nil Comment=nil\n"
     "     Ident [65,66) NamePos=65 Name=\"T\"\n"
     "     Ident [67,70) NamePos=67 Name=\"any\"\n"
     "   FieldList [71,76) Opening=71 #List=1 Closing=75\n"
     "    Field [72,75) Doc=nil #Names=1 Tag=nil Comment=nil\n"
     "     Ident [72,73) NamePos=72 Name=\"x\"\n"
     "     Ident [74,75) NamePos=74 Name=\"T\"\n"
     "   FieldList [77,86) Opening=- #List=1 Closing=-\n"
     "    Field [77,86) Doc=nil #Names=0 Tag=nil Comment=nil\n"
     "     IndexListExpr [77,86) Lbrack=78 #Indices=2 Rbrack=85\n"
     "      Ident [77,78) NamePos=77 Name=\"S\"\n"
     "      Ident [79,82) NamePos=79 Name=\"int\"\n"
     "      Ident [84,85) NamePos=84 Name=\"T\"\n"
     "  BlockStmt [87,101) Lbrace=87 #List=1 Rbrace=100\n"
     "   ReturnStmt [89,99) Return=89 #Results=1\n"
     "    Ident [96,99) NamePos=96 Name=\"nil\"\n"
     "IMPORTS 0\n"},
    {"statements with implicit semicolons",
     "package p\n"
     "\n"
     "func f() {\n"
     "L:\n"
     "\tfor range ch {\n"
     "\t\tbreak L\n"
     "\t}\n"
     "\tv := <-chan int(nil)\n"
     "\tswitch x := v.(type) {\n"
     "\tcase int:\n"
     "\t}\n"
     "}\n",
     "File [0,115) Doc=nil Package=0 #Decls=1\n"
     " Ident [8,9) NamePos=8 Name=\"p\"\n"
     " FuncDecl [11,115) Doc=nil Recv=nil\n"
     "  Ident [16,17) NamePos=16 Name=\"f\"\n"
     "  FuncType [11,19) Func=11 TypeParams=nil Results=nil\n"
     "   FieldList [17,19) Opening=17 #List=0 Closing=18\n"
     "  BlockStmt [20,115) Lbrace=20 #List=3 Rbrace=114\n"
     "   LabeledStmt [22,53) Colon=23\n"
     "    Ident [22,23) NamePos=22 Name=\"L\"\n"
     "    RangeStmt [26,53) For=26 Key=nil Value=nil TokPos=- Tok=ILLEGAL\n"
     "     Ident [36,38) NamePos=36 Name=\"ch\"\n"
     "     BlockStmt [39,53) Lbrace=39 #List=1 Rbrace=52\n"
     "      BranchStmt [43,50) TokPos=43 Tok=break\n"
     "       Ident [49,50) NamePos=49 Name=\"L\"\n"
     "   AssignStmt [55,75) #Lhs=1 TokPos=57 Tok=:= #Rhs=1\n"
     "    Ident [55,56) NamePos=55 Name=\"v\"\n"
     "    UnaryExpr [60,75) OpPos=60 Op=<-\n"
     "     CallExpr [62,75) Lparen=70 #Args=1 Ellipsis=- Rparen=74\n"
     "      ChanType [62,70) Begin=62 Arrow=- Dir=3\n"
     "       Ident [67,70) NamePos=67 Name=\"int\"\n"
     "      Ident [71,74) NamePos=71 Name=\"nil\"\n"
     "   TypeSwitchStmt [77,113) Switch=77 Init=nil\n"
     "    AssignStmt [84,97) #Lhs=1 TokPos=86 Tok=:= #Rhs=1\n"
     "     Ident [84,85) NamePos=84 Name=\"x\"\n"
     "     TypeAssertExpr [89,97) Lparen=91 Type=nil Rparen=96\n"
     "      Ident [89,90) NamePos=89 Name=\"v\"\n"
     "    BlockStmt [98,113) Lbrace=98 #List=1 Rbrace=112\n"
     "     CaseClause [101,110) Case=101 #List=1 Colon=109 #Body=0\n"
     "      Ident [106,109) NamePos=106 Name=\"int\"\n"
     "IMPORTS 0\n"},
    {"a line comment at the end of a cut file is its field's alone",
     "package p\n"
     "\n"
     "type T struct {\n"
     "\tf int // c",
     "ERR x.go:4:12: expected ';', found 'EOF'\n"
     "ERR x.go:4:12: expected '}', found 'EOF'\n"
     "File [0,39) Doc=nil Package=0 #Decls=1\n"
     " Ident [8,9) NamePos=8 Name=\"p\"\n"
     " GenDecl [11,39) Doc=nil TokPos=11 Tok=type Lparen=- #Specs=1 Rparen=-\n"
     "  TypeSpec [16,39) Doc=nil TypeParams=nil Assign=- Comment=nil\n"
     "   Ident [16,17) NamePos=16 Name=\"T\"\n"
     "   StructType [18,39) Struct=18 Incomplete=false\n"
     "    FieldList [25,39) Opening=25 #List=1 Closing=38\n"
     "     Field [28,33) Doc=nil #Names=1 Tag=nil\n"
     "      Ident [28,29) NamePos=28 Name=\"f\"\n"
     "      Ident [30,33) NamePos=30 Name=\"int\"\n"
     "      CommentGroup [34,38) #List=1\n"
     "       Comment [34,38) Slash=34 Text=\"// c\"\n"
     "IMPORTS 0\n"
     "GROUP [34,38)\n"
     " C 34 \"// c\"\n"},
};

// Compares error text and tree as one string, so recovery after a syntax error is checked down to
// the node it leaves, such as the BadDecl over the stray assignment in the first case.
TEST(ParserTest, TreesOfTrickyConstructs) {
  for (const TreeCase& c : kTreeCases) {
    token::FileSet fset;
    ast::Arena arena;
    scanner::ErrorList errors;
    // Must be read before ParseFile registers the file, since Dump needs the file's own base to
    // turn positions into offsets.
    token::Pos base = fset.Base();
    ast::File* f = ParseFile(fset, "x.go", c.src, arena, kParseComments | kAllErrors, &errors);
    std::string got;
    // The "ERR " prefix and the order, errors before tree, follow the format that the expected
    // texts use.
    for (const scanner::Error& e : errors.errors()) got += "ERR " + e.String() + "\n";
    got += ast::Dump(f, base);
    EXPECT_EQ(got, c.dump) << c.name;
  }
}

// Parses one source with and without kParseComments and checks both the list of comments and their
// attachment to nodes.
TEST(ParserTest, CommentsOnlyWhenAsked) {
  std::string_view src = "// doc\npackage p // line\n\n// x\nvar x int // y\n";
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  // Without the flag there must be neither an attached doc nor a list entry, although the source
  // has a comment in each place where one could attach.
  ast::File* without = ParseFile(fset, "x.go", src, arena, kAllErrors, &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(without->doc, nullptr);
  EXPECT_TRUE(without->comments.empty());
  ast::File* with = ParseFile(fset, "x.go", src, arena, kParseComments, &errors);
  // The four groups are in source order: "// doc", "// line", "// x" and "// y". The blank line
  // after the package clause separates the second from the third.
  ASSERT_EQ(with->comments.size(), 4u);
  // These are pointer comparisons: a node must refer to the very group in the file's list, not to
  // an equal copy of it.
  EXPECT_EQ(with->doc, with->comments[0]);
  auto* decl = ast::As<ast::GenDecl>(with->decls[0]);
  // Index 2 is "// x", directly above the declaration. Index 1, "// line", trails the package
  // clause and must not be taken for the doc of the variable.
  EXPECT_EQ(decl->doc, with->comments[2]);
  // For a declaration without parentheses the trailing comment belongs to the spec, while the
  // comment above belongs to the enclosing declaration.
  EXPECT_EQ(ast::As<ast::ValueSpec>(decl->specs[0])->comment, with->comments[3]);
}

TEST(ParserTest, TextsWithoutCarriageReturnsOutliveTheParse) {
  // The scanner strips carriage returns into storage of its own, which
  // goes away with the parse: the tree must hold copies, of comments and
  // of raw strings wherever they stand (values, import paths, tags).
  std::string src =
      "package p\r\nimport `a\r`\r\n/* a\r\nb */\r\nvar x = `c\r\nd`\r\n"
      "type T struct {\r\n\tf int `t\r\nu`\r\n}\r\n";
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  ast::File* f = ParseFile(fset, "x.go", src, arena, kParseComments, &errors);
  ASSERT_TRUE(errors.empty()) << errors.String();
  ASSERT_EQ(f->comments.size(), 1u);
  // The import, the variable and the type are the three declarations, which fixes the indexes 1
  // and 2 used below.
  ASSERT_EQ(f->decls.size(), 3u);
  ASSERT_EQ(f->imports.size(), 1u);
  auto* spec = ast::As<ast::ValueSpec>(ast::As<ast::GenDecl>(f->decls[1])->specs[0]);
  auto* type = ast::As<ast::TypeSpec>(ast::As<ast::GenDecl>(f->decls[2])->specs[0]);
  const ast::Field* field = ast::As<ast::StructType>(type->type)->fields->list[0];
  // Builds new strings from the views in the tree on every call. Calling it again after another
  // parse therefore reads what the views refer to at that moment, not a saved result.
  const auto texts = [&] {
    return std::vector<std::string>{std::string(f->comments[0]->list[0]->text), std::string(f->imports[0]->path->value),
                                    std::string(ast::As<ast::BasicLit>(spec->values[0])->value),
                                    std::string(field->tag->value)};
  };
  const std::vector<std::string> want = {"/* a\nb */", "`a`", "`c\nd`", "`t\nu`"};
  EXPECT_EQ(texts(), want);
  // Another parse reuses the memory a dangling text would point to.
  std::string other(src.size(), '#');
  // The filler has the length of the first source, which makes reuse of freed blocks likely. Its
  // syntax errors are of no interest. The arena is the same one, so a further parse must add to it
  // without disturbing the first tree.
  ParseFile(fset, "y.go", other, arena, kParseComments, &errors);
  EXPECT_EQ(texts(), want);
}

// ---- modes and files ----------------------------------------------------

TEST(ParserTest, PartialModesStopEarly) {
  std::string_view src = "package p\nimport \"a\"\nimport (\n\tb \"b\"\n)\nvar x = )\n";
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  // The package name must be present and the declarations empty, even though imports follow
  // directly.
  ast::File* f = ParseFile(fset, "x.go", src, arena, kPackageClauseOnly, &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(f->name->name, "p");
  EXPECT_TRUE(f->decls.empty());
  // Both import declarations are read, the single one and the group, and parsing ends before the
  // variable.
  f = ParseFile(fset, "x.go", src, arena, kImportsOnly, &errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(f->decls.size(), 2u);
  ASSERT_EQ(f->imports.size(), 2u);
  // The imports list is flat across declarations, so index 1 is the spec inside the second,
  // grouped one. Its path value keeps the quotes of the source.
  EXPECT_EQ(f->imports[1]->name->name, "b");
  EXPECT_EQ(f->imports[1]->path->value, "\"b\"");
  EXPECT_EQ(Parse(src, 0), "x.go:6:9: expected operand, found ')'\n");
}

TEST(ParserTest, ParseFilePathReadsTheFile) {
  std::string dir = testsupport::MakeTempDir();
  testsupport::WriteFile(dir + "/ok.go", "package p\n\ntype User struct{}\n");
  // The same source as in ErrorListText, with four errors in total, so the expected text below
  // differs only in the file name.
  testsupport::WriteFile(dir + "/bad.go", "package p\nvar x = )\nvar y = ]\n");
  token::FileSet fset;
  ast::Arena arena;
  std::string error;
  // The error list is left at its null default here; the error string alone must be enough to tell
  // success from failure.
  ast::File* f = ParseFilePath(fset, dir + "/ok.go", arena, kAllErrors, &error);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(error, "");
  ASSERT_EQ(f->decls.size(), 1u);
  // The path is used as the file name exactly as passed, directory included, and the package
  // keyword is the first text in the file.
  EXPECT_EQ(fset.PositionOf(f->package).String(), dir + "/ok.go:1:1");

  scanner::ErrorList errors;
  f = ParseFilePath(fset, dir + "/bad.go", arena, kAllErrors, &error, &errors);
  // A syntax error still returns the partial tree; a null result is reserved for a file that could
  // not be read. Callers must look at the error text, not only at the pointer.
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(error, dir + "/bad.go:2:9: expected operand, found ')' (and 3 more errors)");
  // The full list holds four entries: the one quoted in the text and the three it merely counts.
  EXPECT_EQ(errors.size(), 4u);

  // The missing file fails when it is opened, whereas a directory can be opened and fails only
  // when it is read, hence the different verbs in the expected texts.
  struct {
    std::string path, want;
  } failures[] = {
      {dir + "/missing.go", "open " + dir + "/missing.go: no such file or directory"},
      {dir, "read " + dir + ": is a directory"},
  };
  for (const auto& c : failures) {
    EXPECT_EQ(ParseFilePath(fset, c.path, arena, kAllErrors, &error), nullptr) << c.path;
    // The string still holds the text of the previous failure before each call, so this also
    // checks that a new failure replaces it.
    EXPECT_EQ(error, c.want);
  }
  testsupport::RemoveAll(dir);
}

}  // namespace
}  // namespace gofront::parser
