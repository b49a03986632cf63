// The model scan over small model directories made for each case.
#include "internal/parser/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "testsupport/testsupport.h"

namespace quorlet::scan {
namespace {

using Names = std::optional<std::vector<std::string>>;

// A models directory: file name → content. Content "<dir>" makes a
// directory, "<link:TARGET>" a symbolic link.
using Dir = std::map<std::string, std::string>;

// Lays the files out in a "models" directory below a fresh temporary root and returns the root,
// not the models directory. Callers scan root + "/models" and hand the root to RemoveAll once
// done.
std::string MakeModels(const Dir& dir) {
  std::string root = testsupport::MakeTempDir();
  std::string models = root + "/models";
  mkdir(models.c_str(), 0755);
  for (const auto& [name, content] : dir) {
    std::string path = models + "/" + name;
    if (content == "<dir>") {
      mkdir(path.c_str(), 0755);
    } else if (content.rfind("<link:", 0) == 0) {
      // Cuts the target out of the marker: "<link:nowhere.go>" has 17 characters, so 10 are taken
      // from index 6, giving "nowhere.go". A relative target resolves from the models directory,
      // and with no such entry there the link dangles.
      EXPECT_EQ(0, symlink(content.substr(6, content.size() - 7).c_str(), path.c_str()));
    } else {
      testsupport::WriteFile(path, content);
    }
  }
  return root;
}

struct Case {
  const char* name;
  Dir files;
  // std::nullopt and an empty list compare unequal, so a case without struct types must expect
  // nullopt.
  Names want;
};

TEST(GetStructNames, FindsTopLevelStructTypes) {
  // In the byte order case '.' (0x2E) sorts before 'Z', 'Z' before 'a', and "user.go" before
  // "user_test.go" because '.' is below '_' (0x5F). That gives Hidden, Z, A, B, U, T; "User.GO"
  // drops out because the suffix match is case-sensitive. In the "not models" case S alone has a
  // struct type written directly: N names another type, Q wraps its struct in parentheses, and
  // Inner is local to a function.
  const Case cases[] = {
      {"empty directory", {}, std::nullopt},
      {"no go files", {{"README.md", "x"}, {"user.go.bak", "package m\ntype U struct{}\n"}}, std::nullopt},
      {"no struct types",
       {{"m.go", "package m\nfunc F() {}\ntype I interface{}\nconst C = 1\nvar V int\n"}},
       std::nullopt},
      {"declaration order", {{"m.go", "package m\ntype User struct{}\ntype Order struct{ ID int }\n"}},
       Names{{"User", "Order"}}},
      {"file name byte order",
       {{"b.go", "package m\ntype B struct{}\n"},
        {"a.go", "package m\ntype A struct{}\n"},
        {"Z.go", "package m\ntype Z struct{}\n"},
        {"user_test.go", "package m_test\ntype T struct{}\n"},
        {"user.go", "package m\ntype U struct{}\n"},
        {".go", "package m\ntype Hidden struct{}\n"},
        {"User.GO", "package m\ntype Skipped struct{}\n"}},
       Names{{"Hidden", "Z", "A", "B", "U", "T"}}},
      {"grouped specs", {{"m.go", "package m\ntype (\n\tA struct{}\n\tB int\n\tC struct{ x int }\n)\n"}},
       Names{{"A", "C"}}},
      {"alias and generic", {{"m.go", "package m\ntype A = struct{ x int }\ntype G[T any] struct{ v T }\n"}},
       Names{{"A", "G"}}},
      {"not models",
       {{"m.go",
         "package m\ntype S struct{}\ntype N S\ntype P *struct{}\ntype L []struct{}\ntype Q (struct{})\n"
         "type I interface{}\ntype F func()\nvar v struct{}\nfunc f() { type Inner struct{} }\n"}},
       Names{{"S"}}},
      {"unexported and blank", {{"m.go", "package m\ntype user struct{}\ntype _ struct{}\n"}},
       Names{{"user", "_"}}},
      {"duplicates kept",
       {{"a.go", "package m\ntype U struct{}\ntype U struct{}\n"}, {"b.go", "package m\ntype U struct{}\n"}},
       Names{{"U", "U", "U"}}},
      {"non-ASCII name", {{"m.go", "package m\ntype Ärger struct{}\n"}}, Names{{"Ärger"}}},
      {"subdirectory not entered", {{"legacy", "<dir>"}, {"m.go", "package m\ntype M struct{}\n"}},
       Names{{"M"}}},
      {"package clause name not checked", {{"m.go", "package _\ntype M struct{}\n"}}, Names{{"M"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string root = MakeModels(c.files);
    StructNames got = GetStructNames(root + "/models");
    // EXPECT rather than ASSERT lets a failed case go on to RemoveAll and to the cases after it.
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.names, c.want);
    testsupport::RemoveAll(root);
  }
}

TEST(GetStructNames, Failures) {
  struct Failure {
    const char* name;
    Dir files;
    std::string want;  // with "M" standing for the models directory
  };
  // The scan works in file name order and stops at the first failure. With a broken b.go and a
  // directory c.go the syntax error is reported, c.go is not reached, and the name A already found
  // in a.go is dropped. The number in brackets leaves out the error that is printed, so "and 5
  // more errors" means six in total.
  const Failure cases[] = {
      {"directory as model file", {{"legacy.go", "<dir>"}}, "read M/legacy.go: is a directory"},
      {"dangling link", {{"old.go", "<link:nowhere.go>"}}, "open M/old.go: no such file or directory"},
      {"empty file", {{"a.go", ""}}, "M/a.go:1:1: expected ';', found 'EOF' (and 2 more errors)"},
      {"second file has a syntax error",
       {{"a.go", "package m\ntype A struct{}\n"}, {"b.go", "package m\nfunc {\n"}, {"c.go", "<dir>"}},
       "M/b.go:2:6: expected 'IDENT', found '{' (and 3 more errors)"},
      {"three errors",
       {{"a.go", "package m\nvar x = )\nvar y = )\nvar z = )\n"}},
       "M/a.go:2:9: expected operand, found ')' (and 5 more errors)"},
      {"two errors on one line", {{"a.go", "package m\nvar x = ) + )\n"}},
       "M/a.go:2:9: expected operand, found ')' (and 1 more errors)"},
      {"line directive renames the file", {{"a.go", "package m\n//line other.go:10\nvar x = )\n"}},
       "M/other.go:10: expected ';', found 'EOF' (and 1 more errors)"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    std::string root = MakeModels(c.files);
    std::string models = root + "/models";
    StructNames got = GetStructNames(models);
    std::string want = c.want;
    // Replaces just the letter M and keeps the slash, so "read M/legacy.go: ..." becomes "read
    // <models>/legacy.go: ...". The real path is known only once the directory has been made.
    if (size_t at = want.find("M/"); at != std::string::npos) want.replace(at, 1, models);
    EXPECT_EQ(got.error, want);
    EXPECT_EQ(got.names, std::nullopt);
    testsupport::RemoveAll(root);
  }
}

// Hostile model files end in an error in Go's form, without a crash.
TEST(GetStructNames, BadInput) {
  std::string random(1 << 16, '\0');
  uint32_t x = 12345;
  // A linear congruential generator with a fixed seed, so each run scans the same bytes. The
  // uint32_t arithmetic wraps modulo 2^32, and the top byte is used because the low bits of such a
  // generator repeat after short periods.
  for (char& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  struct Bad {
    const char* name;
    std::string src;
    std::string want;  // the error text after "M/a.go:"; empty: any error
  };
  // The NUL case passes its length, 24, because a std::string built from a plain literal would end
  // at the NUL. In the nesting case the first parenthesis is at column 9, so column 100009 is the
  // 100,001st one, the first beyond the limit.
  const Bad cases[] = {
      {"random bytes", random, ""},
      {"NUL byte", std::string("package p\nvar s = \"a\0b\"\n", 24), "2:11: illegal character NUL"},
      {"invalid UTF-8", "package p\nvar s = \"\xff\"\n", "2:10: illegal UTF-8 encoding"},
      {"unterminated 5 MB raw string", "package p\nvar s = `" + std::string(5'000'000, 'x'),
       "2:9: raw string literal not terminated"},
      {"10 MB line", [] {
         std::string s = "package p\nvar x = []int{";
         for (int i = 0; i < 3'400'000; ++i) s += "1, ";
         return s + "\n";
       }(),
       "2:10200016: expected ';', found 'EOF' (and 1 more errors)"},
      {"nesting beyond the limit",
       "package p\nvar x = " + std::string(100'001, '(') + "1" + std::string(100'001, ')') + "\n",
       "2:100009: exceeded max nesting depth"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    std::string root = MakeModels({{"a.go", c.src}});
    StructNames got = GetStructNames(root + "/models");
    std::string prefix = root + "/models/a.go:";
    EXPECT_EQ(got.error.substr(0, prefix.size()), prefix);
    // For the random bytes just the path prefix and the absent names are checked, not which error
    // came first.
    if (!c.want.empty()) {
      EXPECT_EQ(got.error.substr(prefix.size()), c.want);
    }
    EXPECT_EQ(got.names, std::nullopt);
    testsupport::RemoveAll(root);
  }
}

// The two failures come from different steps: a missing path fails when it is opened, while a
// regular file opens and fails when its entries are read.
TEST(GetStructNames, MissingOrNonDirectory) {
  std::string root = testsupport::MakeTempDir();
  EXPECT_EQ(GetStructNames(root + "/models").error, "open " + root + "/models: no such file or directory");
  testsupport::WriteFile(root + "/models", "not a directory");
  EXPECT_EQ(GetStructNames(root + "/models").error, "readdirent " + root + "/models: not a directory");
  testsupport::RemoveAll(root);
}

}  // namespace
}  // namespace quorlet::scan
