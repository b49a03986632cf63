// quorlet-fmt as a command: its flags, standard input and fragments, the
// directory walk, -l, -w, -d, messages and exit statuses, compared with
// gofmt where the Go toolchain is installed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

namespace {

// The command under test: named by CTest, or found next to this program.
std::string Bin() {
  if (const char* b = std::getenv("QUORLET_FMT_BIN")) return b;
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "quorlet-fmt";
  std::string dir(self, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/') + 1) + "quorlet-fmt";
}

testsupport::RunResult Fmt(std::vector<std::string> args, std::string_view in = {},
                           const std::string& cwd = {}) {
  args.insert(args.begin(), Bin());
  return testsupport::Run(args, in, cwd);
}

bool HaveGofmt() { return !testsupport::GoRoot().empty(); }

// Where gofmt is installed: it gives what ours gave for args, run in cwd.
void ExpectAsGofmt(std::vector<std::string> args, const testsupport::RunResult& ours, const std::string& cwd) {
  if (!HaveGofmt()) return;
  args.insert(args.begin(), "gofmt");
  auto theirs = testsupport::Run(args, {}, cwd);
  EXPECT_EQ(ours.status, theirs.status);
  EXPECT_EQ(ours.out, theirs.out);
  EXPECT_EQ(ours.err, theirs.err);
}

class Dir {
 public:
  Dir() : path_(testsupport::MakeTempDir()) {}
  ~Dir() { testsupport::RemoveAll(path_); }
  const std::string& path() const { return path_; }
  std::string Put(const std::string& name, std::string_view text) const {
    std::string p = path_ + "/" + name;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) testsupport::Run({"mkdir", "-p", path_ + "/" + name.substr(0, slash)});
    testsupport::WriteFile(p, text);
    return p;
  }

 private:
  std::string path_;
};

constexpr const char* kUnformatted = "package p\nfunc f( ) {\nx:=1\n_=x\n}\n";
constexpr const char* kFormatted = "package p\n\nfunc f() {\n\tx := 1\n\t_ = x\n}\n";

TEST(QuorletFmtTest, StandardInput) {
  auto r = Fmt({}, kUnformatted);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kFormatted);
  EXPECT_EQ(r.err, "");
}

TEST(QuorletFmtTest, FragmentsOnStandardInput) {
  auto decls = Fmt({}, "var x=1\nfunc g(){}\n");
  EXPECT_EQ(decls.status, 0);
  EXPECT_EQ(decls.out, "var x = 1\n\nfunc g() {}\n");
  auto stmts = Fmt({}, "\tx:=1\n\tif x>0{\n\ty()}\n");
  EXPECT_EQ(stmts.status, 0);
  EXPECT_EQ(stmts.out, "\tx := 1\n\tif x > 0 {\n\t\ty()\n\t}\n");
}

TEST(QuorletFmtTest, SyntaxErrorOnStandardInput) {
  auto r = Fmt({}, "package p\nfunc f() {\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "<standard input>:2:12: expected '}', found 'EOF'\n");
}

TEST(QuorletFmtTest, WriteNeedsFiles) {
  auto r = Fmt({"-w"}, kUnformatted);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "error: cannot use -w with standard input\n");
}

