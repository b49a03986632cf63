// ElasticTabWriter against Go's text/tabwriter: a table of outputs captured
// from Go, checks that chunking and reuse do not change them, and (when a Go
// toolchain is installed) a randomized comparison with Go itself.
#include "platform/tabwriter/tabwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/testsupport.h"

namespace platform::tabwriter {
namespace {

using W = ElasticTabWriter;

// Turns every byte outside printable ASCII into an escape, so a failure message shows tabs, escape
// bytes and broken UTF-8 exactly. The backslash is doubled to keep the mapping one to one: a real
// tab becomes \t, while a backslash followed by a t becomes \\t. Two results are therefore equal
// only if the raw bytes are, and the tests can compare Visible strings in place of the originals.
std::string Visible(std::string_view s) {
  std::string r;
  // Reading the bytes as unsigned char matters for values from 0x80 up. As a signed char, 0xff
  // would be negative and "%02x" would print it sign-extended, not as the two digits ff.
  for (unsigned char c : s) {
    switch (c) {
      case '\t': r += "\\t"; break;
      case '\n': r += "\\n"; break;
      case '\v': r += "\\v"; break;
      case '\f': r += "\\f"; break;
      case '\\': r += "\\\\"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          // The escape needs five bytes: backslash, x, two hex digits and the terminating NUL.
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          r += buf;
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  return r;
}

// One row of the table: the constructor's arguments in their order, then the input and the two
// expected states of the output. The views point at string literals, so they stay valid for the
// whole run.
struct Case {
  const char* name;
  // In the row "minwidth includes padding", minwidth is 6 and padding 1: the widest cell has 7
  // runes, 7 + 1 = 8 exceeds 6, and so "a" is followed by seven dots.
  int minwidth, tabwidth, padding;
  char padchar;
  unsigned flags;
  // The rows spell the escape byte in octal, \377, because an octal escape ends after three
  // digits. A hex escape would swallow a following a or b as further digits.
  std::string_view input;
  std::string_view beforeFlush;  // what Go has written before Flush
  std::string_view output;       // after Flush
};

// Outputs captured from Go 1.19's text/tabwriter.
const Case kCases[] = {
    {"empty input", 0, 8, 1, '.', 0,
     "",
     "",
     ""},
    {"lines without cells pass through", 0, 8, 1, '.', 0,
     "hello\nworld\n\nend",
     "hello\nworld\n\n",
     "hello\nworld\n\nend"},
    {"one column", 0, 8, 1, '.', 0,
     "a\tb\naaa\tbb\n",
     "",
     "a...b\naaa.bb\n"},
    {"column blocks need adjacent lines", 0, 8, 1, '.', 0,
     "aaaa\tbbb\td\naa\tb\tdd\na\t\naa\tcccc\teee\n",
     "",
     "aaaa.bbb.d\naa...b...dd\na....\naa...cccc.eee\n"},
    {"an empty line ends the block", 0, 8, 1, '.', 0,
     "a\tb\n\nccc\td\n",
     "a.b\n\n",
     "a.b\n\nccc.d\n"},
    {"last cell of a line is not aligned", 0, 8, 1, '.', 0,
     "a\tlong tail\nbbb\tx\n",
     "",
     "a...long tail\nbbb.x\n"},
    {"nested columns", 0, 8, 1, '.', 0,
     "a\tb\tc\naa\tbb\nccc\td\te\tf\n",
     "",
     "a...b.c\naa..bb\nccc.d.e.f\n"},
    {"minwidth includes padding", 6, 8, 1, '.', 0,
     "a\tb\nabcdefg\tc\n",
     "",
     "a.......b\nabcdefg.c\n"},
    {"padding zero", 0, 8, 0, '.', 0,
     "ab\tc\nd\te\n",
     "",
     "abc\nd.e\n"},
    {"wide padding", 0, 8, 3, '.', 0,
     "ab\tc\nd\te\n",
     "",
     "ab...c\nd....e\n"},
    {"unterminated last line", 0, 8, 1, '.', 0,
     "a\tb\ncc\td",
     "",
     "a..b\ncc.d"},
    {"ends with a tab", 0, 8, 1, '.', 0,
     "a\tb\t",
     "",
     "a.b"},
    {"empty cells", 0, 8, 1, '.', 0,
     "\t\tx\na\t\ty\n\tb\tz\n",
     "",
     "....x\na...y\n..b.z\n"},
    {"vertical tab ends a cell", 0, 8, 1, '.', 0,
     "a\vb\naa\vb\n",
     "",
     "a..b\naa.b\n"},
    {"discard empty soft column", 0, 8, 1, '.', W::kDiscardEmptyColumns,
     "\vx\n\vy\n",
     "",
     "x\ny\n"},
    {"discard keeps hard tabs", 0, 8, 1, '.', W::kDiscardEmptyColumns,
     "\tx\n\ty\n",
     "",
     ".x\n.y\n"},
    {"discard needs all soft", 0, 8, 1, '.', W::kDiscardEmptyColumns,
     "\vx\n\ty\n",
     "",
     ".x\n.y\n"},
    {"discard needs all empty", 0, 8, 1, '.', W::kDiscardEmptyColumns,
     "a\vx\n\vy\n",
     "",
     "a.x\n..y\n"},
    {"discarded column in debug", 0, 8, 1, '.', W::kDiscardEmptyColumns | W::kDebug,
     "\va\vx\n\vbb\vy\n",
     "",
     "|a..|x\n|bb.|y\n"},
    {"discard with minwidth", 4, 8, 1, '.', W::kDiscardEmptyColumns,
     "\vx\na\vy\n\vz\n",
     "",
     "....x\na...y\n....z\n"},
    {"formfeed ends the block", 0, 8, 1, '.', 0,
     "a\tb\faaaa\tb\nc\td\n",
     "a.b\n",
     "a.b\naaaa.b\nc....d\n"},
    {"formfeed in debug", 0, 8, 1, '.', W::kDebug,
     "a\tb\fc\td\n",
     "a.|b\n---\n",
     "a.|b\n---\nc.|d\n"},
    {"formfeed on its own", 0, 8, 1, '.', 0,
     "\f\fa\f",
     "\n\na\n",
     "\n\na\n"},
    {"escape hides a tab", 0, 8, 1, '.', 0,
     "\377a\tb\377\tc\nd\te\n",
     "",
     "\377a\tb\377.c\nd...e\n"},
    {"strip escape", 0, 8, 1, '.', W::kStripEscape,
     "\377a\tb\377\tc\nd\te\n",
     "",
     "a\tb.c\nd...e\n"},
    {"escape hides line breaks", 0, 8, 1, '.', W::kStripEscape,
     "\377x\ny\fz\377\tw\nv\tu\n",
     "",
     "x\ny\fz.w\nv.....u\n"},
    {"escape bytes take no width", 0, 8, 1, '.', 0,
     "\377ab\377\tx\nabc\ty\n",
     "",
     "\377ab\377..x\nabc.y\n"},
    {"unterminated escape at flush", 0, 8, 1, '.', 0,
     "a\tb\n\377c\td",
     "",
     "a.b\n\377c\td"},
    {"unterminated stripped escape at flush", 0, 8, 1, '.', W::kStripEscape,
     "a\tb\n\377c\td",
     "",
     "a.b\nc\td"},
    {"lone escape at flush", 0, 8, 1, '.', W::kStripEscape,
     "a\t\377",
     "",
     "a"},
    {"empty stripped escape is an empty cell", 0, 8, 1, ' ', W::kStripEscape | W::kTabIndent,
     "\377\377\tx\n\ty\n",
     "",
     "\tx\n\ty\n"},
    {"escape splits a rune", 0, 8, 1, '.', W::kStripEscape,
     "\303\377\377\251\tx\nab\ty\n",
     "",
     "é.x\nab.y\n"},
    {"tags take no width", 0, 8, 1, '.', W::kFilterHTML,
     "<b>a</b>\tx\nbb\ty\n",
     "",
     "<b>a</b>..x\nbb.y\n"},
    {"entities take width one", 0, 8, 1, '.', W::kFilterHTML,
     "&amp;&lt;\tx\nbbb\ty\n",
     "",
     "&amp;&lt;..x\nbbb.y\n"},
    {"markup counts without html filter", 0, 8, 1, '.', 0,
     "<b>a</b>&amp;\tx\nbb\ty\n",
     "",
     "<b>a</b>&amp;.x\nbb............y\n"},
    {"line break inside a tag", 0, 8, 1, '.', W::kFilterHTML,
     "<a\tb\nc>\tx\nd\ty\n",
     "",
     "<a\tb\nc>..x\nd.y\n"},
    {"unterminated tag at flush", 0, 8, 1, '.', W::kFilterHTML,
     "a\tb\n<c\td",
     "",
     "a.b\n<c\td"},
    {"escape inside a tag is text", 0, 8, 1, '.', W::kFilterHTML | W::kStripEscape,
     "<\377>\tx\n\377<\377\ty\nab\tz\n",
     "",
     "<\377>...x\n<..y\nab.z\n"},
    {"tag only cell is discardable", 0, 8, 1, '.', W::kFilterHTML | W::kDiscardEmptyColumns,
     "<b>\vx\n<i>\vy\n",
     "",
     "<b>x\n<i>y\n"},
    {"a rune has width one", 0, 8, 1, '.', 0,
     "é\tx\nab\ty\n",
     "",
     "é..x\nab.y\n"},
    {"invalid bytes count one each", 0, 8, 1, '.', 0,
     "\303\tx\n\342\202\ty\n\355\240\200\tz\nabcd\tw\n",
     "",
     "\303....x\n\342\202...y\n\355\240\200..z\nabcd.w\n"},
    {"tab padding rounds to tabwidth", 0, 8, 1, '\t', 0,
     "a\tb\naaaaaaaa\tc\n",
     "",
     "a\t\tb\naaaaaaaa\tc\n"},
    {"tab padding with minwidth", 9, 4, 1, '\t', 0,
     "a\tb\nc\td\n",
     "",
     "a\t\t\tb\nc\t\t\td\n"},
    {"tab padding ignores align right", 0, 4, 1, '\t', W::kAlignRight,
     "a\tb\naaaaa\tc\n",
     "",
     "a\t\tb\naaaaa\tc\n"},
    {"tab padding with tabwidth zero", 0, 0, 1, '\t', 0,
     "a\tb\naaaaa\tc\n",
     "",
     "ab\naaaaac\n"},
    {"tab padding in debug", 0, 4, 1, '\t', W::kDebug,
     "a\tb\tc\naaaaa\td\te\n",
     "",
     "a\t\t|b\t|c\naaaaa\t|d\t|e\n"},
    {"tab indent with spaces", 0, 8, 1, ' ', W::kTabIndent,
     "\ta\tb\n\tcc\td\n",
     "",
     "\ta  b\n\tcc d\n"},
    {"tab indent of wide columns", 8, 4, 1, ' ', W::kTabIndent,
     "\t\tx\n\t\ty\n",
     "",
     "\t\t\t\tx\n\t\t\t\ty\n"},
    {"tab indent only before text", 0, 8, 1, ' ', W::kTabIndent,
     "a\t\tb\n\t\tc\n",
     "",
     "a  b\n\t\tc\n"},
    {"tab indent of discarded column", 0, 8, 1, ' ', W::kDiscardEmptyColumns | W::kTabIndent,
     "\vx\n\v\vy\n",
     "",
     "x\ny\n"},
    {"tab indent with tabwidth zero", 0, 0, 1, ' ', W::kTabIndent,
     "\ta\n\tb\n",
     "",
     "a\nb\n"},
    {"indent without tab indent", 0, 8, 1, ' ', 0,
     "\ta\n\tb\n",
     "",
     " a\n b\n"},
    {"align right", 0, 8, 1, '.', W::kAlignRight,
     "a\tb\naaa\tb\n",
     "",
     "...ab\n.aaab\n"},
    {"align right with empty cells", 0, 8, 1, '.', W::kAlignRight,
     "\ta\tb\naa\t\tc\n",
     "",
     "....ab\n.aa..c\n"},
    {"align right with escapes", 0, 8, 1, '.', W::kStripEscape | W::kAlignRight,
     "\377a\tb\377\tc\nd\te\n",
     "",
     ".a\tbc\n...de\n"},
    {"debug bars", 0, 8, 1, '.', W::kDebug,
     "a\tb\tc\naa\tbb\tcc\nd\n",
     "a..|b..|c\naa.|bb.|cc\nd\n",
     "a..|b..|c\naa.|bb.|cc\nd\n"},
    {"debug with empty cells", 0, 8, 1, '.', W::kDebug,
     "\t\t\n\t\n",
     "",
     ".|.|\n.|\n"},
    {"gofmt struct with spaces", 0, 8, 1, ' ', W::kDiscardEmptyColumns | W::kTabIndent,
     "type T struct {\n\tName\vstring\v\377// the name\377\n\tAge\vint\n\n\tX, Y\vfloat64\v\377// é\377\n}\n\f",
     "type T struct {\n\tName string \377// the name\377\n\tAge  int\n\n\tX, Y float64 \377// é\377\n}\n\n",
     "type T struct {\n\tName string \377// the name\377\n\tAge  int\n\n\tX, Y float64 \377// é\377\n}\n\n"},
    {"gofmt struct with tabs", 8, 8, 1, '\t', W::kDiscardEmptyColumns,
     "type T struct {\n\tName\vstring\v\377// the name\377\n\tAge\vint\n\n\tX, Y\vfloat64\v\377// é\377\n}\n\f",
     "type T struct {\n\tName\tstring\t\377// the name\377\n\tAge\tint\n\n\tX, Y\tfloat64\t\377// é\377\n}\n\n",
     "type T struct {\n\tName\tstring\t\377// the name\377\n\tAge\tint\n\n\tX, Y\tfloat64\t\377// é\377\n}\n\n"},
    {"gofmt const block", 0, 8, 1, ' ', W::kDiscardEmptyColumns | W::kTabIndent,
     "const (\n\ta\v= 1\v\377// one\377\n\tbbbb\v= 22\n\tc\v\v\377// none\377\n)\n",
     "const (\n\ta    = 1 \377// one\377\n\tbbbb = 22\n\tc    \377// none\377\n)\n",
     "const (\n\ta    = 1 \377// one\377\n\tbbbb = 22\n\tc    \377// none\377\n)\n"},
    {"mixed 1", 0, 6, 1, ' ', W::kFilterHTML | W::kStripEscape | W::kDiscardEmptyColumns | W::kTabIndent,
     "\t\v\ta\v\f\tbba \tabb \naa\n \377\n\tbb\vé é \n\n\v\v&\v",
     "\t\ta \n\tbba  abb \naa\n",
     "\t\ta \n\tbba  abb \naa\n \n\tbb\vé é \n\n\v\v&\v"},
    {"mixed 2", 0, 2, 1, '\t', W::kDiscardEmptyColumns | W::kTabIndent,
     "\n aé\né\ta \377bb é bbé  \t \tbbbb\né\t\v\v é\té",
     "\n aé\n",
     "\n aé\né\ta \377bb é bbé  \t \tbbbb\né\t\v\v é\té"},
    {"mixed 3", 0, 5, 1, '.', W::kStripEscape | W::kAlignRight | W::kDebug,
     "\v\tbb \377\vaabb< \t\f\nbb\v\na a bb\n\fbb  bb ;\n\vbb",
     "",
     ".|.|bb \vaabb< \t\f\nbb\v\na a bb\n\fbb  bb ;\n\vbb"},
    {"mixed 4", 4, 2, 0, '.', W::kFilterHTML | W::kTabIndent,
     "\n<bbbbaa;\vé\nbbéé\t\t \v; é&\n\na>é&>éa\n\t",
     "\n",
     "\n<bbbbaa;\vé\nbbéé\t\t \v; é&\n\na>é&>éa\n\t"},
    {"mixed 5", 5, 4, 1, ' ', W::kFilterHTML | W::kStripEscape | W::kAlignRight | W::kDiscardEmptyColumns | W::kTabIndent | W::kDebug,
     "\na\t\vbb aa;é\véaéébb\nbb\na\té\na \tbb\n\n bb",
     "\n    a|| bb aa;é|éaéébb\nbb\n    a|é\n   a |bb\n\n",
     "\n    a|| bb aa;é|éaéébb\nbb\n    a|é\n   a |bb\n\n bb"},
    {"mixed 6", 0, 4, 0, ' ', W::kAlignRight | W::kDebug,
     "é \ta<\v\n éébb\naaa\n bbé\n\v\v \va é\ta\vaa\vé<",
     "é |a<|\n éébb\naaa\n bbé\n",
     "é |a<|\n éébb\naaa\n bbé\n|| |a é|a|aa|é<"},
    {"mixed 7", 3, 2, 1, ' ', W::kFilterHTML | W::kStripEscape | W::kDiscardEmptyColumns | W::kDebug,
     "\na \vé\v\t <éé\n\v\n\véa\t\t\t\t\v\té\né\t\v\na>é\taaé",
     "\n",
     "\na  |é  |   | <éé\n\v\n\véa\t\t\t\t\v\té\né\t\v\na>é |aaé"},
    {"mixed 8", 4, 5, 0, '\t', W::kStripEscape | W::kAlignRight | W::kDiscardEmptyColumns | W::kTabIndent | W::kDebug,
     "a>>ébba\vé<bbbb bbé\va>é\va&éé>é \t\n\377\na",
     "",
     "a>>ébba\t|é<bbbb bbé|a>é\t|a&éé>é \t|\n\na"},
    {"mixed 9", 3, 1, 1, ' ', W::kFilterHTML | W::kStripEscape,
     "\f \nbb  \v\t\v\n bbbb\n bb\n abb\fbb bb\né\t\t\ta>\n",
     "\n \nbb         \n bbbb\n bb\n abb\nbb bb\n",
     "\n \nbb         \n bbbb\n bb\n abb\nbb bb\né        a>\n"},
    {"mixed 10", 5, 8, 2, '.', W::kFilterHTML | W::kStripEscape | W::kAlignRight | W::kTabIndent | W::kDebug,
     "\té abb\t\né\t\f&\nbb  \n\n\v\n\n\n \tbb\n;bbé>\t&\v\té",
     "\t|..é abb|\n....é|\n---\n",
     "\t|..é abb|\n....é|\n---\n..&\nbb  \n\n\v\n\n\n \tbb\n;bbé>|&\v\té"},
    {"mixed 11", 2, 5, 0, '.', W::kStripEscape | W::kDiscardEmptyColumns,
     "\nébb \t\v\v;\f\ta\n\f\né\va;a éé\t\vbb\nbb\377éé>bb\n\nbb\t\n\taé",
     "\nébb ;\n..a\n\n\n",
     "\nébb ;\n..a\n\n\né.a;a éébb\nbbéé>bb\n\nbb\t\n\taé"},
    {"mixed 12", 3, 4, 1, '\t', W::kFilterHTML | W::kStripEscape | W::kAlignRight | W::kTabIndent,
     "bb \v\v\faa\t \tbb\nbb\v\v\v \vbb\t\n\n\377\nébb \vbb;a\v\t\va\té",
     "bb \t\t\naa\t \tbb\nbb\t\t\t \tbb\t\n\n",
     "bb \t\t\naa\t \tbb\nbb\t\t\t \tbb\t\n\n\nébb \vbb;a\v\t\va\té"},
};

// Each row is checked twice on the same string. The first check pins down when the writer emits
// text by itself, the second what Flush adds. The output is not cleared in between, so the second
// expected text includes the first.
TEST(ElasticTabWriter, MatchesGo) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    W w(&out, c.minwidth, c.tabwidth, c.padding, c.padchar, c.flags);
    w.Write(c.input);
    // For "a\tb\n\nccc\td\n" the empty line has no cell terminator and so closes the block above
    // it: "a.b\n\n" must be out already, while the line with ccc is still held back.
    EXPECT_EQ(Visible(out), Visible(c.beforeFlush));
    w.Flush();
    EXPECT_EQ(Visible(out), Visible(c.output));
  }
}

// Covers two ways of splitting each input: one byte per call, which cuts through runes, tags and
// escapes, and then every possible cut into two parts. Only the text after Flush is compared.
TEST(ElasticTabWriter, ChunkingDoesNotMatter) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytewise;
    W w(&bytewise, c.minwidth, c.tabwidth, c.padding, c.padchar, c.flags);
    for (size_t i = 0; i < c.input.size(); ++i) w.Write(c.input.substr(i, 1));
    w.Flush();
    EXPECT_EQ(Visible(bytewise), Visible(c.output));
    // The bounds are inclusive, so the first or the second part is empty at the two ends. substr
    // accepts a position equal to the size and returns an empty view there.
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
      std::string halves;
      W h(&halves, c.minwidth, c.tabwidth, c.padding, c.padchar, c.flags);
      h.Write(c.input.substr(0, cut));
      // An empty Write in the middle of a cell, tag or escape must leave the writer's state alone.
      h.Write({});
      h.Write(c.input.substr(cut));
      h.Flush();
      // ASSERT leaves the whole test at the first bad cut, since one splitting error would usually
      // repeat for many cuts of the same input.
      ASSERT_EQ(Visible(halves), Visible(c.output)) << "cut at " << cut;
    }
  }
}

