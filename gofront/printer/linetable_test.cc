// The printer's line table against the file's own: every position of
// texts with short, empty and long lines, looked up in order, backwards and
// in jumps, before and after lines are merged.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gofront/printer/printer.h"
#include "gofront/token/position.h"

namespace gofront::printer {
namespace {

// Line of offset off in text, from 1, counting line starts as File does.
int ExpectedLine(const std::vector<int>& starts, int off) {
  int line = 0;
  for (int s : starts)
    if (s <= off) ++line;
  return line;
}

std::vector<int> StartsOf(const std::string& text) {
  std::vector<int> starts{0};
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(static_cast<int>(i + 1));
  return starts;
}

void CheckAll(const LineTable& lt, const token::File* f, const std::vector<int>& starts, const std::string& what) {
  const int size = f->Size();
  std::vector<int> order;
  for (int off = 0; off <= size; ++off) order.push_back(off);
  for (int off = size; off >= 0; --off) order.push_back(off);
  for (int k = 0; k <= size; ++k) order.push_back(static_cast<int>((static_cast<long>(k) * 7919) % (size + 1)));
  for (int off : order) {
    const token::Pos p = f->PosOf(off);
    const int want = ExpectedLine(starts, off);
    ASSERT_EQ(lt.Line(p), want) << what << " at offset " << off;
    int line = 0, column = 0;
    ASSERT_TRUE(lt.LineColumn(p, &line, &column));
    ASSERT_EQ(line, want) << what << " at offset " << off;
    ASSERT_EQ(column, off - starts[static_cast<size_t>(want) - 1] + 1) << what << " at offset " << off;
  }
  EXPECT_EQ(lt.Line(f->PosOf(0) - 1), 0) << what;
  EXPECT_EQ(lt.Line(f->PosOf(size) + 1), 0) << what;
}

TEST(LineTableTest, AgreesWithTheFileEverywhere) {
  const std::string long_line(300, 'x');
  const std::vector<std::string> texts = {
      "",
      "\n",
      "package p",
      "package p\n",
      "a\nb\nc\n",
      std::string(200, '\n'),
      long_line + "\n" + long_line,
      "a\n\n\n" + long_line + "\n\n" + std::string(63, 'y') + "\n" + std::string(64, 'z') + "\n\n",
      std::string(129, '\n') + "tail",
  };
  for (const std::string& text : texts) {
    token::FileSet fset;
    fset.AddFile("other.go", 17);  // a base above 1
    token::File* f = fset.AddFile("a.go", static_cast<int>(text.size()));
    ASSERT_NE(f, nullptr);
    f->AddLinesOf(text);
    std::vector<int> starts = StartsOf(text);
    ASSERT_EQ(f->LineCount(), static_cast<int>(starts.size()));
    LineTable lt(f);
    CheckAll(lt, f, starts, "text of " + std::to_string(text.size()) + " bytes");
    // Merging lines, as import sorting does, keeps every look-up right.
    while (lt.LineCount() > 1) {
      const int line = lt.LineCount() > 3 ? 2 : 1;
      lt.MergeLine(line);
      starts.erase(starts.begin() + line);
      CheckAll(lt, f, starts, "merged text of " + std::to_string(text.size()) + " bytes");
      // A copy outlives the table it was made from.
      auto copy = std::make_unique<LineTable>(lt);
      LineTable assigned;
      assigned = *copy;
      copy.reset();
      CheckAll(assigned, f, starts, "copy of merged text of " + std::to_string(text.size()) + " bytes");
    }
  }
}

}  // namespace
}  // namespace gofront::printer
