// The quorlet command end to end: options, the found-models line, log
// lines and exit statuses, run as a child process in scratch projects.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>

#include "platform/fs/fs.h"
#include "testsupport/testsupport.h"

namespace {

// Runs the command as a child process in scratch Go projects and compares exit status, standard
// output, standard error and the files on disk with exact expected values. Project owns the
// temporary directory and removes it when it goes out of scope, so each test inspects the disk
// before that. Standard error goes through Messages where only the log text matters, because the
// time stamps differ from run to run. The binary's name comes from QUORLET_BIN and also appears in
// the usage listing, so both sides of that comparison take it from Bin.
std::string Bin() {
  const char* bin = std::getenv("QUORLET_BIN");
  return bin ? bin : "quorlet";
}

// A scratch project: models/ and services/ with the given model files.
using Files = std::vector<std::pair<std::string, std::string>>;

// The member root is initialised before the constructor body runs, so the directories and model
// files can be built under it at once. models/ is made in every case; services/ can be left out to
// provoke a failure.
struct Project {
  std::string root = testsupport::MakeTempDir();
  explicit Project(const Files& models = {}, bool with_services = true) {
    mkdir((root + "/models").c_str(), 0755);
    if (with_services) mkdir((root + "/services").c_str(), 0755);
    for (auto& [name, src] : models) testsupport::WriteFile(root + "/models/" + name, src);
  }
  // A copy would share root, and the first destructor to run would delete the directory under the
  // other.
  Project(const Project&) = delete;
  ~Project() { testsupport::RemoveAll(root); }
  // Takes the options without the program name. The working directory is root, so the default path
  // "." finds the project and messages show paths such as services/a.go.
  testsupport::RunResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), Bin());
    return testsupport::Run(args, {}, root);
  }
};

// Log lines: the time stamp and the message of each line.
std::vector<std::string> Messages(const std::string& err) {
  // The search passes over text that has no time stamp, so stray output does not show up in the
  // result. Tests that care about it look at the raw standard error too.
  static const std::regex line(R"((\d{4}/\d\d/\d\d \d\d:\d\d:\d\d) ([^\n]*)\n)");
  std::vector<std::string> out;
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) out.push_back((*it)[2]);
  return out;
}

// The options are listed by name, -f before -p, although main registers -p first.
std::string Usage(const std::string& name) {
  return "Usage of " + name +
         ":\n"
         "  -f\tpass -f to allow tool to overwrite exist functions and service structure\n"
         "  -p string\n"
         "    \tproject path (default \".\")\n";
}

TEST(Quorlet, HelpPrintsUsageAndExitsZero) {
  Project p;
  // One or two dashes are accepted, and a value after "=" does not stop -help from being
  // recognised.
  for (const char* arg : {"-h", "-help", "--help", "-help=1", "--h"}) {
    SCOPED_TRACE(arg);
    auto r = p.Run({arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Usage(Bin()));
  }
}

TEST(Quorlet, OptionErrorsExitTwo) {
  Project p;
  // An empty value after "=" is still a value, so "-f=" is refused. An unknown option is reported
  // with one dash and without its value: "--x=1" gives "-x".
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-f=yes"}, "invalid boolean value \"yes\" for -f: parse error"},
      {{"-f="}, "invalid boolean value \"\" for -f: parse error"},
      {{"-p"}, "flag needs an argument: -p"},
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"---p"}, "bad flag syntax: ---p"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  for (const auto& [args, first] : cases) {
    SCOPED_TRACE(args[0]);
    auto r = p.Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, first + "\n" + Usage(Bin()));
  }
}