TEST(QuorletFmtTest, UnknownFlag) {
  auto r = Fmt({"-x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "flag provided but not defined: -x\n");
  EXPECT_NE(r.err.find("usage: quorlet-fmt [flags] [path ...]\n"), std::string::npos);
  EXPECT_NE(r.err.find("  -l\tlist files whose formatting differs from gofmt's\n"), std::string::npos);
}

TEST(QuorletFmtTest, ListAndWrite) {
  Dir d;
  std::string bad = d.Put("bad.go", kUnformatted);
  std::string good = d.Put("good.go", kFormatted);
  ::chmod(bad.c_str(), 0640);
  auto l = Fmt({"-l", bad, good});
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.out, bad + "\n");

  auto w = Fmt({"-w", bad});
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.out, "");
  EXPECT_EQ(testsupport::ReadFile(bad), kFormatted);
  struct stat st;
  ASSERT_EQ(::stat(bad.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The directory holds no leftover temporary file.
  auto ls = testsupport::Run({"ls", "-a", d.path()});
  EXPECT_EQ(ls.out, ".\n..\nbad.go\ngood.go\n");
}

TEST(QuorletFmtTest, WriteLeavesFileWithSyntaxError) {
  Dir d;
  std::string f = d.Put("broken.go", "package p\nfunc f( {\n");
  auto r = Fmt({"-w", f});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(testsupport::ReadFile(f), "package p\nfunc f( {\n");
}

TEST(QuorletFmtTest, DirectoryWalk) {
  Dir d;
  d.Put("a.go", kUnformatted);
  d.Put(".hidden.go", kUnformatted);
  d.Put("notgo.txt", kUnformatted);
  d.Put("sub/b.go", kUnformatted);
  d.Put(".dir/c.go", kUnformatted);
  d.Put("sub/z/d.go", kFormatted);
  auto r = Fmt({"-l", d.path()});
  EXPECT_EQ(r.status, 0);
  // Hidden files are skipped, hidden directories are not; names in order.
  EXPECT_EQ(r.out, d.path() + "/.dir/c.go\n" + d.path() + "/a.go\n" + d.path() + "/sub/b.go\n");
}

TEST(QuorletFmtTest, ExplicitFilesAreFormattedWhateverTheirName) {
  Dir d;
  std::string f = d.Put(".x.txt", kUnformatted);
  auto r = Fmt({f});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kFormatted);
}

TEST(QuorletFmtTest, ErrorsKeepGoing) {
  Dir d;
  std::string bad = d.Put("a.go", "package p\nvar = 1\n");
  std::string good = d.Put("b.go", kUnformatted);
  auto r = Fmt({"-l", d.path() + "/missing.go", bad, good});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, good + "\n");
  EXPECT_EQ(r.err, "stat " + d.path() + "/missing.go: no such file or directory\n" + bad +
                       ":2:5: expected 'IDENT', found '='\n");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// quorlet-fmt -l on two files with at most kib KiB of address space.
testsupport::RunResult ListUnderLimit(int kib, const std::string& a, const std::string& b) {
  const std::string script = "ulimit -v " + std::to_string(kib) + " && exec \"$0\" -l \"$1\" \"$2\"";
  return testsupport::Run({"sh", "-c", script, Bin(), a, b});
}

// A file whose formatting needs more memory than the process may have
// fails with a message of its own, and the other files are still done.
TEST(QuorletFmtTest, OutOfMemoryFailsTheFileAlone) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtimes reserve more address space than the limit";
  Dir d;
  // Nested blocks: the output holds the square of the depth in tabs.
  constexpr int kDepth = 30000;
  std::string deep = "package p\n\nfunc f() {\n";
  for (int i = 0; i < kDepth; ++i) deep += "{\n";
  for (int i = 0; i < kDepth; ++i) deep += "}\n";
  deep += "}\n";
  std::string big = d.Put("deep.go", deep);
  std::string good = d.Put("b.go", kUnformatted);
  auto r = ListUnderLimit(1800000, big, good);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, good + "\n");
  EXPECT_EQ(r.err, big + ": out of memory\n");
}

// Where the process may not have the address space for its usual large
// stacks, deep files still format, on smaller ones.
TEST(QuorletFmtTest, DeepFileUnderAnAddressSpaceLimit) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtimes reserve more address space than the limit";
  Dir d;
  constexpr int kDepth = 90000;
  std::string deep = "package p\n\nvar x = " + std::string(kDepth, '(') + "1" + std::string(kDepth, ')') + "\n";
  std::string big = d.Put("deep.go", deep);
  std::string good = d.Put("b.go", kUnformatted);
  auto r = ListUnderLimit(400000, big, good);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, big + "\n" + good + "\n");  // gofmt drops the inner parentheses too
  EXPECT_EQ(r.err, "");
}

