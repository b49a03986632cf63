// Fault injection: writes that fail part-way, files and directories that
// may not be written, model files that change under the scan, dangling
// links. Each run ends with the documented status and message, and no file
// is changed but those the run completed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "platform/fs/fs.h"
#include "testsupport/testsupport.h"

namespace {

std::string Bin() {
  const char* bin = std::getenv("QUORLET_BIN");
  return bin ? bin : "quorlet";
}

std::string FaultLib() {
  std::string bin = Bin();
  return bin.substr(0, bin.rfind('/') + 1) + "libquorlet_fault_inject.so";
}

// The messages of the log lines on standard error.
std::vector<std::string> Messages(const std::string& err) {
  static const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ([^\n]*)\n)");
  std::vector<std::string> out;
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  platform::fs::ReadDirNames(dir, &names);
  return names;
}

// An existing service file that lacks the required imports and is larger
// than the file-size limit used below.
std::string BigService() {
  std::string s = "package services\n\nimport \"fmt\"\n\n";
  for (int i = 0; i < 100; ++i) s += "// F" + std::to_string(i) + " prints.\nfunc F" + std::to_string(i) + "() { fmt.Println() }\n\n";
  return s;
}

class FaultTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = testsupport::MakeTempDir();
    chmod(root_.c_str(), 0755);
    mkdir((root_ + "/models").c_str(), 0755);
    mkdir((root_ + "/services").c_str(), 0755);
    testsupport::WriteFile(root_ + "/models/user.go", "package models\n\ntype User struct{}\n");
  }
  void TearDown() override {
    chmod((root_ + "/services").c_str(), 0755);
    testsupport::RemoveAll(root_);
  }
  testsupport::RunResult Run(std::vector<std::string> prefix) const {
    prefix.push_back(Bin());
    return testsupport::Run(prefix, {}, root_);
  }
  std::string Service() const { return testsupport::ReadFile(root_ + "/services/user.go"); }
  // A run as an unprivileged user, to whom permissions apply.
  testsupport::RunResult RunAsNobody() const {
    return Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  // The run ends after the name line with the fatal failure to open.
  void ExpectOpenFailure(const testsupport::RunResult& r) const {
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> want = {
        "User", "Error occured to open `User` service file: open services/user.go: permission denied"};
    EXPECT_EQ(Messages(r.err), want);
    EXPECT_EQ(Service(), "package services\n");
  }

  std::string root_;
};

TEST_F(FaultTest, WriteBeyondFileSizeLimit) {
  // Whether SIGXFSZ comes in ignored or at its default, the tool does not
  // die of it part-way through a file: the write fails, as in a Go
  // program, and the run reports it.
  for (const char* trap : {"trap '' XFSZ", "trap - XFSZ"}) {
    SCOPED_TRACE(trap);
    testsupport::WriteFile(root_ + "/services/user.go", BigService());
    auto r = Run({"bash", "-c", std::string(trap) + "; ulimit -f 2; exec \"$0\""});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> want = {
        "User", "Error occurred to writing formatted code in `User` service file: write services/user.go: file too large"};
    EXPECT_EQ(Messages(r.err), want);
    EXPECT_EQ(Service(), BigService());
    EXPECT_EQ(Entries(root_ + "/services"), std::vector<std::string>{"user.go"}) << "no temporary file is left";
  }
}

TEST_F(FaultTest, NewFileBeyondFileSizeLimitIsNotLeftBehind) {
  auto r = Run({"bash", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\""});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Messages(r.err), (std::vector<std::string>{"User", "Failed to write file: services/user.go"}));
  EXPECT_TRUE(Entries(root_ + "/services").empty()) << "no empty or cut-short file is left";
}

TEST_F(FaultTest, ReadOnlyServiceFileIsNotReplaced) {
  testsupport::WriteFile(root_ + "/services/user.go", "package services\n");
  chmod((root_ + "/services").c_str(), 0777);
  chmod((root_ + "/services/user.go").c_str(), 0444);
  ExpectOpenFailure(RunAsNobody());
}

TEST_F(FaultTest, ServicesDirectoryThatMayNotBeWritten) {
  testsupport::WriteFile(root_ + "/models/user.go", "package models\n\ntype User struct{}\n\ntype Zed struct{}\n");
  testsupport::WriteFile(root_ + "/services/user.go", "package services\n");
  chmod((root_ + "/services/user.go").c_str(), 0666);
  chmod((root_ + "/services").c_str(), 0555);
  ExpectOpenFailure(RunAsNobody());

  // A new file cannot be created there either.
  testsupport::RemoveAll(root_ + "/services/user.go");
  chmod((root_ + "/services").c_str(), 0555);
  auto r = RunAsNobody();
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> want = {"User", "Failed to create file: services/user.go"};
  EXPECT_EQ(Messages(r.err), want);
  EXPECT_TRUE(Entries(root_ + "/services").empty());
}

TEST_F(FaultTest, ModelFileChangesBetweenListingAndReading) {
  const std::pair<const char*, const char*> cases[] = {
      {"vanish", "Error: open models/user.go: no such file or directory"},
      {"dir", "Error: read models/user.go: is a directory"},
  };
  for (const auto& [kind, message] : cases) {
    SCOPED_TRACE(kind);
    testsupport::RemoveAll(root_ + "/models/user.go");
    testsupport::WriteFile(root_ + "/models/user.go", "package models\n\ntype User struct{}\n");
    auto r = Run({"env", "LD_PRELOAD=" + FaultLib(), "ASAN_OPTIONS=verify_asan_link_order=0",
                  "QUORLET_FAULT_PATH=models/user.go", std::string("QUORLET_FAULT_KIND=") + kind});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Messages(r.err), std::vector<std::string>{message});
    EXPECT_TRUE(Entries(root_ + "/services").empty());
  }
}

TEST_F(FaultTest, DanglingLinks) {
  // In models: the scan fails.
  ASSERT_EQ(symlink("nowhere.go", (root_ + "/models/old.go").c_str()), 0);
  auto r = Run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Messages(r.err), std::vector<std::string>{"Error: open models/old.go: no such file or directory"});
  unlink((root_ + "/models/old.go").c_str());

  // In services, to a missing directory: the file cannot be created.
  ASSERT_EQ(symlink("../gone/user.go", (root_ + "/services/user.go").c_str()), 0);
  r = Run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Messages(r.err), (std::vector<std::string>{"User", "Failed to create file: services/user.go"}));

  // In services, to a missing file in an existing directory: the target is
  // created and completed, and the link stays a link.
  mkdir((root_ + "/gone").c_str(), 0755);
  r = Run({});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat((root_ + "/services/user.go").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(testsupport::ReadFile(root_ + "/gone/user.go").find("type UserService struct {\n}\n"), std::string::npos);
}

}  // namespace
