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

// A FileReader reads whole files one after another, as ReadFile does, into
// memory of its own that it keeps for the next file: no copy is made, a
// file no larger than an earlier one costs no fresh memory, and a regular
// file takes a single read call.
class FileReader {
 public:
  // Read reads the whole content of the file at path; *contents shows it
  // until the next call. Errors as ReadFile's; *contents is empty then.
  std::string Read(const std::string& path, std::string_view* contents);

 private:
  // Room returns the buffer, grown if need be to hold have + want bytes
  // with its first have bytes kept.
  char* Room(size_t have, size_t want);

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
