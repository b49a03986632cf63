// The unified diff of gofmt -d: hunk shapes on small cases (taken from
// gofmt 1.19's output), and agreement with gofmt -d on distribution files
// whose indentation has been stripped.
#include "cmd/quorlet-fmt/diff.h"

#include <string>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

namespace quorlet_fmt {
namespace {

TEST(DiffTest, EqualTextsGiveNothing) { EXPECT_EQ(UnifiedDiff("a", "x\n", "b", "x\n"), ""); }

TEST(DiffTest, MissingNewlineIsMarked) {
  // The newline note is part of the old line's text, so the two sides never match and the line
  // shows as removed and added.
  EXPECT_EQ(UnifiedDiff("nonl.go.orig", "package p", "nonl.go", "package p\n"),
            "diff nonl.go.orig nonl.go\n--- nonl.go.orig\n+++ nonl.go\n@@ -1,1 +1,1 @@\n"
            "-package p\n\\ No newline at end of file\n+package p\n");
}

TEST(DiffTest, EmptySideCountsFromZero) {
  // An empty side has a count of 0, so its start is not raised to 1 and stays 0.
  EXPECT_EQ(UnifiedDiff("a", "", "b", "x\n"), "diff a b\n--- a\n+++ b\n@@ -0,0 +1,1 @@\n+x\n");
}

// The range is half-open: Lines(0, 6) gives v0 to v5, each line unique and so able to anchor a
// match.
std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += "var v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return s;
}

// Six unchanged lines between two changes still make two hunks.
TEST(DiffTest, SixCommonLinesSplitHunks) {
  std::string head = "package p\n\n";
  EXPECT_EQ(UnifiedDiff("gap6.go.orig", head + "var a=1\n" + Lines(0, 6) + "var b=2\n", "gap6.go",
                        head + "var a = 1\n" + Lines(0, 6) + "var b = 2\n"),
            "diff gap6.go.orig gap6.go\n--- gap6.go.orig\n+++ gap6.go\n"
            "@@ -1,6 +1,6 @@\n package p\n \n-var a=1\n+var a = 1\n var v0 = 0\n var v1 = 1\n var v2 = 2\n"
            "@@ -7,4 +7,4 @@\n var v3 = 3\n var v4 = 4\n var v5 = 5\n-var b=2\n+var b = 2\n");
}

TEST(DiffTest, FewCommonLinesJoinHunks) {
  EXPECT_EQ(UnifiedDiff("a", "1\nx\n2\n3\ny\n", "b", "1\nX\n2\n3\nY\n"),
            "diff a b\n--- a\n+++ b\n@@ -1,5 +1,5 @@\n 1\n-x\n+X\n 2\n 3\n-y\n+Y\n");
}

TEST(DiffTest, SameAsGofmt) {
  const std::string& root = testsupport::GoRoot();
  if (root.empty()) GTEST_SKIP() << "no Go toolchain";
  std::vector<std::string> files = testsupport::GoFiles(root + "/src/sort");
  std::vector<std::string> more = testsupport::GoFiles(root + "/src/fmt");
  files.insert(files.end(), more.begin(), more.end());
  std::string dir = testsupport::MakeTempDir();
  int compared = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string src = testsupport::ReadFile(files[i]);
    std::string stripped;
    bool line_start = true;
    for (char c : src) {
      // The flag stays set while blanks are dropped, so the whole indentation goes; files 0, 3, 6
      // and so on keep theirs.
      if (line_start && (c == ' ' || c == '\t') && (i % 3 != 0)) continue;
      line_start = c == '\n';
      stripped.push_back(c);
    }
    if (i % 5 == 0) stripped += "\n\n\nvar zz=1";  // and an unterminated last line
    std::string path = dir + "/f" + std::to_string(i) + ".go";
    testsupport::WriteFile(path, stripped);
    // The new text is gofmt's own output, so only the diff is under test, not our formatter.
    auto formatted = testsupport::Run({"gofmt", path});
    auto diff = testsupport::Run({"gofmt", "-d", path});
    if (formatted.status != 0) continue;
    EXPECT_EQ(UnifiedDiff(path + ".orig", stripped, path, formatted.out), diff.out) << files[i];
    ++compared;
  }
  testsupport::RemoveAll(dir);
  // Without this the test would pass even if gofmt had rejected every file.
  EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace quorlet_fmt
