/*
 * Checks the doc comment rewrite in two ways: against tables of fixed groups with their expected
 * texts, and against a Go toolchain where one is found. The table tests share one shape, a group's
 * input texts beside the texts that should be written, and Written turns Reformat's "leave it"
 * answer into comparable output. With a toolchain, generated groups go through gofmt in a single
 * source and its output is cut apart again at the declarations. A small Go program embedded here
 * as a string then walks the Go source tree and prints length-prefixed records, which are read
 * back and compared with Reformat's answers. Both toolchain tests skip themselves when GoRoot is
 * empty.
 */
#include "gofront/doccomment/doccomment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/testsupport.h"

namespace gofront::doccomment {
namespace {

// One group and its expected output. Tables mix groups that change with groups that stay, so want
// equals in for a group that is already canonical.
struct Case {
  const char* name;
  // The views point at string literals, which live as long as the program, so the tables own no
  // input text.
  std::vector<std::string_view> in;
  std::vector<std::string> want;  // what gofmt 1.19 writes for the group
};

// Input alone is enough for groups that Reformat must decline: only its return value is checked.
struct Group {
  const char* name;
  std::vector<std::string_view> in;
};

// Strips spaces and tabs only, so "// b\t" becomes "// b" while a trailing no-break space stays.
// Removing that one is left to the rewrite, which the "trailing no-break space" case relies on.
std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Written finds what the printer ends up writing: the rewrite, or the
// group as it was, less trailing blanks, which the printer always drops.
std::vector<std::string> Written(const std::vector<std::string_view>& in) {
  std::vector<std::string> out;
  // The return value decides, not whether out is empty: true with an empty out means the group is
  // removed, and falling through would bring its comments back.
  if (Reformat(in, &out)) return out;
  // Nothing is promised about out after a false return, so it is emptied before the original
  // comments are copied in.
  out.clear();
  // Trims the end of each comment, not the end of each line inside it. That is enough for the //
  // groups passed here, where a comment is one line.
  for (std::string_view c : in) out.push_back(TrimBlanks(c));
  return out;
}

// Expected outputs were captured from gofmt 1.19, each group written at
// column 1 right before "var x = 1".
const Case kLineCases[] = {
    {"paragraph kept",
     {"// Package p does things.", "// It does them well."},
     {"// Package p does things.", "// It does them well."}},
    {"space added after slashes",
     {"//foo", "//bar"},
     {"// foo", "// bar"}},
    {"shared indentation removed",
     {"//  foo", "//  bar"},
     {"// foo", "// bar"}},
    {"trailing blanks dropped",
     {"// a  ", "// b\t"},
     {"// a", "// b"}},
    {"blank lines collapse and trim",
     {"//", "// a", "//", "//", "// b", "//"},
     {"// a", "//", "// b"}},
    {"empty group vanishes",
     {"//", "//"},
     {}},
    {"code gets one tab and blank lines",
     {"// Text", "//   code  ", "//     more", "// after"},
     {"// Text", "//", "//\tcode", "//\t  more", "//", "// after"}},
    {"code keeps inner blank lines",
     {"// Text", "//\ta", "//", "//", "//\tb"},
     {"// Text", "//", "//\ta", "//", "//", "//\tb"}},
    {"tab-indented line after text is code",
     {"// a", "//\tb"},
     {"// a", "//", "//\tb"}},
    {"brace after code joins it",
     {"// Use:", "//   func f() {", "//     x", "// }", "// more"},
     {"// Use:", "//", "//\t  func f() {", "//\t    x", "//\t}", "//", "// more"}},
    {"line ending in brace opens code",
     {"// Text", "// if x {", "//   y", "// }"},
     {"// Text", "//", "//\tif x {", "//\t  y", "//\t}"}},
    {"heading",
     {"// Intro", "//", "// # Heading", "//", "// Text"},
     {"// Intro", "//", "// # Heading", "//", "// Text"}},
    {"heading text trimmed",
     {"// Intro", "//", "// #  Two  Spaces", "//", "// Text"},
     {"// Intro", "//", "// # Two  Spaces", "//", "// Text"}},
    {"hash line inside paragraph",
     {"// Intro", "// # Not heading", "// Text"},
     {"// Intro", "// # Not heading", "// Text"}},
    {"implicit heading",
     {"// Intro", "//", "// Old Heading", "//", "// Text"},
     {"// Intro", "//", "// # Old Heading", "//", "// Text"}},
    {"implicit heading needs text before",
     {"// Old Heading", "//", "// Text"},
     {"// Old Heading", "//", "// Text"}},
    {"implicit heading not before code",
     {"// Intro", "//", "// Old Heading", "//", "//   code"},
     {"// Intro", "//", "// Old Heading", "//", "//\tcode"}},
    {"implicit heading punctuation",
     {"// Intro", "//", "// Old Heading: no", "//", "// Old's v1.2 Heading", "//", "// Text"},
     {"// Intro", "//", "// Old Heading: no", "//", "// # Old's v1.2 Heading", "//", "// Text"}},
    {"bullet list",
     {"// Text", "//  * a", "//    continued", "//  + b", "//  • c", "// After"},
     {"// Text", "//   - a", "//     continued", "//   - b", "//   - c", "//", "// After"}},
    {"numbered list",
     {"// Text", "//  1) a", "//  2. b", "//  10) c", "// After"},
     {"// Text", "//  1. a", "//  2. b", "//  10. c", "//", "// After"}},
    {"loose list",
     {"// Text", "//  - a", "//", "//  - b"},
     {"// Text", "//", "//   - a", "//", "//   - b"}},
    {"item with two paragraphs",
     {"// Text", "//  - a", "//", "//    more", "//  - b"},
     {"// Text", "//", "//   - a", "//", "//     more", "//", "//   - b"}},
    {"blank before list kept",
     {"// Text", "//", "//  - a", "//  - b", "// After"},
     {"// Text", "//", "//   - a", "//   - b", "//", "// After"}},
    {"marker kind fixed by first item",
     {"// Text", "//  1. a", "//  - b", "//  2. c"},
     {"// Text", "//  1. a", "//     - b", "//  2. c"}},
    {"marker needs text",
     {"// Text", "//  - ", "//  -x"},
     {"// Text", "//", "//\t-", "//\t-x"}},
    {"unindented list with indented text",
     {"// It does two things:", "// 1) First thing.", "// 2) Second thing, which", "//    goes on."},
     {"// It does two things:", "//  1. First thing.", "//  2. Second thing, which", "//     goes on."}},
    {"unindented list without indented text",
     {"// Text", "// - a", "// - b"},
     {"// Text", "// - a", "// - b"}},
    {"unindented list stops at blank",
     {"// - a", "//   b", "//", "// - c"},
     {"//   - a", "//     b", "//", "// - c"}},
    {"link definitions moved last",
     {"// See [x].", "// [y]: http://y.com", "//", "// [x]: http://x.com", "// [y]: http://y.com", "//", "// More."},
     {"// See [x].", "// [y]: http://y.com", "//", "// More.", "//", "// [x]: http://x.com", "// [y]: http://y.com"}},
    {"used definitions first",
     {"// See [y].", "//", "// [x]: http://x.com", "// [y]: https://y.com/a"},
     {"// See [y].", "//", "// [y]: https://y.com/a", "//", "// [x]: http://x.com"}},
    {"definition needs scheme",
     {"// Text", "//", "// [a]: mailto:x", "// [b]: ftp://x"},
     {"// Text", "//", "// [a]: mailto:x", "// [b]: ftp://x"}},
    {"only definitions",
     {"// [a]: http://x"},
     {"//", "// [a]: http://x"}},
    {"definition in list item",
     {"// Text", "//  - a", "//", "//    [x]: http://x"},
     {"// Text", "//", "//   - a", "//", "// [x]: http://x"}},
    {"quotes",
     {"// a ``b'' c"},
     {"// a “b” c"}},
    {"url ends before comma and bracket",
     {"// http://q,]''. and http://q/a''b"},
     {"// http://q,]”. and http://q/a''b"}},
    {"empty item left by definition",
     {"// Text", "//  - [x]: http://x", "//  - b"},
     {"// Text", "//", "//   -", "//   - b", "//", "// [x]: http://x"}},
    {"unindented items go on",
     {"// - a", "//   b", "// - c", "// d"},
     {"//   - a", "//     b", "//   - c", "//", "// d"}},
    {"quotes kept in url",
     {"// http://x.com/a''b and ``c''"},
     {"// http://x.com/a''b and “c”"}},
    {"quotes kept in doc link text",
     {"// A [math] ````` b", "// A [nolink] ````` b"},
     {"// A [math] ````` b", "// A [nolink] ```“ b"}},
    {"triple backticks",
     {"// a ``` b ```` c", "// a ````` b"},
     {"// a ``` b ```` c", "// a ```“ b"}},
    {"directive moved to end",
     {"//go:generate stringer", "// Doc.", "//lint:ignore X y"},
     {"// Doc.", "//", "//go:generate stringer", "//lint:ignore X y"}},
    {"directive kinds",
     {"// Doc.", "//line x.go:1", "//export F", "//extern f", "//a1:b2", "//a:B", "//line", "//Go:x"},
     {"// Doc.", "// a:B", "// line", "// Go:x", "//", "//line x.go:1", "//export F", "//extern f", "//a1:b2"}},
    {"directive after empty text",
     {"//go:noinline", "//"},
     {"//", "//go:noinline"}},
    {"only directives",
     {"//go:noinline", "//go:nosplit"},
     {"//go:noinline", "//go:nosplit"}},
    {"blank line kept before directive",
     {"// Doc.", "//", "//go:noinline"},
     {"// Doc.", "//", "//go:noinline"}},
};
const Case kBlockCases[] = {
    {"block comment",
     {"/* foo\n   code */"},
     {"/*\nfoo\n\n\tcode\n*/"}},
    {"block first line indented code",
     {"/* foo\nbar\n*/"},
     {"/*\n\tfoo\n\nbar\n*/"}},
    {"block shared indentation",
     {"/*\n foo\n bar\n */"},
     {"/*\nfoo\nbar\n*/"}},
    {"block with unstarred line",
     {"/*\n * foo\n bar\n */"},
     {"/*\n* foo\nbar\n*/"}},
    {"block list",
     {"/*\nfoo\n * bar\n*/"},
     {"/*\nfoo\n  - bar\n*/"}},
    {"block blank line after text",
     {"/* x\n\n*/"},
     {"/*\nx\n*/"}},
};
const Group kLeftAlone[] = {
    {"block one line", {"/* x */"}},
    {"block text on first line only", {"/* x\n*/"}},
    {"starred block", {"/*\n * foo\n *   code\n */"}},
    {"starred block closing on last line", {"/* foo\n *   code */"}},
    {"mixed group", {"/* one */", "// two", "//   code"}},
    {"two block comments", {"/* a */", "/* b\n   code */"}},
    {"canonical", {"// Doc.", "//", "//\tcode"}},
};

// Groups at the edges of what Reformat recognises as canonical without
// parsing them: shapes it keeps as they are, then near misses that gofmt
// rewrites (outputs captured from gofmt 1.19 like those above).
const Case kCanonicalShapes[] = {
    {"paragraphs and code",
     {"// Doc.", "//", "//\tcode", "//", "//\t\tmore", "//", "// After."},
     {"// Doc.", "//", "//\tcode", "//", "//\t\tmore", "//", "// After."}},
    {"code before text",
     {"//\tcode", "//", "// Text."},
     {"//\tcode", "//", "// Text."}},
    {"code with one line at one tab",
     {"// Doc.", "//", "//\t a", "//\tb"},
     {"// Doc.", "//", "//\t a", "//\tb"}},
    {"list marker after code line",
     {"// Doc.", "//", "//\tx", "//\t- b"},
     {"// Doc.", "//", "//\tx", "//\t- b"}},
    {"code then directive",
     {"// Doc.", "//", "//\tx", "//", "//go:noinline", "//line a.go:1"},
     {"// Doc.", "//", "//\tx", "//", "//go:noinline", "//line a.go:1"}},
    {"non-ASCII text",
     {"// \u00dcber 2\u00b3\u00b2 \u2014 x", "// \u00a0x"},
     {"// \u00dcber 2\u00b3\u00b2 \u2014 x", "// \u00a0x"}},
    {"unindented markers",
     {"// Doc.", "//", "// - a", "// 1. b", "// * c"},
     {"// Doc.", "//", "// - a", "// 1. b", "// * c"}},
    {"lone line that is no heading",
     {"// Doc.", "//", "// Deprecated: use B", "//", "// More."},
     {"// Doc.", "//", "// Deprecated: use B", "//", "// More."}},
    {"brace after blank after code",
     {"// Doc.", "//", "//\tf() {", "//", "// }"},
     {"// Doc.", "//", "//\tf() {", "//", "// }"}},
    {"tab inside text",
     {"// a\tb"},
     {"// a\tb"}},
    // Rewritten.
    {"code at two tabs",
     {"// Doc.", "//", "//\t\ta", "//\t\tb"},
     {"// Doc.", "//", "//\ta", "//\tb"}},
    {"code at tab and space",
     {"// Doc.", "//", "//\t a", "//\t b"},
     {"// Doc.", "//", "//\ta", "//\tb"}},
    {"text right after code",
     {"// Doc.", "//", "//\tx", "// After."},
     {"// Doc.", "//", "//\tx", "//", "// After."}},
    {"brace right after code",
     {"// Doc.", "//", "//\tf() {", "// }"},
     {"// Doc.", "//", "//\t\tf() {", "//\t}"}},
    {"code starting with marker",
     {"// Doc.", "//", "//\t- a", "//\t- b"},
     {"// Doc.", "//", "//   - a", "//   - b"}},
    {"heading after code",
     {"// Doc.", "//", "//\tx", "//", "// Old Heading", "//", "// More."},
     {"// Doc.", "//", "//\tx", "//", "// # Old Heading", "//", "// More."}},
    {"directive without blank",
     {"// Doc.", "//go:noinline"},
     {"// Doc.", "//", "//go:noinline"}},
    {"directive inside text",
     {"// Doc.", "//", "//go:noinline", "// More."},
     {"// Doc.", "//", "// More.", "//", "//go:noinline"}},
    {"two blanks before directive",
     {"// Doc.", "//", "//", "//go:noinline"},
     {"// Doc.", "//", "//go:noinline"}},
    {"leading blank",
     {"//", "// Doc."},
     {"// Doc."}},
    {"trailing no-break space",
     {"// Doc.\u00a0"},
     {"// Doc."}},
    {"blank code line",
     {"// Doc.", "//", "//\t\u00a0", "//\tx"},
     {"// Doc.", "//", "//\tx"}},
    {"directive trailing space",
     {"//go:noinline "},
     {"//go:noinline"}},
    {"only code",
     {"//\tx", "//\ty"},
     {"// x", "// y"}},
};

// Goes through Written because the table holds both rewritten groups and groups that stay, such as
// "paragraph kept"; what counts here is the final text, not which path produced it.
TEST(ReformatTest, LineComments) {
  for (const Case& c : kLineCases) {
    EXPECT_EQ(Written(c.in), c.want) << c.name;
  }
}

// Calls Reformat directly, so the return value is pinned as well and no trimming by Written can
// stand in for a rewrite.
TEST(ReformatTest, BlockComments) {
  for (const Case& c : kBlockCases) {
    std::vector<std::string> out;
    EXPECT_TRUE(Reformat(c.in, &out)) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(ReformatTest, LeftAlone) {
  for (const Group& g : kLeftAlone) {
    std::vector<std::string> out;
    EXPECT_FALSE(Reformat(g.in, &out)) << g.name;
  }
  std::vector<std::string> out;
  // A group without comments has nothing to rewrite, so the answer must be false rather than true
  // with an empty result, which would mean removal.
  EXPECT_FALSE(Reformat({}, &out));
}

// Checks the decision and the text separately. For {"//go:noinline "} Written gives
// "//go:noinline" whether Reformat rewrites the group or declines it, so only the check of the
// return value shows that the trailing space was seen as a change.
TEST(ReformatTest, CanonicalShapes) {
  for (const Case& c : kCanonicalShapes) {
    std::vector<std::string> out;
    // Derives the expected decision from the table: identical in and want must give false,
    // anything else true. "tab inside text" is kept, while "leading blank" goes from two comments
    // to one and must report a rewrite.
    const bool kept = std::vector<std::string>(c.in.begin(), c.in.end()) == c.want;
    EXPECT_EQ(Reformat(c.in, &out), !kept) << c.name;
    EXPECT_EQ(Written(c.in), c.want) << c.name;
  }
}

// Feeds each expected output back in as input: formatting a formatted group must not change it, or
// repeated runs would keep altering a source file.
TEST(ReformatTest, RewriteIsCanonical) {
  for (const Case& c : kLineCases) {
    // gofmt itself rewrites that output again: the bare "-" is no item.
    if (std::string_view(c.name) == "empty item left by definition") continue;
    // The views borrow from want, which belongs to a static table and outlives them. For the group
    // that vanishes this is an empty input, which Reformat declines.
    std::vector<std::string_view> again(c.want.begin(), c.want.end());
    std::vector<std::string> out;
    // Fails only if a second pass claims a rewrite and its text differs. The short circuit keeps
    // out from being compared after a false return.
    EXPECT_FALSE(Reformat(again, &out) && out != c.want) << c.name;
  }
}

// The accepted shapes are a run of lowercase letters or digits, a colon and another such
// character, or one of the words line, export and extern followed by a space. The refused entries
// each miss one condition: "a:" has nothing after the colon, "line\tx" has a tab where a space is
// required, and "a-b:c" breaks the run before the colon.
TEST(IsDirectiveTest, Forms) {
  struct {
    // Text as it follows the slashes, so a leading blank is significant: " go:generate" comes from
    // "// go:generate", which is prose.
    std::string_view text;
    bool want;
  } const cases[] = {
      {"go:generate stringer", true}, {"go:build linux", true}, {"lint:ignore X", true},
      {"a1:b", true},                 {"1a:9", true},           {"line x.go:1", true},
      {"export F", true},             {"extern f", true},       {" go:generate", false},
      {"Go:x", false},                {"a:B", false},           {"a-b:c", false},
      {"a:", false},                  {":a", false},            {"line", false},
      {"line\tx", false},             {"exports x", false},     {"+build linux", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDirective(c.text), c.want) << c.text;
}

TEST(CanonicalTest, Markers) {
  // The final newline ends the last line and adds no empty one, and the two-blank indent of code
  // becomes a single tab straight after the slashes.
  EXPECT_EQ(Canonical("a\n\n  code\n"), (std::vector<std::string>{"// a", "//", "//\tcode"}));
  // Lines of nothing but white space give no output at all, not a lone "//".
  EXPECT_TRUE(Canonical("\n \n").empty());
}

// Groups built from lines that exercise every block kind, in a fixed
// pseudo-random mix; gofmt formats them all in one file.
std::vector<std::vector<std::string>> GeneratedGroups(size_t n) {
  // Besides ordinary text this holds near misses for the block rules, such as "-item" without a
  // blank and "- " without text, and white space other than space and tab ("\v", a no-break
  // space). Entries with their own leading blanks or tab combine with the prefix into mixed
  // indentation.
  static const char* const kContent[] = {
      "word", "Some text.", "Old Heading", "A's Heading v1.2", "# Heading", "#", "# ",
      "- item", "* item", "+ item", "\u2022 item", "-item", "- ", "1. one", "2) two", "10. ten",
      "}", "} else {", "func f() {", ")", "[link]: http://x.com", "[x]: ftp://a/b",
      "[z]: mailto://q", "see [link] and [x].", "http://a.b/c''d", "``quoted''", "```",
      "a ````` b", "aaaaa `````xyz`` ", "[math] ````` b", "[a [x] b]", "x's", "A.",
      "\u00dcber Heading", "Heading: no", "code  ", "\tcode", "  nested", "\v", "\u00a0x",
      "- [x]: http://q", "x {", "Text http://go.dev/x.", "[io.Reader]", "[Name]",
  };
  // "// " is listed three times to give it three chances in nine, so unindented text is common
  // enough for paragraphs and headings to form between the indented lines.
  static const char* const kPrefix[] = {"//", "// ", "// ", "// ", "//  ", "//\t", "//   ",
                                        "// \t", "//    "};
  // Kept apart from the prefixes because a directive has to follow the slashes directly; with a
  // blank in front it would turn into prose.
  static const char* const kDirective[] = {"//go:generate foo", "//go:noinline", "//export F",
                                           "//lint:ignore X", "//line x"};
  // A fixed seed lets a failing group number be found again on the next run. The type is unsigned
  // so that the multiplication below may wrap modulo 2^64.
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state](size_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Uses the high bits because the low ones of this kind of generator repeat quickly: multiplier
    // and increment are both odd, so the lowest bit of state simply flips at each step, and
    // next(2) would alternate without the shift.
    return static_cast<size_t>((state >> 33) % bound);
  };
  std::vector<std::vector<std::string>> groups(n);
  for (auto& g : groups) {
    // One to eight lines, so no group is empty and each has at least one comment in front of its
    // declaration.
    size_t lines = 1 + next(8);
    for (size_t i = 0; i < lines; ++i) {
      // Splits 0 to 99 into shares: 0-14 a blank comment line, 15-19 a directive, 20-99 a prefix
      // with content.
      size_t r = next(100);
      if (r < 15) {
        // Half of the blank lines carry a trailing space, which has to count as blank just like a
        // bare "//".
        g.emplace_back(next(2) ? "//" : "// ");
      } else if (r < 20) {
        g.emplace_back(kDirective[next(std::size(kDirective))]);
      } else {
        g.push_back(std::string(kPrefix[next(std::size(kPrefix))]) +
                    kContent[next(std::size(kContent))]);
      }
    }
  }
  return groups;
}

TEST(GofmtTest, GeneratedGroups) {
  if (testsupport::GoRoot().empty()) GTEST_SKIP() << "no Go toolchain";
  std::vector<std::vector<std::string>> groups = GeneratedGroups(3000);
  std::string src = "package p\n\n";
  // Puts each group at column 1 directly above its own variable, which is what makes gofmt treat
  // it as a doc comment. The empty line after the declaration keeps the next group separate.
  for (size_t i = 0; i < groups.size(); ++i) {
    for (const std::string& c : groups[i]) src += c + "\n";
    src += "var x" + std::to_string(i) + " int\n\n";
  }
  // One gofmt process formats all groups together, which is far cheaper than starting it once per
  // group.
  testsupport::RunResult r = testsupport::Run({"gofmt"}, src);
  ASSERT_EQ(r.status, 0) << r.err;
  // A view into r.out, so r must stay alive and unchanged while the loop below consumes it from
  // the front.
  std::string_view rest = r.out;
  rest.remove_prefix(std::string_view("package p\n\n").size());
  size_t matched = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    // The number and the trailing " int\n" make the search text unique: "var x1 int" does not
    // match inside "var x10 int".
    std::string decl = "var x" + std::to_string(i) + " int\n";
    size_t at = rest.find(decl);
    // Stops the test, because every later group is located relative to this declaration.
    ASSERT_NE(at, std::string_view::npos) << decl;
    std::vector<std::string> want;
    // Splits what precedes the declaration into comment lines. The declaration starts at column 1,
    // so a non-empty chunk ends in a newline and find succeeds each time round. A group that gofmt
    // removed leaves an empty chunk and thus an empty want.
    for (std::string_view chunk = rest.substr(0, at); !chunk.empty();) {
      size_t nl = chunk.find('\n');
      want.emplace_back(chunk.substr(0, nl));
      chunk.remove_prefix(nl + 1);
    }
    rest.remove_prefix(at + decl.size());
    // Drops the blank line between declarations, which would otherwise become the first line of
    // the next group's want. The last declaration has none after it, hence the check.
    if (!rest.empty() && rest[0] == '\n') rest.remove_prefix(1);
    std::vector<std::string_view> in(groups[i].begin(), groups[i].end());
    // gofmt's output has passed through its printer, so the comparison needs Written's trimming
    // also for groups that Reformat leaves alone.
    std::vector<std::string> got = Written(in);
    if (got == want) {
      ++matched;
      continue;
    }
    std::string text;
    for (const std::string& c : groups[i]) text += "  " + c + "\n";
    // Non-fatal, so one run reports all differing groups, each with its input indented below the
    // number.
    ADD_FAILURE() << "group " << i << ":\n" << text;
  }
  RecordProperty("matched", static_cast<int>(matched));
}

// The oracle: go/doc/comment's Parser and Printer.Comment, with the glue
// gofmt adds (directives kept last, "//" markers, /* */ handling), run on
// every doc comment group of the installed Go tree.
constexpr std::string_view kOracle = R"go(// Lists the comment groups that gofmt treats as doc comments in the given
// files and prints, for each, the texts and the emulated rewrite.
package main

import (
	"bufio"
	"fmt"
	"go/doc/comment"
	"go/parser"
	"go/scanner"
	"go/token"
	"os"
	"path/filepath"
	"strings"
	"unicode"
)

func isDirective(s string) bool {
	if strings.HasPrefix(s, "line ") || strings.HasPrefix(s, "extern ") || strings.HasPrefix(s, "export ") {
		return true
	}
	i := 0
	for i < len(s) && ('a' <= s[i] && s[i] <= 'z' || '0' <= s[i] && s[i] <= '9') {
		i++
	}
	return i > 0 && i+1 < len(s) && s[i] == ':' && ('a' <= s[i+1] && s[i+1] <= 'z' || '0' <= s[i+1] && s[i+1] <= '9')
}

func canonical(text string) []string {
	var p comment.Parser
	var pr comment.Printer
	out := string(pr.Comment(p.Parse(text)))
	if out == "" {
		return nil
	}
	return strings.Split(strings.TrimSuffix(out, "\n"), "\n")
}

func trimRight(s string) string { return strings.TrimRightFunc(s, unicode.IsSpace) }

func reformat(list []string) ([]string, bool) {
	for _, c := range list {
		if strings.HasPrefix(c, "/*") {
			if len(list) != 1 {
				return nil, false
			}
			lines := strings.Split(c, "\n")
			starred := true
			for _, l := range lines[1:] {
				if !strings.HasPrefix(strings.TrimLeft(l, " \t"), "*") {
					starred = false
				}
			}
			if starred {
				return nil, false
			}
			var b strings.Builder
			b.WriteString("/*\n")
			for _, l := range canonical(c[2 : len(c)-2]) {
				b.WriteString(trimRight(l))
				b.WriteString("\n")
			}
			b.WriteString("*/")
			if b.String() == c {
				return nil, false
			}
			return []string{b.String()}, true
		}
	}
	var text []string
	var dirs []string
	for _, c := range list {
		body := c[2:]
		if isDirective(body) {
			dirs = append(dirs, trimRight(c))
			continue
		}
		text = append(text, strings.TrimPrefix(body, " "))
	}
	var out []string
	if len(text) > 0 {
		for _, l := range canonical(strings.Join(text, "\n")) {
			l = trimRight(l)
			switch {
			case l == "":
				out = append(out, "//")
			case l[0] == '\t':
				out = append(out, "//"+l)
			default:
				out = append(out, "// "+l)
			}
		}
		if len(dirs) > 0 {
			out = append(out, "//")
		}
	}
	out = append(out, dirs...)
	if len(out) == len(list) {
		same := true
		for i := range out {
			if out[i] != list[i] {
				same = false
			}
		}
		if same {
			return nil, false
		}
	}
	return out, true
}

func writeStr(w *bufio.Writer, s string) { fmt.Fprintf(w, "%d\n%s\n", len(s), s) }

func main() {
	w := bufio.NewWriter(os.Stdout)
	defer w.Flush()
	var files []string
	for _, root := range os.Args[1:] {
		root, _ = filepath.EvalSymlinks(root)
		filepath.Walk(root, func(path string, info os.FileInfo, err error) error {
			if err == nil && !info.IsDir() && strings.HasSuffix(path, ".go") {
				files = append(files, path)
			}
			return nil
		})
	}
	for _, path := range files {
		src, err := os.ReadFile(path)
		if err != nil {
			continue
		}
		fset := token.NewFileSet()
		f, err := parser.ParseFile(fset, path, src, parser.ParseComments)
		if err != nil {
			continue
		}
		tf := fset.File(f.Pos())
		// Offsets of all non-comment tokens, with their kinds.
		var s scanner.Scanner
		s.Init(tf, src, nil, 0)
		type tok struct {
			off int
			t   token.Token
		}
		var toks []tok
		for {
			pos, t, lit := s.Scan()
			if t == token.EOF {
				break
			}
			if t == token.SEMICOLON && lit == "\n" {
				continue
			}
			toks = append(toks, tok{tf.Offset(pos), t})
		}
		ti := 0
		for _, g := range f.Comments {
			start := tf.Offset(g.Pos())
			end := tf.Offset(g.End())
			for ti < len(toks) && toks[ti].off < end {
				ti++
			}
			if fset.Position(g.Pos()).Column != 1 || ti >= len(toks) || toks[ti].off != end+1 || toks[ti].t == token.IMPORT {
				continue
			}
			var list []string
			for _, c := range g.List {
				list = append(list, c.Text)
			}
			out, ok := reformat(list)
			fmt.Fprintf(w, "G %d %d %d %s\n", start, end, len(list), path)
			for _, c := range list {
				writeStr(w, c)
			}
			if ok {
				fmt.Fprintf(w, "R %d\n", len(out))
				for _, c := range out {
					writeStr(w, c)
				}
			} else {
				fmt.Fprintf(w, "U\n")
			}
		}
	}
}
)go";

// Reads one string as the Go program's writeStr prints it: byte length, newline, bytes, newline.
// The length is needed because a block comment contains newlines itself. For "5\n// ab\n" it reads
// 5, skips the newline, takes "// ab" and skips the last newline.
std::string ReadCount(std::istream& in) {
  // Starts at zero so that a stream which has already failed yields an empty string instead of an
  // arbitrary size.
  size_t n = 0;
  in >> n;
  // Extracting the number leaves the newline after it in the stream; unread, it would become the
  // first byte of the string.
  in.get();
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  in.get();
  return s;
}

// Compares against real doc comments instead of invented ones. A record is "G start end count
// path" followed by the group's comments, then either "R count" with the rewritten comments or "U"
// for a group left alone.
TEST(GoOracleTest, GoRootDocComments) {
  const std::string& goroot = testsupport::GoRoot();
  if (goroot.empty()) GTEST_SKIP() << "no Go toolchain";
  std::string dir = testsupport::MakeTempDir();
  // The directory needs a go.mod for "go run ." to build it as a module. The program imports only
  // the standard library, so nothing else has to be required.
  testsupport::WriteFile(dir + "/go.mod", "module oracle\n\ngo 1.19\n");
  testsupport::WriteFile(dir + "/main.go", kOracle);
  testsupport::RunResult r = testsupport::Run({"go", "run", ".", goroot + "/src"}, {}, dir);
  // Removes the directory before the status check, since a failing ASSERT returns at once and
  // would leave it behind.
  testsupport::RemoveAll(dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string tag;
  size_t total = 0, matched = 0;
  // Ends when no further tag can be read, which is the normal end of the output.
  while (in >> tag && tag == "G") {
    long start = 0, end = 0;
    size_t n = 0;
    std::string path;
    in >> start >> end >> n;
    // Skips the blank between the count and the path; getline then takes the rest of the line, so
    // a path containing spaces survives.
    in.get();
    std::getline(in, path);
    std::vector<std::string> list;
    for (size_t i = 0; i < n; ++i) list.push_back(ReadCount(in));
    std::string kind;
    in >> kind;
    std::vector<std::string> want;
    if (kind == "R") {
      size_t m = 0;
      in >> m;
      // Moves past the newline after the count so that the first ReadCount starts on a length.
      in.get();
      for (size_t i = 0; i < m; ++i) want.push_back(ReadCount(in));
    } else {
      in.get();
    }
    // Built only after list is complete: growing the vector could move its strings and leave
    // earlier views dangling.
    std::vector<std::string_view> views(list.begin(), list.end());
    std::vector<std::string> got;
    // Calls Reformat without Written because the Go program follows the same contract, also
    // answering "unchanged" when the rewrite equals the input.
    bool ok = Reformat(views, &got);
    ++total;
    // Both sides must agree on whether the group is rewritten, and the texts are compared only if
    // it is, as got means nothing after a false return.
    if (ok == (kind == "R") && (!ok || got == want)) {
      ++matched;
    } else {
      // The offset is the byte position in the file where the group begins, enough to find it in
      // the Go tree.
      ADD_FAILURE() << path << " at offset " << start;
    }
  }
  // Guards against passing on no evidence: if the program printed nothing, or the first tag were
  // not "G", the loop would end without a single comparison.
  EXPECT_GT(total, 1000u);
  RecordProperty("groups", static_cast<int>(total));
  RecordProperty("matched", static_cast<int>(matched));
}

}  // namespace
}  // namespace gofront::doccomment