TEST(Quorlet, ScanFailureIsReportedWithStatusOne) {
  testsupport::RunResult r;
  {
    // Project always creates models/, which must be missing here, so the test uses a bare
    // directory.
    std::string root = testsupport::MakeTempDir();
    r = testsupport::Run({Bin()}, {}, root);
    testsupport::RemoveAll(root);
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Messages(r.err), std::vector<std::string>{"Error: open models: no such file or directory"});
  // Matching the whole text proves that this one line is all there is, ended by a single newline
  // even though main passes a message that already ends in one.
  EXPECT_TRUE(std::regex_match(r.err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Error: open models: [^\n]*\n)")));
}

TEST(Quorlet, NoModelsPrintsNilList) {
  // A file with only a function yields no list at all, which prints as a nil slice. The update
  // loop is skipped and the run still succeeds.
  Project p(Files{{"doc.go", "package models\n\nfunc F() {}\n"}});
  auto r = p.Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Found models: []string(nil)\n");
  EXPECT_EQ(r.err, "");
}

TEST(Quorlet, ModelsAreListedAndLoggedInOrder) {
  Project p(Files{{"shop.go", "package models\n\ntype Order struct{}\n\ntype User struct{}\n"}});
  auto r = p.Run({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Found models: []string{\"Order\", \"User\"}\n");
  EXPECT_EQ(Messages(r.err), (std::vector<std::string>{"Order", "User"}));
}

TEST(Quorlet, ProjectPathOption) {
  // All cases share this project, so later successful runs meet the service file that the first
  // one created.
  Project p(Files{{"m.go", "package models\ntype M struct{}\n"}});
  mkdir((p.root + "/sub").c_str(), 0755);
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
    std::string out;
  };
  const Case cases[] = {
      {{"-p", ".."}, "/sub", "Found models: []string{\"M\"}\n"},
      {{"-p=.."}, "/sub", "Found models: []string{\"M\"}\n"},
      {{"--p", "..", "-f"}, "/sub", "Found models: []string{\"M\"}\n"},
      {{"-p="}, "", "Found models: []string{\"M\"}\n"},
      {{"-p", "x", "-p", "."}, "", "Found models: []string{\"M\"}\n"},
      {{".."}, "/sub", ""},  // positional: the run works on sub/, which has no models
      {{"--", "-p", ".."}, "/sub", ""},
  };
  // An empty -p= resolves to the working directory, and the last of several -p options wins.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), Bin());
    auto r = testsupport::Run(argv, {}, p.root + c.cwd);
    EXPECT_EQ(r.out, c.out);
    // The found-models line is printed only after a successful scan, so an empty expected output
    // also stands for status 1.
    EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << r.err;
  }
}

TEST(Quorlet, MissingServicesDirectoryIsFatal) {
  // Two models show that the run stops at the first failure: B is listed as found but never
  // logged.
  Project p(Files{{"m.go", "package models\ntype A struct{}\ntype B struct{}\n"}}, /*with_services=*/false);
  auto r = p.Run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Found models: []string{\"A\", \"B\"}\n");
  EXPECT_EQ(Messages(r.err), (std::vector<std::string>{"A", "Failed to create file: services/a.go"}));
}

TEST(Quorlet, SyntaxErrorInServiceFileIsFatal) {
  Project p(Files{{"m.go", "package models\ntype User struct{}\ntype Next struct{}\n"}});
  // The brace is the sixth character of the second line, hence 2:6 in the message.
  testsupport::WriteFile(p.root + "/services/user.go", "package services\nfunc {\n");
  auto r = p.Run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Messages(r.err),
            (std::vector<std::string>{
                "User", "Parsing error: .: services/user.go:2:6: expected 'IDENT', found '{'"}));
  EXPECT_EQ(testsupport::ReadFile(p.root + "/services/user.go"), "package services\nfunc {\n");
  struct stat st;
  EXPECT_NE(stat((p.root + "/services/next.go").c_str(), &st), 0) << "the next model must not be processed";
}

// A directory or an empty file at the service file's path: the parse step
// fails fatally and nothing on disk changes.
TEST(Quorlet, UnparsableServiceFileIsFatal) {
  struct Case {
    const char* name;
    bool directory;
    std::string message;
  };
  const Case cases[] = {
      {"directory", true, "Parsing error: .: read services/user.go: is a directory"},
      {"empty file", false, "Parsing error: .: services/user.go:1:1: expected 'package', found 'EOF'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p(Files{{"m.go", "package models\ntype User struct{}\n"}});
    std::string path = p.root + "/services/user.go";
    if (c.directory) {
      mkdir(path.c_str(), 0755);
    } else {
      testsupport::WriteFile(path, "");
    }
    auto r = p.Run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Messages(r.err), (std::vector<std::string>{"User", c.message}));
    struct stat st;
    // Ends the test if stat fails, since st would then hold nothing to check.
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(S_ISDIR(st.st_mode), c.directory);
    if (!c.directory) {
      EXPECT_EQ(st.st_size, 0) << "an empty file is not seeded";
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A constant rather than an #if around the test keeps its body compiled in sanitizer builds.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A service file whose formatting needs more memory than the process may
// have ends the run, and neither it nor the services directory changes.
TEST(Quorlet, OutOfMemoryEndsTheRunAndKeepsTheFile) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtimes reserve more address space than the limit";
  Project p(Files{{"m.go", "package models\ntype User struct{}\ntype Next struct{}\n"}});
  // Nested blocks: the output holds the square of the depth in tabs.
  constexpr int kDepth = 30000;
  std::string deep = "package services\n\nfunc f() {\n";
  // Opening lines are indented by 1 to 30000 tabs, and closing lines likewise, about 900 million
  // bytes in all. The limit below, 1800000 KiB, is only about twice that.
  for (int i = 0; i < kDepth; ++i) deep += "{\n";
  for (int i = 0; i < kDepth; ++i) deep += "}\n";
  deep += "}\n";
  const std::string path = p.root + "/services/user.go";
  testsupport::WriteFile(path, deep);
  // The shell receives the binary as $0. Through exec the tool takes the shell's place, keeping
  // the limit and handing its own exit status to the test.
  auto r = testsupport::Run({"sh", "-c", "ulimit -v 1800000 && exec \"$0\"", Bin()}, {}, p.root);
  EXPECT_EQ(r.status, 2);
  // The out-of-memory line carries no time stamp, so it is missing here and checked separately
  // below.
  EXPECT_EQ(Messages(r.err), std::vector<std::string>{"User"});
  EXPECT_TRUE(r.err.ends_with("\nfatal error: runtime: out of memory\n")) << r.err;
  EXPECT_EQ(testsupport::ReadFile(path), deep);
  std::vector<std::string> names;
  // The listing shows that no temporary file remains and that Next got no service file.
  platform::fs::ReadDirNames(p.root + "/services", &names);
  EXPECT_EQ(names, std::vector<std::string>{"user.go"});
}

}  // namespace
