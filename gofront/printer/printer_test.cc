// Printer rules, each shown by a small source and what gofmt makes of it
// (the expected texts are gofmt 1.19's output), plus the placement of
// nodes without positions and very deep nesting.
#include "gofront/printer/printer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gofront/parser/parser.h"
#include "gofront/printer/printer_impl.h"
#include "platform/stack/stack.h"
#include "testsupport/testsupport.h"

namespace gofront::printer {
namespace {

struct CanonicalCase {
  const char* name;
  const char* source;
};

struct TransformCase {
  const char* name;
  const char* input;
  const char* expected;
};

// Parses src (comments kept) and prints it.
std::string Print(const std::string& src) {
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  ast::File* f = parser::ParseFile(fset, "x.go", src, arena, parser::kParseComments, &errors);
  if (!errors.empty()) return "parse error: " + errors.String();
  std::string out;
  platform::stack::RunWithLargeStack([&] { out = PrintFile(fset, f); });
  return out;
}

void TestCanonical(const CanonicalCase& c) { EXPECT_EQ(Print(c.source), c.source) << c.name; }

void TestTransform(const TransformCase& c) { EXPECT_EQ(Print(c.input), c.expected) << c.name; }

// Sources that gofmt leaves as they are.
const CanonicalCase kCanonical[] = {
    {"one field struct stays one line",
     "package p\n"
     "\n"
     "var x struct{ a int }\n"},
    {"empty struct over lines",
     "package p\n"
     "\n"
     "type E struct {\n"
     "}\n"},
    {"params after multi-line type",
     "package p\n"
     "\n"
     "func f(a struct {\n"
     "\tx int\n"
     "}, b int) {\n"
     "}\n"},
    {"trailing comma before paren",
     "package p\n"
     "\n"
     "func h(a int,\n"
     "\tb int,\n"
     ") {\n"
     "}\n"},
    {"binary spacing by depth",
     "package p\n"
     "\n"
     "var (\n"
     "\ta = x*y + z\n"
     "\tb = f(x*y+z, w)\n"
     "\tc = x + y*z - w/v\n"
     "\td = (x + y) * z\n"
     "\te = x<<2 | y&3\n"
     ")\n"},
    {"unary after binary keeps apart",
     "package p\n"
     "\n"
     "var a = x - -y\n"
     "var b = x / *p\n"
     "var c = x & ^y\n"
     "var d = x &^ y\n"},
    {"slice expression blanks",
     "package p\n"
     "\n"
     "var a = s[i+1 : j]\n"
     "var b = s[i:j]\n"
     "var c = s[:n-1]\n"
     "var d = s[lo:hi:max]\n"},
    {"key value alignment breaks on size ratio",
     "package p\n"
     "\n"
     "var m = map[string]int{\n"
     "\t\"a\": 1,\n"
     "\t\"b\": 2,\n"
     "\t\"a very very very long key that is much longer than the others\": 3,\n"
     "\t\"c\": 4,\n"
     "}\n"},
    {"composite literal trailing comma",
     "package p\n"
     "\n"
     "var s = []int{1, 2,\n"
     "\t3}\n"},
    {"labels outdented",
     "package p\n"
     "\n"
     "func f() {\n"
     "L:\n"
     "\tfor {\n"
     "\t\tbreak L\n"
     "\t}\n"
     "}\n"},
    {"label before empty statement",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tgoto L\n"
     "L:\n"
     "}\n"},
    {"case clauses",
     "package p\n"
     "\n"
     "func f(x int) {\n"
     "\tswitch x {\n"
     "\tcase 1, 2:\n"
     "\t\tg()\n"
     "\n"
     "\tdefault:\n"
     "\t}\n"
     "}\n"},
    {"small func on one line",
     "package p\n"
     "\n"
     "func f() int { return 1 }\n"
     "\n"
     "func g() {\n"
     "\treturn\n"
     "}\n"},
    {"func literal on one line",
     "package p\n"
     "\n"
     "var f = func(x int) int { return x * 2 }\n"},
    {"comment on its own line in block",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tx := 1\n"
     "\t// comment\n"
     "\ty := 2\n"
     "\t_, _ = x, y\n"
     "}\n"},
    {"block comment stars",
     "package p\n"
     "\n"
     "/*\n"
     " * a\n"
     " * b\n"
     " */\n"
     "var x int\n"},
    {"if else chain",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tif x {\n"
     "\t} else if y {\n"
     "\t} else {\n"
     "\t}\n"
     "}\n"},
    {"parens kept around composite literal",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tif (T{} == x) {\n"
     "\t}\n"
     "}\n"},
    {"type parameters",
     "package p\n"
     "\n"
     "func Map[K comparable, V any](m map[K]V) []K { return nil }\n"
     "\n"
     "type List[T any] struct{ next *List[T] }\n"},
    {"type parameter trailing comma",
     "package p\n"
     "\n"
     "type S[P *int,] struct{}\n"},
    {"generic instantiation",
     "package p\n"
     "\n"
     "var x = Pair[int, string]{1, \"a\"}\n"},
    {"interface methods",
     "package p\n"
     "\n"
     "type I interface {\n"
     "\tM(x int) error\n"
     "\tfmt.Stringer\n"
     "\t~int | ~string\n"
     "}\n"},
    {"one method interface one line",
     "package p\n"
     "\n"
     "type I interface{ M() }\n"},
    {"channel types",
     "package p\n"
     "\n"
     "var (\n"
     "\ta chan int\n"
     "\tb <-chan int\n"
     "\tc chan<- int\n"
     "\td chan<- <-chan int\n"
     ")\n"},
    {"range and assignment",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tfor k, v := range m {\n"
     "\t\t_, _ = k, v\n"
     "\t}\n"
     "\tfor range m {\n"
     "\t}\n"
     "}\n"},
    {"multi-line call indents",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tg(a,\n"
     "\t\tb,\n"
     "\t\tc)\n"
     "}\n"},
    {"method chain over lines",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tx.\n"
     "\t\tA().\n"
     "\t\tB()\n"
     "}\n"},
    {"binary expression over lines",
     "package p\n"
     "\n"
     "var b = x &&\n"
     "\ty ||\n"
     "\tz\n"},
    {"line directive stays in column one",
     "package p\n"
     "\n"
     "func f() {\n"
     "//line foo.go:10\n"
     "\tx()\n"
     "}\n"},
    {"comment before closing brace",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tx()\n"
     "\t// done\n"
     "}\n"},
    {"comment after last declaration",
     "package p\n"
     "\n"
     "var x int\n"
     "\n"
     "// trailing\n"},
    {"comment before package",
     "// Package p does things.\n"
     "package p\n"},
    {"import groups kept",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\"\n"
     "\n"
     "\t\"os\"\n"
     ")\n"},
    {"empty declaration group",
     "package p\n"
     "\n"
     "var ()\n"},
    {"defer and go",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tdefer g()\n"
     "\tgo func() {}()\n"
     "}\n"},
    {"inc dec send",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tx++\n"
     "\ty--\n"
     "\tch <- 1\n"
     "\t<-ch\n"
     "}\n"},
    {"type switch",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tswitch x := y.(type) {\n"
     "\tcase int:\n"
     "\t}\n"
     "}\n"},
    {"conversion to func type",
     "package p\n"
     "\n"
     "var f = (func())(nil)\n"},
    {"ellipsis call",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tg(xs...)\n"
     "\tg(a,\n"
     "\t\txs...,\n"
     "\t)\n"
     "}\n"},
    {"array types",
     "package p\n"
     "\n"
     "var a [3]int\n"
     "var b = [...]int{1, 2}\n"
     "var c [][]string\n"},
    {"struct field comments",
     "package p\n"
     "\n"
     "type T struct {\n"
     "\t// A is a.\n"
     "\tA int // a\n"
     "\n"
     "\t// B is b.\n"
     "\tBB string // b\n"
     "}\n"},
    {"long function starts new section",
     "package p\n"
     "\n"
     "var x = 1 // c\n"
     "\n"
     "func f() {\n"
     "\tg()\n"
     "}\n"
     "\n"
     "var yyyy = 2 // d\n"},
    {"cgo import comment kept",
     "package p\n"
     "\n"
     "// #include <stdio.h>\n"
     "import \"C\"\n"},
    {"select cases",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tselect {\n"
     "\tcase x := <-ch:\n"
     "\t\t_ = x\n"
     "\tcase ch <- 1:\n"
     "\tdefault:\n"
     "\t}\n"
     "}\n"},
    {"if with init",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tif err := g(); err != nil {\n"
     "\t\treturn\n"
     "\t}\n"
     "}\n"},
    {"star and paren types",
     "package p\n"
     "\n"
     "var p *int\n"
     "var q = (*T)(nil)\n"
     "var r = *(*int)(ptr)\n"},
    {"build lines in place after a header",
     "// Copyright 2022 The Authors.\n"
     "\n"
     "//go:build linux && (386 || amd64)\n"
     "// +build linux\n"
     "// +build 386 amd64\n"
     "\n"
     "// Package p does things.\n"
     "package p\n"},
    {"go:build line alone",
     "//go:build ignore\n"
     "\n"
     "package main\n"
     "\n"
     "func main() {}\n"},
    {"build lines before aligned text",
     "//go:build linux\n"
     "// +build linux\n"
     "\n"
     "// Code generated. DO NOT EDIT.\n"
     "\n"
     "package p\n"
     "\n"
     "const (\n"
     "\tA  = 1 // one\n"
     "\tBB = 2\n"
     ")\n"},
    {"two go:build lines stay as they are",
     "//go:build linux\n"
     "//go:build darwin\n"
     "\n"
     "package p\n"},
};

// Sources and what gofmt makes of them.
const TransformCase kTransforms[] = {
    {"raw string ends alignment",
     "package p\n"
     "\n"
     "type T struct {\n"
     "\ta int `x\n"
     "y`\n"
     "\tbb string\n"
     "\tc int\n"
     "}\n",
     "package p\n"
     "\n"
     "type T struct {\n"
     "\ta int `x\n"
     "y`\n"
     "\tbb string\n"
     "\tc  int\n"
     "}\n"},
    {"raw string value then comment",
     "package p\n"
     "\n"
     "const (\n"
     "\ta = `x\n"
     "y` // c\n"
     "\tbbb = 2 // d\n"
     "\tc = 3 // e\n"
     ")\n",
     "package p\n"
     "\n"
     "const (\n"
     "\ta = `x\n"
     "y`  // c\n"
     "\tbbb = 2 // d\n"
     "\tc   = 3 // e\n"
     ")\n"},
    {"struct field alignment",
     "package p\n"
     "\n"
     "type T struct {\n"
     "\ta int\n"
     "\tbbbb string\n"
     "\tc, d float64 // comment\n"
     "}\n",
     "package p\n"
     "\n"
     "type T struct {\n"
     "\ta    int\n"
     "\tbbbb string\n"
     "\tc, d float64 // comment\n"
     "}\n"},
    {"struct tags align",
     "package p\n"
     "\n"
     "type U struct {\n"
     "\ta int `json:\"a\"`\n"
     "\tEmbed `json:\"e\"`\n"
     "\tbbbbbbbbb string `json:\"b\"`\n"
     "}\n",
     "package p\n"
     "\n"
     "type U struct {\n"
     "\ta         int `json:\"a\"`\n"
     "\tEmbed     `json:\"e\"`\n"
     "\tbbbbbbbbb string `json:\"b\"`\n"
     "}\n"},
    {"empty struct on one line",
     "package p\n"
     "\n"
     "type E struct {}\n",
     "package p\n"
     "\n"
     "type E struct{}\n"},
    {"broken parameter list indents",
     "package p\n"
     "\n"
     "func g(a,\n"
     "b int) {\n"
     "}\n",
     "package p\n"
     "\n"
     "func g(a,\n"
     "\tb int) {\n"
     "}\n"},
    {"go:build inside function moves up",
     "package p\n"
     "\n"
     "func g() {\n"
     "\t//go:build foo\n"
     "\tx := 1\n"
     "}\n",
     "\t//go:build foo\n"
     "\n"
     "package p\n"
     "\n"
     "func g() {\n"
     "\tx := 1\n"
     "}\n"},
    {"plus build gets go:build",
     "// +build linux darwin\n"
     "\n"
     "package p\n",
     "//go:build linux || darwin\n"
     "// +build linux darwin\n"
     "\n"
     "package p\n"},
    {"plus build after a tab and blanks",
     "//\t  +build linux\n"
     "\n"
     "package p\n",
     "//go:build linux\n"
     "// +build linux\n"
     "\n"
     "package p\n"},
    {"plus build lines follow go:build",
     "//go:build (linux && 386) || darwin\n"
     "// +build linux\n"
     "\n"
     "package p\n",
     "//go:build (linux && 386) || darwin\n"
     "// +build linux,386 darwin\n"
     "\n"
     "package p\n"},
    {"words after a go:build expression are dropped",
     "//go:build linux && 386 that can be found\n"
     "// +build linux\n"
     "\n"
     "package p\n",
     "//go:build linux && 386\n"
     "// +build linux,386\n"
     "\n"
     "package p\n"},
    {"build lines apart come together",
     "//go:build linux\n"
     "\n"
     "// +build linux\n"
     "\n"
     "package p\n",
     "//go:build linux\n"
     "// +build linux\n"
     "\n"
     "package p\n"},
    {"go:build with a tab",
     "//go:build\tlinux\n"
     "\n"
     "package p\n",
     "//go:build linux\n"
     "\n"
     "package p\n"},
    {"build lines in place before a doubled line end",
     "//go:build linux\n"
     "// +build linux\n"
     "\n"
     "package p\n"
     "\n",
     "//go:build linux\n"
     "// +build linux\n"
     "\n"
     "package p\n"},
    {"a go:build line that does not parse stays",
     "//go:build linux &&\n"
     "// +build linux\n"
     "\n"
     "package p\n",
     "//go:build linux &&\n"
     "// +build linux\n"
     "\n"
     "package p\n"},
    {"empty doc comment goes",
     "package p\n"
     "\n"
     "//\n"
     "func h() {}\n",
     "package p\n"
     "\n"
     "func h() {}\n"},
    {"doc comment rewritten",
     "package p\n"
     "\n"
     "//Doc.\n"
     "//  code\n"
     "func h() {}\n",
     "package p\n"
     "\n"
     "// Doc.\n"
     "//\n"
     "//\tcode\n"
     "func h() {}\n"},
    {"number prefixes lower case",
     "package p\n"
     "\n"
     "const (\n"
     "\ta = 0X1F\n"
     "\tb = 0B101\n"
     "\tc = 0O17\n"
     "\td = 1E5\n"
     "\te = 0x1P-2\n"
     "\tf = 0X1.8P3\n"
     "\tg = 0xABCDEF\n"
     ")\n",
     "package p\n"
     "\n"
     "const (\n"
     "\ta = 0x1F\n"
     "\tb = 0b101\n"
     "\tc = 0o17\n"
     "\td = 1e5\n"
     "\te = 0x1p-2\n"
     "\tf = 0x1.8p3\n"
     "\tg = 0xABCDEF\n"
     ")\n"},
    {"imaginary loses leading zeros",
     "package p\n"
     "\n"
     "const (\n"
     "\ta = 0123i\n"
     "\tb = 00i\n"
     "\tc = 0_1i\n"
     "\td = 01.5i\n"
     "\te = 0x10i\n"
     ")\n",
     "package p\n"
     "\n"
     "const (\n"
     "\ta = 123i\n"
     "\tb = 0i\n"
     "\tc = 1i\n"
     "\td = 01.5i\n"
     "\te = 0x10i\n"
     ")\n"},
    {"backquoted import path",
     "package p\n"
     "\n"
     "import `fmt`\n",
     "package p\n"
     "\n"
     "import \"fmt\"\n"},
    {"import paths requoted only when escaped, raw or not ASCII",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"\\x66mt\"\n"
     "\t\"caf\\u00e9\"\n"
     "\t`x/y`\n"
     "\t`caf\u00e9`\n"
     "\t\"a/b.c-d_e~f\"\n"
     ")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\"\n"
     "\t\"caf\u00e9\"\n"
     "\t\"x/y\"\n"
     "\t\"caf\u00e9\"\n"
     "\t\"a/b.c-d_e~f\"\n"
     ")\n"},
    {"key value alignment",
     "package p\n"
     "\n"
     "var m = map[string]int{\n"
     "\t\"a\": 1,\n"
     "\t\"bbbb\": 2,\n"
     "\t\"cc\": 3,\n"
     "}\n",
     "package p\n"
     "\n"
     "var m = map[string]int{\n"
     "\t\"a\":    1,\n"
     "\t\"bbbb\": 2,\n"
     "\t\"cc\":   3,\n"
     "}\n"},
    {"composite literal one line",
     "package p\n"
     "\n"
     "var s = []int{ 1,2 , 3 }\n",
     "package p\n"
     "\n"
     "var s = []int{1, 2, 3}\n"},
    {"select empty",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tselect {\n"
     "\t}\n"
     "}\n",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tselect {}\n"
     "}\n"},
    {"at most one blank line",
     "package p\n"
     "\n"
     "\n"
     "\n"
     "var a = 1\n"
     "\n"
     "\n"
     "\n"
     "var b = 2\n",
     "package p\n"
     "\n"
     "var a = 1\n"
     "\n"
     "var b = 2\n"},
    {"blank line between decl kinds",
     "package p\n"
     "var a = 1\n"
     "func f() {}\n"
     "type T int\n",
     "package p\n"
     "\n"
     "var a = 1\n"
     "\n"
     "func f() {}\n"
     "\n"
     "type T int\n"},
    {"grouped specs one blank line",
     "package p\n"
     "\n"
     "var (\n"
     "\ta = 1\n"
     "\n"
     "\n"
     "\tb = 2\n"
     "\tc = 3\n"
     ")\n",
     "package p\n"
     "\n"
     "var (\n"
     "\ta = 1\n"
     "\n"
     "\tb = 2\n"
     "\tc = 3\n"
     ")\n"},
    {"grouped const keeps type column",
     "package p\n"
     "\n"
     "const (\n"
     "\ta int = 1\n"
     "\tbb = 2\n"
     "\tc\n"
     ")\n",
     "package p\n"
     "\n"
     "const (\n"
     "\ta  int = 1\n"
     "\tbb     = 2\n"
     "\tc\n"
     ")\n"},
    {"type column kept run by run",
     "package p\n"
     "\n"
     "const (\n"
     "\ta = 1\n"
     "\tbb = 2\n"
     "\tc\n"
     "\td int = 3\n"
     "\tee = 4\n"
     "\tf\n"
     "\tg = 5\n"
     ")\n",
     "package p\n"
     "\n"
     "const (\n"
     "\ta  = 1\n"
     "\tbb = 2\n"
     "\tc\n"
     "\td  int = 3\n"
     "\tee     = 4\n"
     "\tf\n"
     "\tg = 5\n"
     ")\n"},
    {"trailing comments align",
     "package p\n"
     "\n"
     "var (\n"
     "\ta = 1 // one\n"
     "\tbbbb = 22 // two\n"
     ")\n",
     "package p\n"
     "\n"
     "var (\n"
     "\ta    = 1  // one\n"
     "\tbbbb = 22 // two\n"
     ")\n"},
    {"block comment reindented",
     "package p\n"
     "\n"
     "func f() {\n"
     "/*\n"
     "  line one\n"
     "  line two\n"
     "*/\n"
     "}\n",
     "package p\n"
     "\n"
     "func f() {\n"
     "\t/*\n"
     "\t   line one\n"
     "\t   line two\n"
     "\t*/\n"
     "}\n"},
    {"inline block comment",
     "package p\n"
     "\n"
     "var x = f(/* a */ 1, 2 /* b */)\n",
     "package p\n"
     "\n"
     "var x = f( /* a */ 1, 2 /* b */)\n"},
    {"comma before a comment after an element over several lines",
     "package p\n"
     "\n"
     "var a = f(T{\n"
     "} /* c */, 1)\n"
     "var b = f(1, `a\n"
     "b` /* c */, 2)\n"
     "var c = f(g(1,\n"
     "\t2) /* c */, 3)\n"
     "var d = f(x /* c */, 1)\n",
     "package p\n"
     "\n"
     "var a = f(T{}, /* c */ 1)\n"
     "var b = f(1, `a\n"
     "b`, /* c */ 2)\n"
     "var c = f(g(1,\n"
     "\t2), /* c */ 3)\n"
     "var d = f(x /* c */, 1)\n"},
    {"parens stripped in if",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tif (x) {\n"
     "\t}\n"
     "\tfor (i < n) {\n"
     "\t}\n"
     "}\n",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tif x {\n"
     "\t}\n"
     "\tfor i < n {\n"
     "\t}\n"
     "}\n"},
    {"results",
     "package p\n"
     "\n"
     "func f() (int, error)\n"
     "func g() (n int, err error)\n"
     "func h() (int)\n",
     "package p\n"
     "\n"
     "func f() (int, error)\n"
     "func g() (n int, err error)\n"
     "func h() int\n"},
    {"return list indent",
     "package p\n"
     "\n"
     "func f() (int, int) {\n"
     "\treturn g(\n"
     "\t\t1), h(\n"
     "\t\t2)\n"
     "}\n",
     "package p\n"
     "\n"
     "func f() (int, int) {\n"
     "\treturn g(\n"
     "\t\t\t1), h(\n"
     "\t\t\t2)\n"
     "}\n"},
    {"single import in parens",
     "package p\n"
     "\n"
     "import (\"fmt\")\n",
     "package p\n"
     "\n"
     "import (\n"
     "\t\"fmt\"\n"
     ")\n"},
    {"alias",
     "package p\n"
     "\n"
     "type A = B\n"
     "\n"
     "type (\n"
     "\tC = D\n"
     "\tEE int\n"
     ")\n",
     "package p\n"
     "\n"
     "type A = B\n"
     "\n"
     "type (\n"
     "\tC  = D\n"
     "\tEE int\n"
     ")\n"},
    {"empty statements vanish",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tx();;\n"
     "\ty()\n"
     "}\n",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tx()\n"
     "\ty()\n"
     "}\n"},
    {"for clauses",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tfor i := 0; i < n; i++ {\n"
     "\t}\n"
     "\tfor ; ; {\n"
     "\t}\n"
     "\tfor i < n {\n"
     "\t}\n"
     "}\n",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tfor i := 0; i < n; i++ {\n"
     "\t}\n"
     "\tfor {\n"
     "\t}\n"
     "\tfor i < n {\n"
     "\t}\n"
     "}\n"},
    {"method receiver",
     "package p\n"
     "\n"
     "func (t *T) M() {}\n"
     "func (T) N() {}\n",
     "package p\n"
     "\n"
     "func (t *T) M() {}\n"
     "func (T) N()    {}\n"},
};

// Expressions, simple statements and function signatures whose tokens lie
// on one line are written straight from the tree; these are the cases
// where that must come out as the token-by-token printer has it: comments
// among the tokens, tokens that would run into each other, spacing by
// depth, the first expression of a statement, the lines that fields and
// specs record, normalised numbers (whose length changes) and text that
// the tabwriter must not touch; list elements written ahead while their
// sizes are measured (comments among their tokens, control bytes in
// literals, which measure as one byte each, sizes that break the
// alignment); and expressions over several lines, which the printer lays
// out itself.
const CanonicalCase kOneLineCanonical[] = {
    {"comment inside a one-line call",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tx := g(a /* c */, b)\n"
     "\ty := g(a, b) // c\n"
     "}\n"},
    {"comment before a closing parenthesis",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tx := g(a, b /* c */)\n"
     "\ty := a[i /* c */]\n"
     "}\n"},
    {"tokens that would run together",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tx := - -y\n"
     "\tx = a - -b\n"
     "\tx = a + +b\n"
     "\tx = *p / *q\n"
     "\tx = a & ^b\n"
     "\tx = a &^ b\n"
     "\tx = a < -b\n"
     "\tx = a < <-c\n"
     "\tx = !!b\n"
     "\tx = ^-a\n"
     "}\n"},
    {"spacing by depth",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tg(a+b, c*d+e)\n"
     "\tx := a*b + c\n"
     "\tx = (a + b) * c\n"
     "\tx = a[i+1 : j*2]\n"
     "\tx = a[i+1:]\n"
     "}\n"},
    {"statements that start with an expression",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tfmt.Println(\"a\", 1)\n"
     "\t// c\n"
     "\ta.b.c(d)(e)\n"
     "\n"
     "\t*p = 1\n"
     "\t<-ch\n"
     "\t(f)(x)\n"
     "\tx.(T).m()\n"
     "}\n"},
    {"literals and types on one line",
     "package p\n"
     "\n"
     "var x = T{a: 1, b: []int{1, 2}}\n"
     "var y = struct{ a int }{1}\n"
     "var z = map[string]struct{}{}\n"
     "var f func(int) (string, error)\n"
     "var g func(a, b int, c ...string) error\n"
     "var c <-chan int\n"
     "var d chan<- int\n"
     "var e chan (<-chan int)\n"
     "var i interface{ M() }\n"
     "var j = [...]int{1, 2}\n"
     "var k = [2][]*T{}\n"},
    {"fields and specs that record lines",
     "package p\n"
     "\n"
     "type T struct {\n"
     "\ta map[string]int\n"
     "\tb func(x int) error\n"
     "\tc []struct{ x int }\n"
     "}\n"
     "\n"
     "var (\n"
     "\ta  = f(1)\n"
     "\tbb = g(2, 3)\n"
     ")\n"},
    {"expressions over lines",
     "package p\n"
     "\n"
     "var x = f(a,\n"
     "\tb)\n"
     "var y = a +\n"
     "\tb*c\n"
     "var z = T{\n"
     "\ta, b}\n"
     "var w = g(func() { x++ }, h(1))\n"
     "var v = a.\n"
     "\tb(c)\n"},
    {"conditions and headers",
     "package p\n"
     "\n"
     "func f() {\n"
     "\tif err := g(x); err != nil && !ok {\n"
     "\t}\n"
     "\tfor i := range a[1:] {\n"
     "\t}\n"
     "\tswitch x := y.(type) {\n"
     "\t}\n"
     "\tgo h(a)(b)\n"
     "\tdefer h(a...)\n"
     "}\n"},
    {"simple statements on one line",
     "package p\n"
     "\n"
     "func f() {\n"
     "L:\n"
     "\tfor {\n"
     "\t\tch <- a + b\n"
     "\t\ta[i+1]++\n"
     "\t\tx, y = a+1, b*2\n"
     "\t\tx += f(a) // c\n"
     "\t\tgo func() {}()\n"
     "\t\tdefer g(h(x))\n"
     "\t\tbreak L\n"
     "\t\tcontinue L\n"
     "\t}\n"
     "\tif x {\n"
     "\t\tgoto L\n"
     "\t}\n"
     "\treturn a + b, c /* c */\n"
     "}\n"},
    {"function signatures",
     "package p\n"
     "\n"
     "func (r *T) M(a, b int, c ...string) (n int, err error) { return }\n"
     "\n"
     "func f(a int /* c */, b int) {}\n"
     "\n"
     "func g[T any](x T) T { return x }\n"
     "\n"
     "func h(\n"
     "\ta int,\n"
     ") {\n"
     "}\n"
     "\n"
     "func k() (int, error)\n"
     "\n"
     "func (T) l(func(int) bool, map[string][]int) <-chan struct{} {\n"
     "\treturn nil\n"
     "}\n"
     "\n"
     "type I interface {\n"
     "\tM(a, b int) (string, error)\n"
     "\tN(func() /* c */)\n"
     "}\n"
     "\n"
     "var v = func(a int) (string, error) {\n"
     "\treturn \"\", nil\n"
     "}\n"},
};

const TransformCase kOneLineTransform[] = {
    {"control bytes in literals measure as one byte each",
     "package p\n"
     "\n"
     "var f = func() string { return `a\tb` }\n"
     "var g = func() string { return \"a\x01""b\" }\n"
     "\n"
     "type T struct{ a [len(`a\tb`)]int }\n"
     "\n"
     "var m = map[string]int{\n"
     "\t\"a\":    1,\n"
     "\t`b\tc`: 2,\n"
     "\t\"dddddddddddddddddddddddddddddddddddddddddddddddddddd\": 3,\n"
     "}\n",
     "package p\n"
     "\n"
     "var f = func() string { return `a\tb` }\n"
     "var g = func() string { return \"a\x01""b\" }\n"
     "\n"
     "type T struct{ a [len(`a\tb`)]int }\n"
     "\n"
     "var m = map[string]int{\n"
     "\t\"a\":   1,\n"
     "\t`b\tc`: 2,\n"
     "\t\"dddddddddddddddddddddddddddddddddddddddddddddddddddd\": 3,\n"
     "}\n"},
    {"list elements written ahead while measured",
     "package p\n"
     "\n"
     "var x = []T{\n"
     "\t{a, b}, // c1\n"
     "\t{aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb}, // c2\n"
     "\t{a, b}, // c3\n"
     "\t{a /* in */, b}, // c4\n"
     "\t{`x\x1b""y`, b}, // c5\n"
     "\tf(a+b, c), // c6\n"
     "\t-x, // c7\n"
     "\t{\n"
     "\t\ta,\n"
     "\t}, // c8\n"
     "}\n",
     "package p\n"
     "\n"
     "var x = []T{\n"
     "\t{a, b}, // c1\n"
     "\t{aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb}, // c2\n"
     "\t{a, b},          // c3\n"
     "\t{a /* in */, b}, // c4\n"
     "\t{`x\x1b""y`, b},      // c5\n"
     "\tf(a+b, c),       // c6\n"
     "\t-x,              // c7\n"
     "\t{\n"
     "\t\ta,\n"
     "\t}, // c8\n"
     "}\n"},
    {"parentheses and spacing that change",
     "package p\n"
     "\n"
     "var x = a<(<-c) + f(a)(b+c)[d*e]\n",
     "package p\n"
     "\n"
     "var x = a < (<-c)+f(a)(b + c)[d*e]\n"},
    {"blank lines before a statement",
     "package p\n"
     "\n"
     "func f() {\n"
     "\n"
     "\n"
     "\tfmt.Println(\"a\", 1)\n"
     "}\n",
     "package p\n"
     "\n"
     "func f() {\n"
     "\n"
     "\tfmt.Println(\"a\", 1)\n"
     "}\n"},
    {"numbers in normal form",
     "package p\n"
     "\n"
     "var x = 0X1P-2 + 0B101 + 0O17 + 0123i + 0x_1E // c\n"
     "var y = f(0XAB, 1E3, 0123i, 00i)\n",
     "package p\n"
     "\n"
     "var x = 0x1p-2 + 0b101 + 0o17 + 123i + 0x_1E // c\n"
     "var y = f(0xAB, 1e3, 123i, 0i)\n"},
    {"text the tabwriter must not touch",
     "package p\n"
     "\n"
     "var x = f(`a\tb`, \"c\")\n"
     "var y = f(`a\vb`,   1)\n",
     "package p\n"
     "\n"
     "var x = f(`a\tb`, \"c\")\n"
     "var y = f(`a\vb`, 1)\n"},
};

TEST(PrinterTest, Canonical) {
  for (const CanonicalCase& c : kCanonical) TestCanonical(c);
}

TEST(PrinterTest, Transform) {
  for (const TransformCase& c : kTransforms) TestTransform(c);
}

// Single nodes and lists print without the file around them.
TEST(PrinterTest, OneLineExpressions) {
  for (const auto& c : kOneLineCanonical) TestCanonical(c);
  for (const auto& c : kOneLineTransform) TestTransform(c);
}

// A fixed sequence of pseudo-random numbers, for texts made up by tests.
struct TestRandom {
  uint64_t seed = 1;
  uint32_t operator()() {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(seed >> 33);
  }
};

// Render gives the same for text with the test switch off and on.
void ExpectRenderSameWith(std::atomic<bool>& test_switch, const std::string& text) {
  const std::string with = Render(text);
  test_switch = true;
  const std::string without = Render(text);
  test_switch = false;
  ASSERT_EQ(with, without) << testing::PrintToString(text);
}

// Render copies plain text with AVX2 where the processor has it, else
// with SSE2: both ways must give the same on texts of every kind of byte
// the printer writes.
TEST(RenderTest, SameWithoutAvx2) {
  static constexpr char kBytes[] = {'a', 'b', ' ', ' ', '\t', '\t', '\n', '\n', '\f', '\v', '\xff', '/'};
  TestRandom next;
  for (int i = 0; i < 3000; ++i) {
    // Dense texts and texts with long plain runs, which are copied a
    // block at a time.
    const uint32_t sparse = i % 2 == 0 ? 1 : 60;
    std::string text(next() % 1500, 'a');
    for (char& c : text) {
      if (next() % sparse == 0) c = kBytes[next() % sizeof kBytes];
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRenderSameWith(render_without_avx2, text));
  }
}

// Render lays out stretches without escapes and with ASCII cells itself:
// just as the tabwriter does, on texts of the pieces the printer writes
// (wide cells that need more than one tab, text outside ASCII, escapes in
// some of them).
TEST(RenderTest, SameWithoutSimpleAlign) {
  static constexpr const char* kPieces[] = {"a", "bb", "cccccccccc", " ", "\t", "\t", "\t", "\t\t",
                                            "\n", "\n", "\n\t", "\f", "\v", "\v", "\xc3\xa9", "\xff"};
  TestRandom next;
  for (int i = 0; i < 3000; ++i) {
    const size_t pieces = std::size(kPieces) - (i % 3 == 0 ? 0 : 1);  // escapes in a third
    std::string text;
    for (uint32_t k = next() % 300; k > 0; --k) text += kPieces[next() % pieces];
    ASSERT_NO_FATAL_FAILURE(ExpectRenderSameWith(render_without_simple_align, text));
  }
}

// A stretch larger than any before it grows the aligner's room while it is
// laid out: one of many lines and cells, with a wide cell near its end.
TEST(RenderTest, LongStretchSameWithoutSimpleAlign) {
  TestRandom next;
  std::string text = "x\n";
  for (int line = 0; line < 20000; ++line) {
    text.append(1 + next() % 3, '\t');
    text.append(1 + next() % 12, 'a');
    text += next() % 4 == 0 ? "\v" : "\t";
    text.append(next() % 6, 'b');
    text += "\t// c\n";
    if (line == 19990) text += "\t" + std::string(40, 'w') + "\tz\n";
  }
  text += "}\n";
  ASSERT_NO_FATAL_FAILURE(ExpectRenderSameWith(render_without_simple_align, text));
}

TEST(PrinterTest, NodesAndLists) {
  std::string src =
      "package p\n\nvar a  =  1 // one\n\nfunc f() {\n\tx :=  1\n\t// two\n\tif x>0 { g() }\n}\n";
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  ast::File* f = parser::ParseFile(fset, "x.go", src, arena, parser::kParseComments, &errors);
  ASSERT_TRUE(errors.empty()) << errors.String();

  std::string out;
  PrintNode(fset, f->decls[0], &out);
  EXPECT_EQ(out, "var a = 1 // one\n");

  auto* fn = ast::As<ast::FuncDecl>(f->decls[1]);
  std::vector<ast::Stmt*> stmts(fn->body->list.begin(), fn->body->list.end());
  std::vector<ast::CommentGroup*> comments(f->comments.begin(), f->comments.end());
  out.clear();
  PrintStmts(fset, stmts, comments, &out);
  EXPECT_EQ(out, "x := 1\n// two\nif x > 0 {\n\tg()\n}");

  std::vector<ast::Decl*> decls(f->decls.begin(), f->decls.end());
  out.clear();
  Options indented;
  indented.indent = 1;
  PrintDecls(fset, decls, comments, &out, indented);
  EXPECT_EQ(out,
            "\tvar a = 1 // one\n\n\tfunc f() {\n\t\tx := 1\n\t\t// two\n\t\tif x > 0 {\n\t\t\tg()\n\t\t}\n\t}");
}

// A tree that a program builds: declarations without positions follow the
// one before them, a struct without fields and braces opens a line.
TEST(PrinterTest, NodesWithoutPositions) {
  std::string src = "package services\n\nimport \"fmt\"\n\n// F does it.\nfunc F() { fmt.Println() }\n";
  token::FileSet fset;
  ast::Arena a;
  scanner::ErrorList errors;
  ast::File* f = parser::ParseFile(fset, "x.go", src, a, parser::kParseComments, &errors);
  ASSERT_TRUE(errors.empty()) << errors.String();
  auto* st = a.New<ast::StructType>();
  st->fields = a.New<ast::FieldList>();
  auto* id = a.New<ast::Ident>();
  id->name = "XService";
  auto* spec = a.New<ast::TypeSpec>();
  spec->name = id;
  spec->type = st;
  auto* d = a.New<ast::GenDecl>();
  d->tok = token::Tok::TYPE;
  d->specs.push_back(a, spec);
  f->decls.insert(a, 1, d);
  std::string out;
  platform::stack::RunWithLargeStack([&] { out = PrintFile(fset, f); });
  EXPECT_EQ(out,
            "package services\n\nimport \"fmt\"\n\ntype XService struct {\n}\n\n// F does it.\n"
            "func F() { fmt.Println() }\n");
}

// Sizes of list elements found without a measuring printer agree with
// the measuring printer: on elements made to be awkward, and on every file
// of the Go tree.
class QuickSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quick_size_check.quick = 0;
    quick_size_check.mismatches = 0;
    quick_size_check.on = true;
  }
  void TearDown() override { quick_size_check.on = false; }
  static bool Print(const std::string& name, const std::string& src) {
    token::FileSet fset;
    ast::Arena arena;
    scanner::ErrorList errors;
    ast::File* f = parser::ParseFile(fset, name, src, arena, parser::kParseComments, &errors);
    if (!errors.empty() || !f) return false;
    PrintFile(fset, f);
    return true;
  }
};

TEST_F(QuickSizeTest, AwkwardElements) {
  const std::string src =
      "package p\n\nvar _ = []any{\n"
      "\tf(1 ...), f(a, b...), f(x...), f('a' ...),\n"
      "\t- -x, -(-x), & ^x, & &x, !!b, <-c, <- <-c, ^-x, *p, **p, &T{},\n"
      "\t((x)), (x), (*T)(p), (-x).m, (1).m, 1.5, 0X1P4, 0B1, 0o7, 07, 1E3i, 'a', \"s\", `raw`,\n"
      "\t`two\nlines`, `tab\there`, \"esc\\ttab\",\n"
      "\tm[k], m[k].f, a.b.c, p.f(x)[i], T[int]{}, G[int, string](x),\n"
      "\t[]int{1, 2}, [...]int{}, [2]T{}, [N]T{a: 1}, map[string]int{\"a\": 1}, map[K][]V{},\n"
      "\tT{a, b}, T{\n\t\ta}, T{a,\n\t\tb}, f(a,\n\t\tb), k: v, a.b: c.d,\n"
      "\tf(a + b), T{a * b}, T{x: y + z}, func() {}, struct{}{}, chan int(nil), x.(T),\n"
      "\tx[1:2], f(func() int { return 1 }()), (func())(f), interface{}(nil),\n"
      "\tveryLongName0123456789.veryLongName0123456789(veryLongName0123456789, veryLongName0123456789),\n"
      "}\n";
  ASSERT_TRUE(Print("x.go", src));
  EXPECT_GT(quick_size_check.quick.load(), 20);
  EXPECT_EQ(quick_size_check.mismatches.load(), 0);
}

TEST_F(QuickSizeTest, OverTheGoTree) {
  const std::string& root = testsupport::GoRoot();
  if (root.empty()) GTEST_SKIP() << "no Go toolchain";
  for (const char* dir : {"/src", "/test"}) {
    std::vector<std::string> files = testsupport::GoFiles(root + dir);
    testsupport::ParallelFor(files.size(), [&](size_t i) {
      std::string src = testsupport::ReadFile(files[i]);
      platform::stack::RunWithLargeStack([&] { Print(files[i], src); });
    });
  }
  EXPECT_GT(quick_size_check.quick.load(), 100000);
  EXPECT_EQ(quick_size_check.mismatches.load(), 0);
}

}  // namespace
}  // namespace gofront::printer