// First checks the returned byte counts on small inputs, then drives every table row through
// WriteBlock alone and compares the output at each stop and at the end.
TEST(ElasticTabWriter, WriteBlockStopsWhereItFlushes) {
  {
    std::string out;
    W w(&out, 0, 8, 1, ' ', 0);
    // The first line has a cell and is held; "z\n" has none and ends the block. That makes 4 + 2 =
    // 6 bytes, and "more" is left for the caller to pass again.
    EXPECT_EQ(w.WriteBlock("x\ty\nz\nmore"), 6u);  // "z" is a line without cells
    EXPECT_EQ(out, "x y\nz\n");
    // The count covers "a" and the form feed. "b\tc" is not taken, so it must not show up in the
    // writer's later output.
    EXPECT_EQ(w.WriteBlock("a\fb\tc"), 2u);
    // Here the only line end that counts is the fifth byte, after the closing escape byte.
    // Stopping at the escaped line break or form feed would return 2 or 3.
    EXPECT_EQ(w.WriteBlock("\xff\n\f\xff\n"), 5u);  // line ends in escaped text do not count
  }
  // Blocks taken one after the other make the same output as one Write, and
  // each stop leaves nothing buffered.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    W w(&out, c.minwidth, c.tabwidth, c.padding, c.padchar, c.flags);
    size_t at = 0;
    while (at < c.input.size()) {
      // The count is relative to the rest of the input passed in, hence the addition to the
      // running offset below.
      const size_t taken = w.WriteBlock(c.input.substr(at));
      // A count of 0 would leave the offset where it is and the loop would not end.
      ASSERT_GT(taken, 0u);
      at += taken;
      // A stop before the end of the input means that the writer flushed by itself. At the very
      // end the text may simply have run out with cells still buffered, so no comparison is made
      // until Flush.
      if (at < c.input.size()) {
        std::string alone;
        W fresh(&alone, c.minwidth, c.tabwidth, c.padding, c.padchar, c.flags);
        fresh.Write(c.input.substr(0, at));
        fresh.Flush();
        // The fresh writer got the same prefix in one Write and was flushed. If the block writer
        // still held anything back at this stop, its output would be shorter.
        ASSERT_EQ(Visible(out), Visible(alone)) << "stopped at " << at;
      }
    }
    // Catches a count larger than the text that was passed, which would end the loop with the
    // offset past the end.
    ASSERT_EQ(at, c.input.size());
    w.Flush();
    EXPECT_EQ(Visible(out), Visible(c.output));
  }
}

