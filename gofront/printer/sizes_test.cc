// Single-line sizes worked out from the tokens agree with what a measuring
// printer finds, for elements whose layout has a catch: operator spacing,
// tokens that would run together, types and function literals on one
// line, and layouts that break the line for certain.
#include <string>

#include <gtest/gtest.h>

#include "gofront/parser/parser.h"
#include "gofront/printer/printer.h"
#include "gofront/printer/printer_impl.h"
#include "platform/stack/stack.h"

namespace gofront::printer {
namespace {

struct SizeCase {
  const char* name;
  const char* text;
};

class SizesTest : public ::testing::Test {
 protected:
  void SetUp() override { quick_size_check.on = true; }
  void TearDown() override { quick_size_check.on = false; }

  // Prints src with the size check on; expects some size found without a
  // measuring printer, and every such size to agree with one.
  static void Check(const std::string& src) {
    quick_size_check.quick = 0;
    quick_size_check.mismatches = 0;
    token::FileSet fset;
    ast::Arena arena;
    scanner::ErrorList errors;
    ast::File* f = parser::ParseFile(fset, "x.go", src, arena, parser::kParseComments, &errors);
    ASSERT_TRUE(errors.empty()) << errors.String() << src;
    platform::stack::RunWithLargeStack([&] { PrintFile(fset, f); });
    EXPECT_GT(quick_size_check.quick.load(), 0) << src;
    EXPECT_EQ(quick_size_check.mismatches.load(), 0) << src;
  }
};

// Elements of multi-line lists, each sized as a whole, as a key and as a
// value.
TEST_F(SizesTest, ListElements) {
  const SizeCase cases[] = {
      {"sum", "a + b"},
      {"mixed precedence", "a + b*c"},
      {"products", "a*b + c*d"},
      {"shifts", "1<<n - 1"},
      {"logic", "a == b && c != d || e < f"},
      {"negated operand", "a - -b"},
      {"negated product", "f(x, a - -b*c)"},
      {"plus plus", "f(x, a + +b*c)"},
      {"divided by pointer", "x / *p"},
      {"and not xor", "a &^ ^b"},
      {"and xor", "f(x, a&^b + c & ^d)"},
      {"less than negated", "a < -b"},
      {"less than receive", "a < <-c"},
      {"nested calls", "f(a+b, g(c*d, e-f))"},
      {"parenthesised", "(a + b) * c"},
      {"double parentheses", "((a + b)) * c"},
      {"negated sum", "-(a + b)"},
      {"operands in a literal", "T{a + b, c * d, e: f - g}"},
      {"index", "m[k+1]"},
      {"deref operands", "*p + *q"},
      {"unary chain", "- -x + ^-y"},
      {"sum chain", "a + b - c + d"},
      {"sum chain over a product", "a*b + c - d"},
      {"sum chain over a negation", "a - -b + c + d"},
      {"long sum chain", "a + b + c + d + e + f + g + h + i + j + k"},
      {"long chain over a pointer", "a / *p * b * c * d * e * f * g * h * i * j"},
      {"address of address", "& &x"},
      {"integer selector", "1 .String()"},
      {"slice", "x[a:b]"},
      {"slice open", "x[a+1:]"},
      {"slice to", "x[:n-1]"},
      {"slice binaries", "x[i+1 : j]"},
      {"slice three", "x[i : j+1 : k]"},
      {"slice deep", "f(a, x[i+1:j])"},
      {"type assertion", "x.(T)"},
      {"pointer assertion", "x.(*T).f"},
      {"interface assertion", "x.(interface{ M() })"},
      {"index list", "G[int, string]{}"},
      {"generic call", "G[int, map[K]V](x)"},
      {"spread", "f(xs...)"},
      {"spread integer", "f(1 ...)"},
      {"spread call", "f(a, g()...)"},
      {"func type", "(func(int) error)(nil)"},
      {"func type results", "[]func(a, b int) (x int, err error){}"},
      {"variadic", "[]func(string, ...any){}"},
      {"func of func", "[]func() func() int{}"},
      {"parenthesised result", "[]func() (int){}"},
      {"empty struct", "struct{}{}"},
      {"one field", "struct{ x int }{1}"},
      {"two names", "struct{ a, b int }{}"},
      {"two fields", "struct{ x int; y int }{}"},
      {"tagged field", "struct{ x int \"tag\" }{}"},
      {"long field", "struct{ x veryLongTypeNameThatIsLongerThanThirty }{}"},
      {"empty interface", "interface{}(nil)"},
      {"one method", "[]interface{ M(int) string }{}"},
      {"embedded", "[]interface{ io.Reader }{}"},
      {"two methods", "[]interface{ M(); N() }{}"},
      {"channels", "[]chan int{}"},
      {"receive channel", "[]<-chan int{}"},
      {"send channel", "[]chan<- int{}"},
      {"channel of channels", "[]chan<- <-chan int{}"},
      {"parenthesised channel", "[]chan (<-chan int){}"},
      {"array of any length", "[...]int{1, 2}"},
      {"map of funcs", "map[string]func(){}"},
      {"pointers", "[]*T{}"},
      {"empty func", "func() {}"},
      {"one statement", "func() int { return 1 }"},
      {"statements", "func(x int) int { x++; return x }"},
      {"six statements", "func() { a(); b(); c(); d(); e(); f() }"},
      {"more statements", "func() { go f(); defer g(); ch <- v; x, y = y, x; x += 2 }"},
      {"branches", "func() { goto L; break; continue }"},
      {"called", "func() int { return 1 }()"},
      {"body over two lines", "func() {\n\t\treturn\n\t}"},
      {"long body",
       "func() int { return aVeryLongName + anotherVeryLongName + yetAnotherVeryLongName + andTheLastName }"},
      {"statement not sized", "func() { if x { return } }"},
      {"literal over lines", "T{\n\t\ta}"},
      {"call over lines", "f(\n\t\ta)"},
      {"second element below", "T{a,\n\t\tb}"},
      {"inner literal over lines", "T{a: 1, b: U{\n\t\tc}}"},
      {"operand below", "a +\n\t\tb"},
      {"struct over lines", "struct {\n\t\tx int\n\t}{}"},
      {"parenthesised struct over lines", "(*struct {\n\t\tx int\n\t})(nil)"},
      {"selector below", "New(\"\").\n\t\tParse(x)"},
      {"raw string over lines", "f(`a\nb`)"},
      {"closing brace below", "T{a, b,\n\t}"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Check(std::string("package p\n\nvar _ = []any{\n\t") + c.text + ",\n\tx,\n}\n\nvar _ = map[any]any{\n\t" +
          c.text + ": 1,\n\tk: " + c.text + ",\n\tx: 2,\n}\n");
  }
}

// Statements of one-line function bodies, which decide whether the body
// stays on the line.
TEST_F(SizesTest, BodyStatements) {
  const SizeCase cases[] = {
      {"return", "return a + b"},
      {"results", "return 0, nil"},
      {"assignment", "x := y.(T); return x"},
      {"parallel assignment", "a, b = b+1, a*2"},
      {"increment", "a[i]++"},
      {"send", "ch <- x - 1"},
      {"go and defer", "go f(x); defer g()"},
      {"branch", "goto L"},
      {"expression", "f(a...)"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Check(std::string("package p\n\nfunc f() { ") + c.text + " }\n");
  }
}

std::string Format(const std::string& src) {
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  ast::File* f = parser::ParseFile(fset, "x.go", src, arena, parser::kParseComments, &errors);
  EXPECT_TRUE(errors.empty()) << errors.String() << src;
  std::string out;
  platform::stack::RunWithLargeStack([&] { out = PrintFile(fset, f); });
  return out;
}

// The one-line writer copies literals as they are, and leaves those with
// bytes that the printer escapes for the tabwriter to the printer: such a
// byte at the start, middle or end of literals of every length that the
// copy treats apart (each of these calls would take the writer); and
// numbers that the printer rewrites.
TEST(OneLineWriterTest, Literals) {
  std::string src = "package p\n\nfunc f() {\n";
  for (size_t n = 3; n <= 40; ++n) {
    for (size_t at : {size_t{1}, n / 2, n - 2}) {
      for (char special : {'\t', '\x01', '\v', '\f'}) {
        std::string lit(n, 'a');
        lit.front() = lit.back() = '`';
        lit[at] = special;
        // Unescaped, a tab could line up what follows it with the line
        // below.
        src += "\tg(a, " + lit + ")\n\tg(abcdefghijkl, " + lit + ")\n";
      }
    }
  }
  src += "\tg(a, `plain`, \"string\", 'c', 12345678, \"a string of more than sixteen bytes\")\n}\n";
  EXPECT_EQ(Format(src), src);

  EXPECT_EQ(Format("package p\n\nfunc f() {\n"
                   "\tg(a, 0X1F, 1E5, 0O17, 0B1, 0XABCP-2, 1.5E+3i, 0123, 0x1fi, 00)\n"
                   "\tx := []int{0X1, 0XFFFFFFFFFFFFFFFF, 1E10}\n"
                   "}\n"),
            "package p\n\nfunc f() {\n"
            "\tg(a, 0x1F, 1e5, 0o17, 0b1, 0xABCp-2, 1.5e+3i, 0123, 0x1fi, 00)\n"
            "\tx := []int{0x1, 0xFFFFFFFFFFFFFFFF, 1e10}\n"
            "}\n");
}

// Tokens that start with '.', '*' or '<' could run into the one before: the
// writer keeps them apart with a blank, as the printer does.
TEST(OneLineWriterTest, TokensThatRunTogether) {
  const std::string want =
      "package p\n\nfunc f() {\n"
      "\tx = a + b / *p\n"
      "\ty = c < <-ch\n"
      "\tg(a + b / *p, c < <-ch, a*b / *p)\n"
      "\tz, w = a&^b, a & ^b\n"
      "\tv := a + +b - -c\n"
      "\tg(x.([]int)[1], f(a + b / *p), a*b / *p * c)\n"
      "\tw = a / *p * b * c * d * e * f * g * h * i * j\n"
      "}\n";
  EXPECT_EQ(Format("package p\n\nfunc f() {\n"
                   "\tx = a + b/ *p\n"
                   "\ty = c < <-ch\n"
                   "\tg(a+b/ *p, c < <-ch, a*b/ *p)\n"
                   "\tz, w = a &^ b, a & ^b\n"
                   "\tv := a + +b - -c\n"
                   "\tg(x.([]int)[1], f(a+b/ *p), a*b/ *p*c)\n"
                   "\tw = a/ *p*b*c*d*e*f*g*h*i*j\n"
                   "}\n"),
            want);
  EXPECT_EQ(Format(want), want);
}

// Selectors of names, which the writer takes as a whole when both names
// are short: names of every length around the cut, and names on a later
// line or after a comment, which the printer places.
TEST(OneLineWriterTest, Selectors) {
  const std::string want =
      "package p\n\nfunc f() {\n"
      "\tg(a.b, abcdefghijklmno.abcdefghijklmnop, abcdefghijklmnopq.r, s.abcdefghijklmnopq)\n"
      "\tx = a.b.c + d.e*f.g\n"
      "\ty := pkg.Name{a.b: c.d}\n"
      "\th(a.\n"
      "\t\tb, c)\n"
      "\tk(a. /* c */ b)\n"
      "\tpkg.Func(x)\n"
      "\treturn p.q\n"
      "}\n";
  EXPECT_EQ(Format(want), want);
  EXPECT_EQ(Format("package p\n\nfunc f() {\n\tm(a /* c */ .b)\n}\n"),
            "package p\n\nfunc f() {\n\tm(a. /* c */ b)\n}\n");
}

// The writer's first token at the start of a line takes the line breaks
// and indentation changes before it, blank lines kept: after a block
// opens, past eight tabs, after comments, at the end of an alignment and
// in a literal's list.
TEST(OneLineWriterTest, LineStarts) {
  const std::string want =
      "package p\n"
      "\n"
      "func f() {\n"
      "\tx := a + b\n"
      "\tif x > 0 {\n"
      "\t\tg(x, y)\n"
      "\n"
      "\t\th(x + 1)\n"
      "\t}\n"
      "\tfor {\n"
      "\t\tswitch {\n"
      "\t\tcase a:\n"
      "\t\t\tif b {\n"
      "\t\t\t\tfor {\n"
      "\t\t\t\t\tif c {\n"
      "\t\t\t\t\t\tif d {\n"
      "\t\t\t\t\t\t\tif e {\n"
      "\t\t\t\t\t\t\t\tif f {\n"
      "\t\t\t\t\t\t\t\t\tg(a, b)\n"
      "\t\t\t\t\t\t\t\t\th(a + b)\n"
      "\t\t\t\t\t\t\t\t}\n"
      "\t\t\t\t\t\t\t}\n"
      "\t\t\t\t\t\t}\n"
      "\t\t\t\t\t}\n"
      "\t\t\t\t}\n"
      "\t\t\t}\n"
      "\t\t}\n"
      "\t}\n"
      "\t// A comment before it.\n"
      "\tg(x, y) // and after it\n"
      "\t/* inline */ g(a + b)\n"
      "\tvar (\n"
      "\t\ta   = 1\n"
      "\t\tbcd = 2\n"
      "\t)\n"
      "\tg(a, bcd)\n"
      "\tm := map[string]int{\n"
      "\t\t\"a\": 1,\n"
      "\n"
      "\t\t\"bcd\": f(a + b),\n"
      "\t}\n"
      "}\n";
  EXPECT_EQ(Format(want), want);
}

// The writer checks only that the last token of what it writes ends on the
// line: tokens between the first and the last on later lines still leave
// the whole to the printer, which joins or breaks the lines as it does.
TEST(OneLineWriterTest, TokensOnLaterLines) {
  const std::string src =
      "package p\n"
      "\n"
      "func f() {\n"
      "\tx := a.\n"
      "\t\tb.c(d,\n"
      "\t\t\te)\n"
      "\ty := m[k][\n"
      "\t\tj]\n"
      "\tw := (\n"
      "\t\tx)\n"
      "\tu := x.(\n"
      "\t\tT)\n"
      "\tt := x[a:\n"
      "\t\tb]\n"
      "\tq := struct{ a int\n"
      "\t}{}\n"
      "\tn := -\n"
      "\t\tx\n"
      "\tk := <-\n"
      "\t\tc\n"
      "\ti := x.(interface{ M()\n"
      "\t})\n"
      "\th := f(a...,\n"
      "\t)\n"
      "\tg := T{a: 1, b:\n"
      "\t\t2}\n"
      "\tg(a, b /* c */, d)\n"
      "\tch <-\n"
      "\t\tv\n"
      "\treturn a, b +\n"
      "\t\tc\n"
      "}\n"
      "\n"
      "func g(a int, b int,\n"
      ") (c int,\n"
      "\td int) {\n"
      "}\n";
  const std::string want =
      "package p\n"
      "\n"
      "func f() {\n"
      "\tx := a.\n"
      "\t\tb.c(d,\n"
      "\t\te)\n"
      "\ty := m[k][j]\n"
      "\tw := (x)\n"
      "\tu := x.(T)\n"
      "\tt := x[a:b]\n"
      "\tq := struct {\n"
      "\t\ta int\n"
      "\t}{}\n"
      "\tn := -x\n"
      "\tk := <-c\n"
      "\ti := x.(interface {\n"
      "\t\tM()\n"
      "\t})\n"
      "\th := f(a...,\n"
      "\t)\n"
      "\tg := T{a: 1, b: 2}\n"
      "\tg(a, b /* c */, d)\n"
      "\tch <- v\n"
      "\treturn a, b +\n"
      "\t\tc\n"
      "}\n"
      "\n"
      "func g(a int, b int,\n"
      ") (c int,\n"
      "\td int) {\n"
      "}\n";
  EXPECT_EQ(Format(src), want);
  EXPECT_EQ(Format(want), want);
}

}  // namespace
}  // namespace gofront::printer