// Arguments that go back and forth between directories, through links, to
// missing ones and into files as if they were directories.
TEST(QuorletFmtTest, ArgumentsAcrossDirectories) {
  Dir d;
  d.Put("d/a.go", kUnformatted);
  d.Put("d/sub/b.go", kFormatted);
  d.Put("d/sub/c.go", kUnformatted);
  ASSERT_EQ(::symlink("sub", (d.path() + "/d/link").c_str()), 0);
  const std::vector<std::string> args = {
      "-l",    "d/a.go",        "d/missing/x.go",         "d/sub/c.go", "d/a.go/", "d/link/c.go",
      "d/sub", "d/sub/../a.go", d.path() + "/d/sub/b.go", "d/nope.go"};
  auto ours = Fmt(args, {}, d.path());
  EXPECT_EQ(ours.status, 2);
  EXPECT_EQ(ours.out, "d/a.go\nd/sub/c.go\nd/link/c.go\nd/sub/c.go\nd/sub/../a.go\n");
  EXPECT_EQ(ours.err,
            "stat d/missing/x.go: no such file or directory\nstat d/a.go/: not a directory\n"
            "stat d/nope.go: no such file or directory\n");
  ExpectAsGofmt(args, ours, d.path());
}

// Arguments named like Go files that are none: a directory is walked in
// its place among the others, a link to one is an entry of its own, and
// a missing file is reported as by a lookup.
TEST(QuorletFmtTest, GoNamedArgumentsThatAreNoFiles) {
  Dir d;
  d.Put("a.go", kUnformatted);
  d.Put("dir.go/b.go", kUnformatted);
  d.Put("dir.go/sub/c.go", kUnformatted);
  d.Put("dir.go/.d.go", kUnformatted);
  ASSERT_EQ(::symlink("dir.go", (d.path() + "/link.go").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (d.path() + "/dangling.go").c_str()), 0);
  const std::vector<std::string> args = {"-l",      "a.go", "dir.go", "a.go", "link.go", "dangling.go",
                                         "dir.go/", "./dir.go/sub/../b.go", "a.go/b.go"};
  auto ours = Fmt(args, {}, d.path());
  EXPECT_EQ(ours.status, 2);
  EXPECT_EQ(ours.out, "a.go\ndir.go/b.go\ndir.go/sub/c.go\na.go\ndir.go/b.go\ndir.go/sub/c.go\n./dir.go/sub/../b.go\n");
  EXPECT_EQ(ours.err,
            "read link.go: is a directory\nstat dangling.go: no such file or directory\n"
            "stat a.go/b.go: not a directory\n");
  ExpectAsGofmt(args, ours, d.path());
}

TEST(QuorletFmtTest, Diff) {
  Dir d;
  std::string f = d.Put("a.go", kUnformatted);
  auto r = Fmt({"-d", f});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "diff " + f + ".orig " + f + "\n--- " + f + ".orig\n+++ " + f +
                       "\n@@ -1,5 +1,6 @@\n package p\n-func f( ) {\n-x:=1\n-_=x\n+\n+func f() {\n+\tx "
                       ":= 1\n+\t_ = x\n }\n");
  EXPECT_EQ(testsupport::ReadFile(f), kUnformatted);
}

// The same files through gofmt and us: every flag combination must give
// the same output, errors and status.
TEST(QuorletFmtTest, SameAsGofmt) {
  if (!HaveGofmt()) GTEST_SKIP() << "no Go toolchain";
  Dir d;
  d.Put("a.go", kUnformatted);
  d.Put("b.go", kFormatted);
  d.Put("c.go", "package p\nvar x = )\nvar y = )\n");
  d.Put("sub/d.go", "package p\n\nimport (\n\t\"os\"\n\t\"fmt\"\n)\n\nvar _ = fmt.Sprint\nvar _ = os.Args");
  d.Put("sub/e.go", "// +build linux\n\npackage p\n");
  for (std::vector<std::string> flags : std::vector<std::vector<std::string>>{
           {}, {"-l"}, {"-d"}, {"-e"}, {"-l", "-d"}, {"-e", "-d"}}) {
    std::vector<std::string> args = flags;
    args.push_back(".");
    auto ours = Fmt(args, {}, d.path());
    args.insert(args.begin(), "gofmt");
    auto theirs = testsupport::Run(args, {}, d.path());
    std::string what;
    for (const std::string& f : flags) what += f + " ";
    EXPECT_EQ(ours.status, theirs.status) << what;
    EXPECT_EQ(ours.out, theirs.out) << what;
    EXPECT_EQ(ours.err, theirs.err) << what;
  }
}

}  // namespace