// The flag sets are 0, then 62 and 63: the six flags from 1 to 32 add up to 63, and the middle set
// leaves out kFilterHTML. kTrimTrailing, with the value 64, is in none of them.
TEST(ElasticTabWriter, FlushStartsAfresh) {
  // One writer reused for every case, appending to text already in *out:
  // nothing of a flushed case may leak into the next one.
  for (unsigned flags : {0u, 63u - W::kFilterHTML, 63u}) {
    // Starting from a nonempty string shows that the writer appends and leaves earlier contents in
    // place.
    std::string out = "prefix";
    std::string want = "prefix";
    // The layout settings are fixed here and differ from those in the table, so only the inputs of
    // the rows are used. The expected text has to come from a fresh writer instead of the row's
    // output.
    W w(&out, 2, 4, 1, '-', flags);
    for (const Case& c : kCases) {
      std::string one;
      W fresh(&one, 2, 4, 1, '-', flags);
      fresh.Write(c.input);
      fresh.Flush();
      want += one;
      w.Write(c.input);
      w.Flush();
      // The second Flush finds nothing buffered and must add nothing: the expected string has no
      // share for it.
      w.Flush();
    }
    // The comparison comes after all rows, so that state leaking from one row into the next
    // appears in the joined text. A failure names the flags but not the row.
    EXPECT_EQ(Visible(out), Visible(want)) << "flags " << flags;
  }
}

