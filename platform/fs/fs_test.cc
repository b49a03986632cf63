/*
 * Checks the file system helpers against real directory trees and pins their exact error texts,
 * and checks path cleaning and joining with plain tables. The fixture gives each of its tests a
 * fresh root, and test paths are built on it through At. The cached and combined readers are
 * compared with the plain functions or system calls, which serve as the reference. Checks that
 * need fewer privileges, tight resource limits or a fatal signal run in a child process, so the
 * test process keeps its own state and reads the outcome from the exit status. Directories made
 * inaccessible get their permission bits back before TearDown removes the tree.
 */
#include "platform/fs/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace platform::fs {
namespace {

TEST(ErrnoTextTest, GoWording) {
  struct Case {
    int errnum;
    const char* want;
  };
  // ESTALE and ERFKILL pin Go's wording, capitals included, so lowercasing the C library's
  // messages would not do. 133 has a name on Linux (EHWPOISON), yet it must come out as a bare
  // number, like zero and negative values.
  const Case cases[] = {
      {ENOENT, "no such file or directory"},
      {EACCES, "permission denied"},
      {ENOTDIR, "not a directory"},
      {EISDIR, "is a directory"},
      {EFBIG, "file too large"},
      {EINVAL, "invalid argument"},
      {ESTALE, "stale NFS file handle"},
      {ERFKILL, "operation not possible due to RF-kill"},
      {41, "errno 41"},  // numbers Linux leaves unused
      {0, "errno 0"},
      {-1, "errno -1"},
      {133, "errno 133"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrnoText(c.errnum), c.want) << c.errnum;
  EXPECT_EQ(PathError("open", "models", ENOENT), "open models: no such file or directory");
}

// A directory tree made fresh for each test.
class FsTest : public testing::Test {
 protected:
  void SetUp() override { root_ = testsupport::MakeTempDir(); }
  void TearDown() override { testsupport::RemoveAll(root_); }
  // The name is appended as it stands, without cleaning, so a trailing slash, a doubled slash or
  // ".." reaches the function under test unchanged.
  std::string At(const std::string& name) const { return root_ + "/" + name; }
  void Touch(const std::string& name, std::string_view data = {}) { testsupport::WriteFile(At(name), data); }
  // Makes one level only, so parents must be made first. A failed ASSERT here leaves just this
  // helper; the calling test goes on.
  void MakeDir(const std::string& name) { ASSERT_EQ(::mkdir(At(name).c_str(), 0777), 0); }
  // The target is stored as given and not put through At. A relative target is resolved from the
  // directory that holds the link, so "nowhere" dangles and "a.go" means the sibling of the link.
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), At(name).c_str()), 0);
  }

  std::string root_;
};

TEST_F(FsTest, ReadDirNamesSortsInByteOrder) {
  // The names are created out of order and chosen to tell byte order from other orders: "Z" (0x5A)
  // sorts before "b" (0x62), "user.go" before "user_test.go" because "." (0x2E) is less than "_"
  // (0x5F), and "é", whose first UTF-8 byte is 0xC3, comes last only if bytes compare as unsigned.
  for (const char* name : {"user_test.go", "user.go", "b.go", "Z.go", ".go", ".hidden", "é.go"}) Touch(name);
  MakeDir("sub");
  // This name must be missing from the result, since subdirectories are not entered.
  Touch("sub/inner.go");
  Link("nowhere", "dangling.go");
  std::vector<std::string> names;
  EXPECT_EQ(ReadDirNames(root_, &names), "");
  EXPECT_EQ(names, (std::vector<std::string>{".go", ".hidden", "Z.go", "b.go", "dangling.go", "sub", "user.go",
                                             "user_test.go", "é.go"}));

  MakeDir("empty");
  // The vector still holds the nine names from the call above, so this also shows that old content
  // is dropped rather than added to.
  EXPECT_EQ(ReadDirNames(At("empty"), &names), "");
  EXPECT_TRUE(names.empty());
}

