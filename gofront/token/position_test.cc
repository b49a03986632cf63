/*
 * Checks the text form of positions, the range bookkeeping of a FileSet, the line table with its
 * directives, and the bare line search. The File and FileSet tests add files, record line starts
 * and directives, and only then ask for positions. Answers are compared with tables written by
 * hand or with a plainer way to the same result. The AVX2 switch is shared by the whole process,
 * so the test that flips it puts it back at its end.
 */
#include "gofront/token/position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace gofront::token {
namespace {

// The line number decides what is shown: without it the column is dropped too, and with no file
// name either the text falls back to "-".
TEST(PositionTest, StringForms) {
  const struct {
    Position pos;
    std::string_view want;
  } table[] = {
      {{}, "-"},
      {{"a.go", 0, 0, 0}, "a.go"},
      {{"a.go", 0, 3, 0}, "a.go:3"},
      {{"a.go", 0, 3, 7}, "a.go:3:7"},
      {{"", 0, 3, 7}, "3:7"},
      {{"", 0, 3, 0}, "3"},
      {{"a.go", 0, 0, 5}, "a.go"},  // no line: the column is not shown either
      {{"", 0, 0, 5}, "-"},
  };
  for (const auto& c : table) EXPECT_EQ(c.pos.String(), c.want);
}

TEST(FileSetTest, BasesAndFileLookup) {
  FileSet fset;
  EXPECT_EQ(fset.Base(), 1);
  File* a = fset.AddFile("a.go", 10);
  File* b = fset.AddFile("b.go", 0);
  File* c = fset.AddFile("c.go", 5);
  ASSERT_TRUE(a && b && c);
  // Each file takes its size plus one position for its end.
  EXPECT_EQ(a->Base(), 1);
  // Base 1 plus size 10 plus the end position gives 12. The empty b still owns one position, so c
  // starts at 13, and 13 + 5 + 1 leaves 19.
  EXPECT_EQ(b->Base(), 12);
  EXPECT_EQ(c->Base(), 13);
  EXPECT_EQ(fset.Base(), 19);

  // Both edges of the ranges are asked for: 11 is the end position of a, 12 the only one of b. The
  // closing 5 returns to a after two misses, so a file remembered from an earlier look-up must not
  // decide the answer.
  const std::pair<Pos, const File*> lookups[] = {
      {kNoPos, nullptr}, {1, a}, {11, a}, {12, b}, {13, c}, {18, c}, {19, nullptr}, {-3, nullptr}, {5, a},
  };
  for (const auto& [p, want] : lookups) EXPECT_EQ(fset.FileOf(p), want) << p;
  EXPECT_EQ(fset.PositionFor(kNoPos, true).String(), "-");
  EXPECT_EQ(fset.PositionOf(12).String(), "b.go:1:1");

  // Base 19 plus this size passes the largest Pos. A refused file must leave Base() unchanged.
  EXPECT_EQ(fset.AddFile("huge.go", std::numeric_limits<Pos>::max() - 10), nullptr);
  EXPECT_EQ(fset.AddFile("negative.go", -1), nullptr);
  EXPECT_EQ(fset.Base(), 19);
}

TEST(FileTest, AddLinesOfText) {
  FileSet fset;
  // Newlines at 2, 5, 6 and 10 give starts 3, 6, 7 and 11; the last equals the file size and is
  // dropped.
  const std::string_view src = "ab\ncd\n\nefg\n";
  File* f = fset.AddFile("a.go", static_cast<int>(src.size()));
  f->AddLinesOf(src);
  f->AddLinesOf(src);  // again: nothing new
  EXPECT_EQ(f->LineCount(), 4);  // the final newline starts no line
  EXPECT_EQ(f->LineStart(2), f->PosOf(3));
  EXPECT_EQ(f->LineStart(3), f->PosOf(6));
  EXPECT_EQ(f->LineStart(4), f->PosOf(7));
}

TEST(FileTest, AddLinesOfIsAddLineForEachNewline) {
  std::string mixed;
  // Newlines fall on multiples of 11 and on the last byte of each full 64-byte block, whose line
  // start then belongs to the next block.
  for (int i = 0; i < 300; ++i) mixed += (i * 7) % 11 == 0 || i % 64 == 63 ? '\n' : 'x';
  // Blocks of 64 bytes with 0, 1, ... 8 newlines, spread over the block.
  std::string counted;
  for (int count = 0; count <= 8; ++count) {
    std::string block(64, 'x');
    // The newlines are at least 8 bytes apart before a shift of 0 to 4, so they neither coincide
    // nor leave the block: a count of 2 puts them at 2 and 35.
    for (int j = 0; j < count; ++j) block[static_cast<size_t>(j * 64 / count + (count + j) % 5)] = '\n';
    counted += block;
  }
  const std::string sources[] = {mixed,       std::string(130, '\n'), std::string(100, 'x'), mixed + "\n",
                                 "\n" + mixed, counted};
  // With and without the AVX2 path (where the processor has it).
  for (const bool without_avx2 : {false, true}) {
    lines_without_avx2 = without_avx2;
    for (const std::string& src : sources) {
      const int n = static_cast<int>(src.size());
      // A size below the text length must cut off the starts at or past it; a larger one lets the
      // start after a final newline count.
      for (const int size : {n, n - 5, n + 5}) {
        // A start already recorded at 70 means that AddLinesOf has to skip the ones at or below
        // it.
        for (const int first : {0, 70}) {
          FileSet fset;
          File* got = fset.AddFile("a.go", size);
          File* want = fset.AddFile("b.go", size);
          if (first > 0) {
            got->AddLine(first);
            want->AddLine(first);
          }
          got->AddLinesOf(src);
          for (int i = 0; i < n; ++i) {
            if (src[static_cast<size_t>(i)] == '\n') want->AddLine(i + 1);
          }
          ASSERT_EQ(got->LineCount(), want->LineCount()) << n << " " << size << " " << first << " " << without_avx2;
          for (int line = 1; line <= want->LineCount(); ++line) {
            EXPECT_EQ(got->LineStart(line) - got->Base(), want->LineStart(line) - want->Base()) << line;
          }
        }
      }
    }
  }
  lines_without_avx2 = false;
}

TEST(FileTest, AdjustedLineFromAnyHint) {
  FileSet fset;
  File* plain = fset.AddFile("a.go", 200);
  File* directed = fset.AddFile("b.go", 200);
  for (int offset = 3; offset < 200; offset += 1 + offset % 7) {
    plain->AddLine(offset);
    directed->AddLine(offset);
  }
  // From offset 50 on the reported lines count from 1000, while the hint must go on indexing the
  // real line table.
  directed->AddLineColumnInfo(50, "c.go", 1000, 0);
  for (File* f : {plain, directed}) {
    int hint = 0;
    // In order, backwards, in long jumps and from hints out of range.
    for (int offset = 0; offset <= 200; ++offset) {
      EXPECT_EQ(f->AdjustedLine(f->PosOf(offset), &hint), f->PositionOf(f->PosOf(offset)).line) << offset;
    }
    for (int offset = 200; offset >= 0; offset -= 3) {
      EXPECT_EQ(f->AdjustedLine(f->PosOf(offset), &hint), f->PositionOf(f->PosOf(offset)).line) << offset;
    }
    for (int offset : {0, 199, 5, 150, 151, 2, 200}) {
      for (int start : {-5, 0, 3, 40, 10000}) {
        hint = start;
        EXPECT_EQ(f->AdjustedLine(f->PosOf(offset), &hint), f->PositionOf(f->PosOf(offset)).line) << offset;
      }
    }
    hint = 0;
    EXPECT_EQ(f->AdjustedLine(kNoPos, &hint), 0);
  }
}

TEST(LineIndexTest, EveryOffsetFromEveryHint) {
  const std::vector<std::vector<int>> tables = {
      {0},
      {0, 1},
      {0, 3, 4, 10, 11, 12, 30},
      {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
      // Lines of uneven length, more than eight on either side of most hints.
      {0, 1, 5, 6, 7, 20, 21, 23, 40, 41, 42, 43, 50, 58, 59, 60, 75, 76, 80, 81, 99, 100, 101, 130, 131, 140}};
  for (const std::vector<int>& starts : tables) {
    for (int offset = 0; offset <= starts.back() + 3; ++offset) {
      // upper_bound finds the first start past offset, and the line is the one before it: in {0,
      // 3, 4, 10, ...} offset 5 gives 3 - 1 = 2. As starts[0] is 0, the result is never negative.
      const auto want = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
      for (size_t hint = 0; hint < starts.size(); ++hint) {
        EXPECT_EQ(LineIndexNear(starts.data(), starts.size(), offset, hint), want) << offset << " from " << hint;
        EXPECT_EQ(LineIndexSearch(starts.data(), starts.size(), offset, hint), want) << offset << " from " << hint;
      }
    }
  }
}

TEST(FileTest, LineTable) {
  FileSet fset;
  File* f = fset.AddFile("a.go", 10);  // "ab\ncd\n\nefg"
  // Repeated, decreasing and end-of-file offsets are ignored.
  for (int offset : {3, 3, 2, 6, 7, 10, 12}) f->AddLine(offset);
  EXPECT_EQ(f->LineCount(), 4);
  const std::pair<int, std::string_view> table[] = {
      {0, "a.go:1:1"}, {2, "a.go:1:3"}, {4, "a.go:2:2"}, {6, "a.go:3:1"}, {9, "a.go:4:3"}, {10, "a.go:4:4"},
  };
  // A column is the offset less its line's start, plus 1: offset 9 on the line from 7 is column 3.
  for (const auto& [offset, want] : table) {
    EXPECT_EQ(f->PositionOf(f->PosOf(offset)).String(), want);
    EXPECT_EQ(f->Offset(f->PosOf(offset)), offset);
  }
  EXPECT_EQ(f->PositionOf(f->PosOf(4)).offset, 4);
  EXPECT_EQ(f->Line(f->PosOf(9)), 4);
  EXPECT_EQ(f->LineStart(2), f->PosOf(3));
  EXPECT_EQ(f->LineStart(4), f->PosOf(7));
  EXPECT_EQ(f->LineStart(5), kNoPos);
  EXPECT_EQ(f->LineStart(0), kNoPos);
  EXPECT_FALSE(f->PositionOf(f->PosOf(11)).IsValid());  // beyond the file
}

TEST(FileTest, LineDirectives) {
  FileSet fset;
  File* f = fset.AddFile("dir/a.go", 40);
  for (int offset : {10, 20, 30}) f->AddLine(offset);
  f->AddLineColumnInfo(10, "x.go", 100, 0);
  f->AddLineColumnInfo(22, "y.go", 7, 3);
  f->AddLineColumnInfo(20, "z.go", 1, 1);  // out of order: ignored
  f->AddLineColumnInfo(40, "z.go", 1, 1);  // at the end, after others: ignored

  const struct {
    int offset;
    std::string_view adjusted;
    std::string_view raw;
  } table[] = {
      {0, "dir/a.go:1:1", "dir/a.go:1:1"},
      {9, "dir/a.go:1:10", "dir/a.go:1:10"},
      {10, "x.go:100", "dir/a.go:2:1"},   // no column in the directive: none shown
      {15, "x.go:100", "dir/a.go:2:6"},
      {21, "x.go:101", "dir/a.go:3:2"},   // lines count on from the directive
      {22, "y.go:7:3", "dir/a.go:3:3"},
      {25, "y.go:7:6", "dir/a.go:3:6"},   // same line: columns count on too
      {30, "y.go:8:1", "dir/a.go:4:1"},   // next line: the column is the real one
      {40, "y.go:8:11", "dir/a.go:4:11"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(fset.PositionOf(f->PosOf(c.offset)).String(), c.adjusted) << c.offset;
    EXPECT_EQ(fset.PositionFor(f->PosOf(c.offset), false).String(), c.raw) << c.offset;
  }
  EXPECT_EQ(f->Line(f->PosOf(25)), 3);

  // The first directive may sit at the very end of the file.
  File* g = fset.AddFile("b.go", 4);
  g->AddLineColumnInfo(4, "end.go", 9, 2);
  EXPECT_EQ(fset.PositionOf(g->PosOf(3)).String(), "b.go:1:4");
  EXPECT_EQ(fset.PositionOf(g->PosOf(4)).String(), "end.go:9:2");
}

// The string dies at the end of each pass, so the File has to keep its own copy, and the copies
// must stay in place while more are added. With no line starts recorded the 50 directives share
// one real line, and offset 99 takes the last of them, at 98.
TEST(FileTest, DirectiveNamesOutliveTheirSource) {
  FileSet fset;
  File* f = fset.AddFile("a.go", 100);
  for (int i = 0; i < 50; ++i) {
    std::string name = "generated_file_name_" + std::to_string(i) + ".go";
    f->AddLineColumnInfo(i * 2, name, i + 1, 0);
  }
  EXPECT_EQ(fset.PositionOf(f->PosOf(0)).String(), "generated_file_name_0.go:1");
  EXPECT_EQ(fset.PositionOf(f->PosOf(99)).String(), "generated_file_name_49.go:50");
}

}  // namespace
}  // namespace gofront::token