// kTrimTrailing has no counterpart in Go: its cases are written out here.
TEST(ElasticTabWriter, ReleaseDropsWhatIsBuffered) {
  // Text written before Release, cut anywhere (inside a cell, an escape or
  // a tag), leaves nothing behind: the next text comes out as from a new
  // writer.
  for (unsigned flags : {0u, 63u - W::kFilterHTML, 63u}) {
    for (const Case& c : kCases) {
      const std::string_view input = c.input;
      std::string one;
      // The reference does not depend on the cut, so it is made once per row.
      W fresh(&one, 2, 4, 1, '-', flags);
      fresh.Write(input);
      fresh.Flush();
      for (size_t cut = 0; cut <= input.size(); ++cut) {
        std::string out;
        W w(&out, 2, 4, 1, '-', flags);
        w.Write(input.substr(0, cut));
        w.Release();
        // Release drops only buffered text. What the writer had already appended stays in the
        // string: with flags 0, "hello\n" is out as soon as its line ends. Clearing the string
        // leaves just the second text to compare.
        out.clear();
        w.Write(input);
        w.Flush();
        EXPECT_EQ(Visible(out), Visible(one)) << "flags " << flags << " cut " << cut << " in " << Visible(input);
      }
    }
  }
}

// All rows use padding 1 and padchar ' ', with kTrimTrailing added to the row's own flags. The
// cases separate blanks that may go from blanks protected by escaped text ending after them.
TEST(ElasticTabWriter, TrimTrailing) {
  struct TrimCase {
    const char* name;
    unsigned flags;
    std::string_view input;
    std::string_view output;
  };
  // In the first row the column is 3 + 1 = 4 wide: "a" keeps its three blanks because b follows,
  // while the blank after ccc ends the line and goes. In the last row the empty escape protects
  // the indentation tab before it, but not the padding of the next cell. The literal "\xff" "a" is
  // split because a would otherwise be read as a hex digit.
  const TrimCase kTrimCases[] = {
      {"padding before an empty last cell", 0, "a\tb\nccc\t\n", "a   b\nccc\n"},
      {"blanks and tabs of text", 0, "x \t \n", "x\n"},
      {"the end of the text at Flush", 0, "a\tb  ", "a b"},
      {"a line of indentation", W::kTabIndent, "\t\t\n", "\n"},
      {"escaped blanks", 0, "a\xff \xff\n", "a\xff \xff\n"},
      {"escaped blanks, stripped", W::kStripEscape, "a\xff \xff\n", "a \n"},
      {"blanks after escaped text", W::kStripEscape, "\xff" "a\xff  \n", "a\n"},
      {"an unclosed escape", W::kStripEscape, "a\xff  ", "a  "},
      {"indentation before an empty escape", W::kStripEscape | W::kTabIndent, "\t\xff\xff\t\n", "\t\n"},
  };
  for (const TrimCase& c : kTrimCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    W w(&out, 0, 8, 1, ' ', c.flags | W::kTrimTrailing);
    w.Write(c.input);
    w.Flush();
    EXPECT_EQ(Visible(out), Visible(c.output));
  }
}