TEST_F(FsTest, ReadDirNamesErrors) {
  Touch("file");
  Link("nowhere", "dangling");
  struct Case {
    std::string dir;
    std::string want;
  };
  // A regular file opens without error and fails only when its entries are read, hence
  // "readdirent" for "file" but "open" for "file/x", where the path walk itself fails. An empty
  // path leaves nothing between "open " and the colon.
  const Case cases[] = {
      {At("missing"), "open " + At("missing") + ": no such file or directory"},
      {At("dangling"), "open " + At("dangling") + ": no such file or directory"},
      {At("file"), "readdirent " + At("file") + ": not a directory"},
      {At("file/x"), "open " + At("file/x") + ": not a directory"},
      {"", "open : no such file or directory"},
  };
  for (const Case& c : cases) {
    // Both outputs start non-empty, so the checks below prove that a failure clears them.
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(ReadDirNames(c.dir, &names), c.want);
    EXPECT_TRUE(names.empty());
    std::vector<DirEntry> entries(1);
    EXPECT_EQ(ReadDirEntries(c.dir, &entries), c.want);
    EXPECT_TRUE(entries.empty());
  }
}

// ReadDirEntries gives ReadDirNames' names with their types, where the
// file system tells them: links are not followed.
TEST_F(FsTest, ReadDirEntriesTellDirectoriesWithoutFollowingLinks) {
  Touch("b.go");
  MakeDir("a");
  MakeDir("c.go");
  Link("a", "link");
  Link("nowhere", "dangling.go");
  std::vector<std::string> names;
  ASSERT_EQ(ReadDirNames(root_, &names), "");
  std::vector<DirEntry> entries;
  ASSERT_EQ(ReadDirEntries(root_, &entries), "");
  ASSERT_EQ(entries.size(), names.size());
  // Parallel to the sorted names: a, b.go, c.go, dangling.go, link. "c.go" is a directory despite
  // its suffix, and "link" counts as kOther although it points to one.
  const DirEntry::Type want[] = {DirEntry::kDirectory, DirEntry::kOther, DirEntry::kDirectory, DirEntry::kOther,
                                 DirEntry::kOther};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, names[i]);
    // File systems may leave the type out, so kUnknown is accepted and only a definite answer is
    // compared.
    if (entries[i].type != DirEntry::kUnknown) {
      EXPECT_EQ(entries[i].type, want[i]) << names[i];
    }
  }
}

