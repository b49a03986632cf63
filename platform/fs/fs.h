// File system access whose error texts read as Go's os package words them
// ("open models: no such file or directory"), and Go's slash-separated path
// cleaning and joining. Errors are returned as text, empty on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

// ErrnoText is the description of an error number as Go's syscall.Errno
// prints it on Linux, e.g. "no such file or directory"; numbers without a
// description give "errno N".
std::string ErrnoText(int errnum);

// PathError gives "OP PATH: DESCRIPTION", the text of a Go *os.PathError.
std::string PathError(std::string_view op, std::string_view path, int errnum);

// ReadDirNames stores the names of all entries of dir, without "." and
// "..", sorted in byte order, in *names. It reads the directory in one pass
// and closes it before returning. A failure to open gives "open DIR: ...";
// a path that opens but is not a directory gives "readdirent DIR: not a
// directory". It does not look into subdirectories.
std::string ReadDirNames(const std::string& dir, std::vector<std::string>* names);

// An entry of a directory, with its type as far as the directory tells it
// without a look-up of the entry's own: a directory, something else
// (symbolic links included, which are not followed), or not known, where
// the file system does not say.
struct DirEntry {
  enum Type : unsigned char { kUnknown, kDirectory, kOther };
  std::string name;
  Type type = kUnknown;
};

// ReadDirEntries is ReadDirNames with each entry's type.
std::string ReadDirEntries(const std::string& dir, std::vector<DirEntry>* entries);

// ReadFile stores the whole content of the file at path in *contents.
// Errors: "open PATH: ..." (a dangling symbolic link gives "no such file or
// directory"), "read PATH: ..." ("is a directory" for a directory).
std::string ReadFile(const std::string& path, std::string* contents);

// What Stat reports about a path.
struct StatInfo {
  bool is_dir = false;
  bool is_regular = false;
  int64_t size = 0;
};

// Stat reports whether the status of path can be queried, following
// symbolic links; a dangling link does not exist.
bool Stat(const std::string& path);
// Stat fills *info for path, following symbolic links, and returns
// "stat PATH: ..." on failure.
std::string Stat(const std::string& path, StatInfo* info);

// A DirCache looks up paths in the directory of the path before it without
// walking that directory's path again: it keeps the directory of the last
// path it was given open (as an O_PATH descriptor, which needs no
// permission to read the directory) and looks up only the last element of
// the next path there while the directory part stays the same. Files listed
// in order come in runs from one directory, and a lookup of the whole path
// walks all of its directories, and any symbolic link on the way, once more
// for each of them. Results and error texts are those of the path itself; a
// path without a directory part, one that ends in a slash, one too long to
// be looked up at all, and one whose directory cannot be opened so are
// looked up whole. Two differences remain: a directory renamed or replaced
// while the cache holds it is the one found until a path leaves it, and the
// kernel's limit on symbolic links followed in one lookup applies to each
// part apart. For one thread at a time.
class DirCache {
 public:
  DirCache() = default;
  DirCache(const DirCache&) = delete;
  DirCache& operator=(const DirCache&) = delete;
  ~DirCache();

  // Stat is fs::Stat(path, info).
  std::string Stat(const std::string& path, StatInfo* info);
  // Open is open(2) of path, with O_CLOEXEC added and without O_CREAT: a
  // descriptor, or -1 with errno set (EINVAL for an embedded NUL byte).
  int Open(const std::string& path, int flags);

 private:
  // At gives the descriptor to look up *name in, the directory of path
  // with *name its last element, or AT_FDCWD with *name the whole path.
  int At(const std::string& path, const char** name);
  // Forget closes the directory held, if any.
  void Forget();

  std::string dir_;
  int fd_ = -1;        // dir_, or -1 when it could not be opened
  bool held_ = false;  // whether dir_ and fd_ stand for a directory
};

// A FileReader reads whole files one after another, as ReadFile does, into
// memory of its own that it keeps for the next file: no copy is made, a
// file no larger than an earlier one costs no fresh memory, and a regular
// file takes a single read call. Paths are looked up through a DirCache.
class FileReader {
 public:
  // Read reads the whole content of the file at path; *contents shows it
  // until the next call, followed by a NUL byte as a string's data is.
  // Errors as ReadFile's; *contents is empty then.
  std::string Read(const std::string& path, std::string_view* contents);
  // ReadUnlessDirectory is Read for a path that nothing has looked up yet:
  // it answers as a Stat of path, then Read, would, with one lookup less.
  // A path that cannot be looked up gives Stat's error ("stat PATH: ...");
  // a directory (a link to one included) is not read: *is_dir is set and
  // there is no error. Otherwise as Read, with *is_dir false.
  std::string ReadUnlessDirectory(const std::string& path, std::string_view* contents, bool* is_dir);

 private:
  // Read, or ReadUnlessDirectory when is_dir is given.
  std::string ReadAs(const std::string& path, std::string_view* contents, bool* is_dir);
  // Room returns the buffer, grown if need be to hold have + want bytes
  // with its first have bytes kept.
  char* Room(size_t have, size_t want);

  DirCache dirs_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
};

// An open file descriptor that is closed, ignoring errors, when the File is
// destroyed. It remembers the path it was opened with for error texts.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // CreateTruncate opens path for reading and writing, creating it with
  // permission bits 0666 less the umask or truncating it to length 0, as
  // Go's os.Create. Errors: "open PATH: ...".
  static std::string CreateTruncate(const std::string& path, File* file);

  // Write writes all of data, continuing after partial writes. Errors:
  // "write PATH: ...".
  std::string Write(std::string_view data);
  // Close closes the descriptor now; errors are ignored. It is idempotent.
  void Close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

// WriteFile creates or truncates path (CreateTruncate) and writes data.
std::string WriteFile(const std::string& path, std::string_view data);

// ReplaceFile writes data as the new content of the existing file at path
// so that at every moment the file holds either its complete previous
// content or the complete new one: the data goes to a temporary file in the
// same directory, written completely, given the old file's permission bits
// (and owner, where allowed) and renamed over it. It does not fsync: a
// process that dies or a write that fails never reaches the rename, and
// the rename itself is atomic; durability across a power loss is left to
// the file system's ordering of replace-by-rename, as with editors and
// gofmt -w. A symbolic link is
// followed: its target is replaced, the link stays. A file that may not be
// opened for writing is not replaced. The result says which
// step failed; error texts name path ("open PATH: ...", "write PATH: ...").
struct ReplaceResult {
  enum Stage { kOk, kOpen, kWrite } stage = kOk;
  std::string error;
};
ReplaceResult ReplaceFile(const std::string& path, std::string_view data);

// Clean is Go's path.Clean: the shortest equivalent slash-separated path,
// with doubled slashes, "." elements and resolvable ".." elements removed.
// An empty path gives ".". It never consults the file system.
std::string Clean(std::string_view path);

// Join is Go's path.Join: the non-empty elements joined by "/" and cleaned;
// "" when all elements are empty.
std::string Join(std::string_view a, std::string_view b);
std::string Join(std::initializer_list<std::string_view> elements);

}  // namespace platform::fs