// A Go program that formats each case it reads with text/tabwriter. A case is
// a header line "minwidth tabwidth padding padchar flags length" and then
// length bytes; each result is written as "length\n" and the bytes.
constexpr std::string_view kGoOracle = R"go(package main

import (
	"bufio"
	"bytes"
	"fmt"
	"io"
	"os"
	"text/tabwriter"
)

func main() {
	r := bufio.NewReader(os.Stdin)
	w := bufio.NewWriter(os.Stdout)
	defer w.Flush()
	for {
		var minw, tabw, pad, padchar, n int
		var flags uint
		if _, err := fmt.Fscanf(r, "%d %d %d %d %d %d\n", &minw, &tabw, &pad, &padchar, &flags, &n); err != nil {
			return
		}
		in := make([]byte, n)
		io.ReadFull(r, in)
		var buf bytes.Buffer
		tw := tabwriter.NewWriter(&buf, minw, tabw, pad, byte(padchar), flags)
		tw.Write(in)
		tw.Flush()
		fmt.Fprintf(w, "%d\n", buf.Len())
		w.Write(buf.Bytes())
	}
}
)go";

// Unlike Case, this owns its input, which is put together at run time.
struct RandomCase {
  int minwidth, tabwidth, padding;
  char padchar;
  unsigned flags;
  std::string input;
};