TEST_F(FsTest, PermissionDenied) {
  MakeDir("locked");
  Touch("secret.go", "package x");
  ASSERT_EQ(::chmod(At("locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(At("secret.go").c_str(), 0), 0);
  // Shared by the direct run and the child run. It prints both texts because a child reports only
  // an exit code, which would not show what differed.
  const auto check = [this] {
    std::vector<std::string> names;
    std::string contents;
    const std::string dir_err = ReadDirNames(At("locked"), &names);
    const std::string file_err = ReadFile(At("secret.go"), &contents);
    std::fprintf(stderr, "%s\n%s\n", dir_err.c_str(), file_err.c_str());
    return dir_err == "open " + At("locked") + ": permission denied" &&
           file_err == "open " + At("secret.go") + ": permission denied";
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
  } else {
    // Permission bits do not stop root, so the checks run in a child that
    // has given up its privileges.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    // EXPECT_EXIT runs the block in a child process, so the test process stays root for the
    // clean-up. The group is changed first, because after setuid the process would no longer be
    // allowed to change it. Exit code 3 means that privileges could not be dropped, 1 that a text
    // was wrong.
    EXPECT_EXIT(
        {
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
          std::_Exit(check() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
  ::chmod(At("locked").c_str(), 0755);
}

TEST_F(FsTest, ReadFile) {
  const std::string big(200000, 'x');
  Touch("big.go", big);
  Touch("empty.go");
  MakeDir("legacy.go");
  Link("nowhere", "old.go");
  Link("big.go", "link.go");

  std::string contents;
  EXPECT_EQ(ReadFile(At("big.go"), &contents), "");
  EXPECT_EQ(contents, big);
  EXPECT_EQ(ReadFile(At("link.go"), &contents), "");
  EXPECT_EQ(contents, big);
  EXPECT_EQ(ReadFile(At("empty.go"), &contents), "");
  EXPECT_EQ(contents, "");

  // A directory can be opened for reading, so the failure shows up at the read and the text begins
  // with "read".
  EXPECT_EQ(ReadFile(At("legacy.go"), &contents), "read " + At("legacy.go") + ": is a directory");
  EXPECT_EQ(ReadFile(At("old.go"), &contents), "open " + At("old.go") + ": no such file or directory");
  EXPECT_EQ(ReadFile(At("missing.go"), &contents), "open " + At("missing.go") + ": no such file or directory");
  // The explicit lengths keep the NUL byte in both strings: 5 for "open ", 3 for the path, 2 for
  // ": " and 16 for the description make 26. Passed on as a C string, the path would be cut to
  // "a".
  EXPECT_EQ(ReadFile(std::string("a\0b", 3), &contents), std::string("open a\0b: invalid argument", 26));
}

// FileReader gives what ReadFile gives, file after file with its memory
// reused: after a larger file, for a file whose size is unknown (a pipe)
// or wrong (/proc reports 0), and for each error.
TEST_F(FsTest, FileReaderReadsAsReadFile) {
  const std::string big(200000, 'x');
  Touch("big.go", big);
  Touch("small.go", "package p\n");
  Touch("empty.go");
  MakeDir("legacy.go");
  Link("nowhere", "old.go");
  Link("big.go", "link.go");
  const std::string fifo = At("pipe.go");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  std::string piped;
  // The lines add up to 318,890 bytes, more than a pipe holds by default, so the writer blocks
  // until the reader drains it and the content cannot arrive in one read.
  for (int i = 0; i < 30000; ++i) piped += "line " + std::to_string(i) + "\n";  // over 64 KiB
  // The writer must be a process of its own, since opening a FIFO for writing waits for a reader,
  // and the reverse. It leaves through _Exit so that it does not run the rest of the test or its
  // TearDown.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::alarm(60);  // not left waiting for a reader that never comes
    testsupport::WriteFile(fifo, piped);
    std::_Exit(0);
  }
  struct Case {
    std::string path;
    std::string error;
  };
  // The order matters because one reader serves all rows: after the 200,000 bytes of big.go the
  // small file fits in memory already held, then the pipe needs more than that, and the later
  // files are read after a larger one again.
  const Case cases[] = {
      {At("big.go"), ""},
      {At("small.go"), ""},
      {At("pipe.go"), ""},
      {At("link.go"), ""},
      {At("empty.go"), ""},
      {"/proc/self/cmdline", ""},
      {At("legacy.go"), "read " + At("legacy.go") + ": is a directory"},
      {At("old.go"), "open " + At("old.go") + ": no such file or directory"},
      {At("missing.go"), "open " + At("missing.go") + ": no such file or directory"},
      {At("small.go/x"), "open " + At("small.go/x") + ": not a directory"},
      {std::string("a\0b", 3), std::string("open a\0b: invalid argument", 26)},
  };
  FileReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string_view got = "stale";
    EXPECT_EQ(reader.Read(c.path, &got), c.error);
    std::string want;
    // The FIFO can be read only once, because its writer is gone afterwards, so its content is
    // compared with the string in memory instead of a second read.
    if (c.path == fifo) {
      want = piped;
    } else if (c.error.empty()) {
      want = testsupport::ReadFile(c.path);
      std::string read;
      EXPECT_EQ(ReadFile(c.path, &read), "");
      EXPECT_EQ(read, want);
    }
    EXPECT_EQ(got, want);
    if (c.error.empty()) {
      // Looks one byte past the view on purpose: Read promises a NUL there, for an empty file too.
      EXPECT_EQ(got.data()[got.size()], '\0');
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// ReadUnlessDirectory answers as Stat, then Read for what is no directory,
// would: the errors of the lookup itself are Stat's, those after it Read's,
// also where only permissions tell them apart.
TEST_F(FsTest, ReadUnlessDirectoryAnswersAsStatThenRead) {
  Touch("a.go", "package a\n");
  MakeDir("dir.go");
  Link("dir.go", "dirlink.go");
  Link("nowhere", "dangling.go");
  MakeDir("locked.go");
  MakeDir("closed");
  Touch("closed/in.go", "package in\n");
  Touch("secret.go", "package secret\n");
  const std::vector<std::string> paths = {
      At("a.go"),      At("dir.go"),      At("dirlink.go"),   At("dangling.go"), At("missing.go"),
      At("a.go/x.go"), At("locked.go"),   At("closed/in.go"), At("secret.go"),   At("a.go") + "/",
  };
  // The answer of each path, as "error|is_dir|contents".
  const auto answers = [&](bool separately) {
    std::string all;
    FileReader reader;
    for (const std::string& path : paths) {
      std::string_view contents = "stale";
      // Starts as true so that a call which forgets to set it shows up as "dir" in the report.
      bool is_dir = true;
      std::string err;
      if (separately) {
        StatInfo info;
        err = Stat(path, &info);
        is_dir = err.empty() && info.is_dir;
        contents = {};
        if (err.empty() && !is_dir) err = reader.Read(path, &contents);
      } else {
        err = reader.ReadUnlessDirectory(path, &contents, &is_dir);
      }
      all += err + "|" + (is_dir ? "dir" : "") + "|" + std::string(contents) + "\n";
    }
    return all;
  };
  const std::string want = answers(true);
  EXPECT_EQ(answers(false), want);
  // These two checks make sure that the reference really contains a failed lookup and a directory;
  // otherwise two equally poor reports would pass as equal.
  EXPECT_NE(want.find("stat " + At("dangling.go") + ": no such file or directory|"), std::string::npos);
  EXPECT_NE(want.find("|dir|"), std::string::npos);
  // With mode 0, locked.go can still be looked up but not opened, and must still be reported as a
  // directory. Next, closed/in.go fails in the lookup ("stat ...") and secret.go only when opened
  // ("open ..."). The child exits with 3 if it cannot drop privileges, 4 if the reference lacks
  // these refusals and 1 if the two reports differ.
  ASSERT_EQ(::chmod(At("locked.go").c_str(), 0), 0);
  ASSERT_EQ(::chmod(At("closed").c_str(), 0), 0);
  ASSERT_EQ(::chmod(At("secret.go").c_str(), 0), 0);
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  // Permission bits do not stop root: the rest runs in a child that has
  // given up its privileges where need be.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        const std::string locked = answers(true);
        const bool denied = locked.find("stat " + At("closed/in.go") + ": permission denied|") != std::string::npos &&
                            locked.find("open " + At("secret.go") + ": permission denied|") != std::string::npos;
        std::_Exit(!denied ? 4 : answers(false) == locked ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  ::chmod(At("closed").c_str(), 0755);
  ::chmod(At("locked.go").c_str(), 0755);
}

// DirCache finds what the whole path finds, in the directory held or in
// another, and gives the same errors, also for a path too long to be
// looked up although its directory is held.
TEST_F(FsTest, DirCacheLooksUpAsThePath) {
  Touch("a.go", "abc");
  MakeDir("dir");
  Touch("dir/b.go", "package b");
  Link("dir", "dirlink");
  Link("nowhere", "dangling.go");
  // A directory whose path leaves no room for a long name in it.
  std::string deep = "deep";
  MakeDir(deep);
  // Each round adds 201 bytes and the loop stops once the path has at least PATH_MAX - 300, so the
  // directory and short.go in it can still be reached by their full paths.
  while (At(deep).size() < PATH_MAX - 300) {
    deep += "/" + std::string(200, 'd');
    MakeDir(deep);
  }
  Touch(deep + "/short.go", "x");
  // The last element has 253 bytes, within the usual limit of 255 for a name, so only the path as
  // a whole is too long. PATH_MAX counts the closing NUL, which is why a length equal to it
  // already fails.
  const std::string too_long = At(deep + "/" + std::string(250, 'n') + ".go");
  ASSERT_GE(too_long.size(), static_cast<size_t>(PATH_MAX));
  std::vector<std::string> paths;
  // The sequence moves between staying in one directory, leaving it and coming back, with failures
  // in between, since the answer to one path must not depend on the path before it.
  for (const char* name : {"a.go", "missing.go", "dir", "dir/", "dir/b.go", "dir/../a.go", "dirlink/b.go", "dir/a.go",
                           "dangling.go", "a.go/x", "a.go/", "missing/b.go", "dirlink/../a.go", "dir//b.go", "dir/./b.go",
                           "dir/b.go"}) {
    paths.push_back(At(name));
  }
  // short.go comes right before the overlong path so that their directory is already held. Looking
  // up just the last element there would report a missing file instead of a path that is too long.
  paths.insert(paths.end(), {At(deep + "/short.go"), too_long, "/", "relative.go", std::string("a\0b", 3), At("a.go")});
  DirCache cache;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path.substr(0, 100));
    StatInfo want, got;
    const std::string want_error = Stat(path, &want);
    EXPECT_EQ(cache.Stat(path, &got), want_error);
    EXPECT_EQ(got.is_dir, want.is_dir);
    EXPECT_EQ(got.is_regular, want.is_regular);
    EXPECT_EQ(got.size, want.size);

    errno = 0;
    // open(2) would stop at the NUL byte and look for "a", so for such a path the expected result
    // is set by hand to -1 with EINVAL.
    const int direct = path.find('\0') == std::string::npos ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const int direct_errno = path.find('\0') == std::string::npos ? errno : EINVAL;
    const int cached = cache.Open(path, O_RDONLY);
    // Saved at once, because later calls may overwrite errno.
    const int cached_errno = errno;
    EXPECT_EQ(cached >= 0, direct >= 0);
    if (cached < 0) {
      EXPECT_EQ(ErrnoText(cached_errno), ErrnoText(direct_errno));
    }
    if (cached >= 0 && direct >= 0) {
      struct stat a, b;
      ASSERT_EQ(::fstat(cached, &a), 0);
      ASSERT_EQ(::fstat(direct, &b), 0);
      // Device and inode number together identify a file, so this proves that both descriptors
      // refer to the same one and not merely to equal content.
      EXPECT_TRUE(a.st_dev == b.st_dev && a.st_ino == b.st_ino) << "not the same file";
    }
    if (cached >= 0) ::close(cached);
    if (direct >= 0) ::close(direct);
  }
}

// When the directory held takes the last descriptor the process may have,
// the file is opened all the same.
TEST_F(FsTest, DirCacheGivesUpItsDescriptorForTheFile) {
  MakeDir("dir");
  Touch("dir/a.go", "package a");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A limit of 64 allows descriptors 0 to 63. The dup loop takes all that are free, and closing
    // 63 leaves room for exactly one, which the directory and the file then compete for. The limit
    // is set in the child only.
    struct rlimit lim = {64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(3);
    while (::dup(0) >= 0) {
    }
    ::close(63);  // the one descriptor left
    DirCache cache;
    // Succeeds only if the file ends up with the single free descriptor, so the cache cannot
    // insist on keeping the directory open.
    _exit(cache.Open(At("dir/a.go"), O_RDONLY) >= 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(FsTest, StatFollowsLinks) {
  Touch("file", "abc");
  MakeDir("dir");
  Link("file", "filelink");
  Link("nowhere", "dangling");
  EXPECT_TRUE(Stat(At("file")));
  EXPECT_TRUE(Stat(At("dir")));
  EXPECT_TRUE(Stat(At("filelink")));
  EXPECT_FALSE(Stat(At("dangling")));
  EXPECT_FALSE(Stat(At("missing")));

  StatInfo info;
  EXPECT_EQ(Stat(At("filelink"), &info), "");
  EXPECT_TRUE(info.is_regular);
  EXPECT_FALSE(info.is_dir);
  // 3 is the length of "abc" in the target; the link's own size would be 4, the length of "file".
  EXPECT_EQ(info.size, 3);
  EXPECT_EQ(Stat(At("dir"), &info), "");
  EXPECT_TRUE(info.is_dir);
  EXPECT_EQ(Stat(At("file/x"), &info), "stat " + At("file/x") + ": not a directory");
}

TEST_F(FsTest, CreateTruncateAndWrite) {
  // The umask belongs to the whole process, so it is fixed here for a known result (0666 without
  // 022 is 0644) and put back below.
  const mode_t old_mask = ::umask(022);
  EXPECT_EQ(WriteFile(At("new.go"), "package services\n"), "");
  EXPECT_EQ(testsupport::ReadFile(At("new.go")), "package services\n");
  struct stat st;
  ASSERT_EQ(::stat(At("new.go").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Truncating keeps the existing permission bits.
  ASSERT_EQ(::chmod(At("new.go").c_str(), 0600), 0);
  {
    // The inner scope ends the File's life, and with it the descriptor, before the content is
    // checked.
    File file;
    EXPECT_EQ(File::CreateTruncate(At("new.go"), &file), "");
    EXPECT_TRUE(file.is_open());
    // Truncation happens on opening, so the old content is gone before anything is written.
    EXPECT_EQ(testsupport::ReadFile(At("new.go")), "");
    EXPECT_EQ(file.Write("a"), "");
    // The second write continues where the first one ended, giving "abc".
    EXPECT_EQ(file.Write("bc"), "");
  }
  EXPECT_EQ(testsupport::ReadFile(At("new.go")), "abc");
  ASSERT_EQ(::stat(At("new.go").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::umask(old_mask);

  MakeDir("dir");
  File file;
  // Missing parent directories are not created.
  EXPECT_EQ(File::CreateTruncate(At("services/user.go"), &file),
            "open " + At("services/user.go") + ": no such file or directory");
  EXPECT_EQ(File::CreateTruncate(At("dir"), &file), "open " + At("dir") + ": is a directory");
  // Neither failed attempt may leave the File holding a descriptor.
  EXPECT_FALSE(file.is_open());
}

TEST_F(FsTest, ReplaceFileKeepsModeAndFollowsLinks) {
  Touch("a.go", "old");
  // 0640 differs both from 0644, which a new file gets under the common umask 022, and from
  // mkstemp's 0600, so it can hardly appear unless it is copied from the old file.
  ASSERT_EQ(::chmod(At("a.go").c_str(), 0640), 0);
  Link("a.go", "link.go");
  ReplaceResult r = ReplaceFile(At("link.go"), "new content");
  EXPECT_EQ(r.stage, ReplaceResult::kOk) << r.error;
  EXPECT_EQ(testsupport::ReadFile(At("a.go")), "new content");
  struct stat st;
  // lstat looks at the link itself. Renaming over the link's own path would have put a regular
  // file here and left a.go with its old content.
  ASSERT_EQ(::lstat(At("link.go").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays";
  ASSERT_EQ(::stat(At("a.go").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::vector<std::string> names;
  ASSERT_EQ(ReadDirNames(root_, &names), "");
  EXPECT_EQ(names, (std::vector<std::string>{"a.go", "link.go"})) << "no temporary file is left";
}

// A write that fails part-way (here: beyond the file-size limit) leaves the
// old content in place, whether the process survives the failure or dies.
TEST_F(FsTest, ReplaceFileFailureKeepsOldContent) {
  std::string old(1000, 'o');
  Touch("a.go", old);
  // Passing the limit raises SIGXFSZ. If that is ignored, the write fails with EFBIG and
  // ReplaceFile must report kWrite; if not, the signal kills the process in the middle of the
  // write.
  for (bool ignore_sigxfsz : {true, false}) {
    SCOPED_TRACE(ignore_sigxfsz);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (ignore_sigxfsz) signal(SIGXFSZ, SIG_IGN);
      // Of the 5000 bytes the first 100 fit, so the failure comes after a partial write. The limit
      // holds for the child only, and the parent can still check the file.
      struct rlimit lim = {100, 100};
      setrlimit(RLIMIT_FSIZE, &lim);
      ReplaceResult r = ReplaceFile(At("a.go"), std::string(5000, 'n'));
      _exit(r.stage == ReplaceResult::kWrite && r.error == "write " + At("a.go") + ": file too large" ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (ignore_sigxfsz) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    }
    EXPECT_EQ(testsupport::ReadFile(At("a.go")), old);
  }
}

TEST_F(FsTest, ReplaceFileInUnwritableDirectory) {
  // Run as an unprivileged user in a child when we are root.
  MakeDir("ro");
  Touch("ro/a.go", "old");
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(At("ro/a.go").c_str(), 0644), 0);
  // Without write permission on the directory no temporary file can be made in it. A child that
  // was root fails even earlier, as the file belongs to root and 0644 gives others no write
  // access. Both routes must end in kOpen with the same text.
  ASSERT_EQ(::chmod(At("ro").c_str(), 0555), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
    ReplaceResult r = ReplaceFile(At("ro/a.go"), "new");
    _exit(r.stage == ReplaceResult::kOpen && r.error == "open " + At("ro/a.go") + ": permission denied" ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ::chmod(At("ro").c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(testsupport::ReadFile(At("ro/a.go")), "old");
}

TEST(PathTest, Clean) {
  struct Case {
    const char* in;
    const char* want;
  };
  // A ".." removes the element before it, if there is one: "a/../.." drops "a" and keeps the
  // second "..". In a rooted path a ".." at the top vanishes, so "/../a/../.." ends as "/". Names
  // such as "..." and "..b" are ordinary elements.
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a/", "a"},
      {"a//b", "a/b"},
      {"./a/./b/.", "a/b"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"../a", "../a"},
      {"a/../..", ".."},
      {"../../a/..", "../.."},
      {"/..", "/"},
      {"/../a/../..", "/"},
      {"/a/b/../c", "/a/c"},
      {"...", "..."},
      {"a/.../..b", "a/.../..b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in), c.want) << c.in;
}

TEST(PathTest, Join) {
  struct Case {
    const char* a;
    const char* b;
    const char* want;
  };
  // Empty elements are dropped before joining, so "" and "models" do not become "/models", and two
  // empty ones give "" where Clean alone would give ".". Cleaning covers the joined text, so "a"
  // and "../.." become "a/../.." and then "..".
  const Case cases[] = {
      {"", "", ""},
      {"", "models", "models"},
      {".", "models", "models"},
      {"../shop", "models", "../shop/models"},
      {"a//b/../c/", "x", "a/c/x"},
      {"/", "x", "/x"},
      {"a", "", "a"},
      {"a", "../..", ".."},
      {"services", "user.go", "services/user.go"},
  };
  for (const Case& c : cases) EXPECT_EQ(Join(c.a, c.b), c.want) << c.a << " + " << c.b;
  // From here on the overload for a list of elements is called, which must treat empty elements
  // the same way.
  EXPECT_EQ(Join({}), "");
  EXPECT_EQ(Join({"", "", ""}), "");
  EXPECT_EQ(Join({"shop", "", ".", "services", "user.go"}), "shop/services/user.go");
}

}  // namespace
}  // namespace platform::fs