// The seed is fixed, and values are taken with % from mt19937, whose sequence the C++ standard
// defines. Each run therefore tests the same inputs, and a mismatch can be reproduced.
std::vector<RandomCase> MakeRandomCases(size_t n) {
  // The order matters to the code below: the first nine pieces are free of HTML markup, and the
  // escape byte sits at index 6. The last two pieces are incomplete UTF-8 sequences, which
  // exercise the counting of invalid bytes.
  static const char* const kPieces[] = {"a", "bb", "\t", "\v", "\n", "\f", "\xff", " ", "é",
                                        "<", ">", "&", ";", "\xc3", "\xe2\x82"};
  static const char kPadchars[] = {' ', '\t', '.'};
  std::mt19937 rng(20240611);
  std::vector<RandomCase> cases(n);
  for (RandomCase& c : cases) {
    // The ranges start at 0 for all three: minwidth 0 to 9, tabwidth 0 to 8, padding 0 to 3.
    // Tabwidth 0 is a special case when padding with tabs.
    c.minwidth = static_cast<int>(rng() % 10);
    c.tabwidth = static_cast<int>(rng() % 9);
    c.padding = static_cast<int>(rng() % 4);
    c.padchar = kPadchars[rng() % 3];
    // Gives 0 to 63, any combination of the six flags that Go also has. kTrimTrailing must stay
    // out, as Go has nothing to compare it with.
    c.flags = rng() % 64;
    // Half of the cases leave out markup and escapes, which otherwise tend to
    // swallow the rest of the input.
    size_t pieces = rng() % 2 == 0 ? 9 : sizeof kPieces / sizeof *kPieces;
    // The length is drawn once, from 0 to 119 pieces, so an empty input can occur too.
    for (size_t len = rng() % 120; len > 0; --len) {
      size_t k = rng() % pieces;
      // Index 6 is the escape byte; in the plain half of the cases it is replaced by "a".
      if (pieces == 9 && k == 6) k = 0;
      c.input += kPieces[k];
    }
  }
  return cases;
}

// Sends all cases to a single run of the Go program, so that it is compiled and started once, then
// walks through the replies in the same order as the cases.
TEST(ElasticTabWriter, RandomInputsMatchGo) {
  if (testsupport::GoRoot().empty()) GTEST_SKIP() << "no Go toolchain";
  std::string dir = testsupport::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  testsupport::WriteFile(dir + "/oracle.go", kGoOracle);
  const std::vector<RandomCase> cases = MakeRandomCases(3000);
  std::string request;
  for (const RandomCase& c : cases) {
    // The padchar travels as a number because the program reads it with %d; a raw blank or tab
    // would be skipped as white space. The byte length lets the input itself contain line breaks.
    request += std::to_string(c.minwidth) + " " + std::to_string(c.tabwidth) + " " +
               std::to_string(c.padding) + " " +
               std::to_string(static_cast<unsigned char>(c.padchar)) + " " +
               std::to_string(c.flags) + " " + std::to_string(c.input.size()) + "\n" + c.input;
  }
  testsupport::RunResult go = testsupport::Run({"go", "run", "oracle.go"}, request, dir);
  // Removed before the status is checked, because a failing ASSERT returns from the test and would
  // leave the directory behind.
  testsupport::RemoveAll(dir);
  ASSERT_EQ(go.status, 0) << go.err;

  // A second generator, used only for chunk sizes, keeps the splitting independent of how the
  // cases are made.
  std::mt19937 rng(7);
  size_t at = 0;
  int mismatches = 0;
  for (const RandomCase& c : cases) {
    // A reply is its length, a line break and that many bytes. For "3\na.b" the body starts just
    // past the line break and the next reply 3 bytes later. The length is needed because the body
    // can contain line breaks.
    size_t eol = go.out.find('\n', at);
    // The Go program also exits normally when it cannot read a header, so too few replies show up
    // here and not in the exit status.
    ASSERT_NE(eol, std::string::npos);
    size_t len = std::stoul(go.out.substr(at, eol - at));
    std::string_view want = std::string_view(go.out).substr(eol + 1, len);
    at = eol + 1 + len;

    std::string got;
    W w(&got, c.minwidth, c.tabwidth, c.padding, c.padchar, c.flags);
    for (size_t i = 0; i < c.input.size();) {
      // Chunks have 0 to 7 bytes, cut to what is left. A 0 makes an empty Write and the loop tries
      // again with the next number.
      size_t k = std::min<size_t>(rng() % 8, c.input.size() - i);
      w.Write(std::string_view(c.input).substr(i, k));
      i += k;
    }
    w.Flush();
    // Compares raw bytes. The counter goes up only for a difference, and the && keeps the detailed
    // report to the first five, so a broad failure does not flood the log.
    if (got != want && ++mismatches <= 5) {
      ADD_FAILURE() << "W(" << c.minwidth << ", " << c.tabwidth << ", " << c.padding << ", '"
                    << Visible(std::string(1, c.padchar)) << "', " << c.flags << ")\n  input: "
                    << Visible(c.input) << "\n  want:  " << Visible(want)
                    << "\n  got:   " << Visible(got);
    }
  }
  // Fails the test with the total, including the mismatches that were counted but not printed.
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace platform::tabwriter
