// POSIX file access with Go-worded errors, and Go's path cleaning.
#include "platform/fs/fs.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>

namespace platform::fs {
namespace {

// Descriptions as Go's syscall package prints them on Linux, indexed by
// error number; an empty entry has none.
constexpr std::string_view kErrnoTexts[] = {
    "",                                                   // 0
    "operation not permitted",                            // 1
    "no such file or directory",                          // 2
    "no such process",                                    // 3
    "interrupted system call",                            // 4
    "input/output error",                                 // 5
    "no such device or address",                          // 6
    "argument list too long",                             // 7
    "exec format error",                                  // 8
    "bad file descriptor",                                // 9
    "no child processes",                                 // 10
    "resource temporarily unavailable",                   // 11
    "cannot allocate memory",                             // 12
    "permission denied",                                  // 13
    "bad address",                                        // 14
    "block device required",                              // 15
    "device or resource busy",                            // 16
    "file exists",                                        // 17
    "invalid cross-device link",                          // 18
    "no such device",                                     // 19
    "not a directory",                                    // 20
    "is a directory",                                     // 21
    "invalid argument",                                   // 22
    "too many open files in system",                      // 23
    "too many open files",                                // 24
    "inappropriate ioctl for device",                     // 25
    "text file busy",                                     // 26
    "file too large",                                     // 27
    "no space left on device",                            // 28
    "illegal seek",                                       // 29
    "read-only file system",                              // 30
    "too many links",                                     // 31
    "broken pipe",                                        // 32
    "numerical argument out of domain",                   // 33
    "numerical result out of range",                      // 34
    "resource deadlock avoided",                          // 35
    "file name too long",                                 // 36
    "no locks available",                                 // 37
    "function not implemented",                           // 38
    "directory not empty",                                // 39
    "too many levels of symbolic links",                  // 40
    "",                                                   // 41
    "no message of desired type",                         // 42
    "identifier removed",                                 // 43
    "channel number out of range",                        // 44
    "level 2 not synchronized",                           // 45
    "level 3 halted",                                     // 46
    "level 3 reset",                                      // 47
    "link number out of range",                           // 48
    "protocol driver not attached",                       // 49
    "no CSI structure available",                         // 50
    "level 2 halted",                                     // 51
    "invalid exchange",                                   // 52
    "invalid request descriptor",                         // 53
    "exchange full",                                      // 54
    "no anode",                                           // 55
    "invalid request code",                               // 56
    "invalid slot",                                       // 57
    "",                                                   // 58
    "bad font file format",                               // 59
    "device not a stream",                                // 60
    "no data available",                                  // 61
    "timer expired",                                      // 62
    "out of streams resources",                           // 63
    "machine is not on the network",                      // 64
    "package not installed",                              // 65
    "object is remote",                                   // 66
    "link has been severed",                              // 67
    "advertise error",                                    // 68
    "srmount error",                                      // 69
    "communication error on send",                        // 70
    "protocol error",                                     // 71
    "multihop attempted",                                 // 72
    "RFS specific error",                                 // 73
    "bad message",                                        // 74
    "value too large for defined data type",              // 75
    "name not unique on network",                         // 76
    "file descriptor in bad state",                       // 77
    "remote address changed",                             // 78
    "can not access a needed shared library",             // 79
    "accessing a corrupted shared library",               // 80
    ".lib section in a.out corrupted",                    // 81
    "attempting to link in too many shared libraries",    // 82
    "cannot exec a shared library directly",              // 83
    "invalid or incomplete multibyte or wide character",  // 84
    "interrupted system call should be restarted",        // 85
    "streams pipe error",                                 // 86
    "too many users",                                     // 87
    "socket operation on non-socket",                     // 88
    "destination address required",                       // 89
    "message too long",                                   // 90
    "protocol wrong type for socket",                     // 91
    "protocol not available",                             // 92
    "protocol not supported",                             // 93
    "socket type not supported",                          // 94
    "operation not supported",                            // 95
    "protocol family not supported",                      // 96
    "address family not supported by protocol",           // 97
    "address already in use",                             // 98
    "cannot assign requested address",                    // 99
    "network is down",                                    // 100
    "network is unreachable",                             // 101
    "network dropped connection on reset",                // 102
    "software caused connection abort",                   // 103
    "connection reset by peer",                           // 104
    "no buffer space available",                          // 105
    "transport endpoint is already connected",            // 106
    "transport endpoint is not connected",                // 107
    "cannot send after transport endpoint shutdown",      // 108
    "too many references: cannot splice",                 // 109
    "connection timed out",                               // 110
    "connection refused",                                 // 111
    "host is down",                                       // 112
    "no route to host",                                   // 113
    "operation already in progress",                      // 114
    "operation now in progress",                          // 115
    "stale NFS file handle",                              // 116
    "structure needs cleaning",                           // 117
    "not a XENIX named type file",                        // 118
    "no XENIX semaphores available",                      // 119
    "is a named type file",                               // 120
    "remote I/O error",                                   // 121
    "disk quota exceeded",                                // 122
    "no medium found",                                    // 123
    "wrong medium type",                                  // 124
    "operation canceled",                                 // 125
    "required key not available",                         // 126
    "key has expired",                                    // 127
    "key has been revoked",                               // 128
    "key was rejected by service",                        // 129
    "owner died",                                         // 130
    "state not recoverable",                              // 131
    "operation not possible due to RF-kill",              // 132
};

// OpenPath opens path like open(2) but rejects an embedded NUL byte with
// EINVAL, as Go does, instead of opening a shorter path.
// openat(2) of name in dir (or AT_FDCWD) with O_CLOEXEC added, again after
// an interruption.
int OpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenPath(const std::string& path, int flags, mode_t mode = 0) {
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  return OpenAt(AT_FDCWD, path.c_str(), flags, mode);
}

void CloseIgnoringErrors(int fd) {
  if (fd >= 0) ::close(fd);
}

// ReadAll reads fd to its end into the memory that room(have, want) gives,
// a buffer of at least have + want bytes whose first have bytes are those
// read so far, and stores their number in *n. It returns 0 or the error
// number of a failed read. A regular file is asked for one byte more than
// its size: a read that returns less and brings the total to that size has
// met the end, and no further call is made to see it. A file that grows or
// shrinks meanwhile is read to wherever its end is then.
// st is the status of fd, or null when it is not known.
template <class Room>
int ReadAll(int fd, const struct stat* st, const Room& room, size_t* n) {
  constexpr size_t kChunk = size_t{64} << 10;
  constexpr size_t kUnknown = SIZE_MAX;
  size_t size = kUnknown;
  if (st != nullptr && S_ISREG(st->st_mode) && st->st_size >= 0) size = static_cast<size_t>(st->st_size);
  size_t have = 0;
  size_t want = size == kUnknown ? kChunk : size + 1;
  for (;;) {
    char* buffer = room(have, want);
    const ssize_t got = ::read(fd, buffer + have, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
    if (have == size && static_cast<size_t>(got) < want) break;
    want = std::max(kChunk, have);
  }
  *n = have;
  return 0;
}

// fs::Stat of path, found as name in dir (or AT_FDCWD).
std::string StatAt(int dir, const char* name, const std::string& path, StatInfo* info) {
  *info = StatInfo{};
  struct stat st;
  if (::fstatat(dir, name, &st, 0) != 0) return PathError("stat", path, errno);
  info->is_dir = S_ISDIR(st.st_mode);
  info->is_regular = S_ISREG(st.st_mode);
  info->size = static_cast<int64_t>(st.st_size);
  return {};
}

// ReadDir stores make(entry) for each entry of dir but "." and ".." in
// *out, which is empty, sorted by before; the errors are ReadDirNames'.
template <class T, class Make, class Before>
std::string ReadDir(const std::string& dir, std::vector<T>* out, const Make& make, const Before& before) {
  // Opened without O_DIRECTORY: like Go, a regular file opens and only the
  // reading of entries fails. The entries are read straight into a buffer
  // here, without the checks and the buffer of a directory stream.
  const int fd = OpenPath(dir, O_RDONLY);
  if (fd < 0) return PathError("open", dir, errno);
  alignas(dirent64) char buffer[size_t{32} << 10];
  int err = 0;
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    for (size_t at = 0; at < static_cast<size_t>(n);) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      out->push_back(make(entry));
    }
  }
  CloseIgnoringErrors(fd);
  if (err != 0) {
    out->clear();
    return PathError("readdirent", dir, err);
  }
  std::sort(out->begin(), out->end(), before);
  return {};
}

void AppendElements(std::string* joined, std::string_view element) {
  if (element.empty()) return;
  if (!joined->empty()) joined->push_back('/');
  joined->append(element);
}

}  // namespace

std::string ErrnoText(int errnum) {
  if (errnum > 0 && static_cast<size_t>(errnum) < std::size(kErrnoTexts) && !kErrnoTexts[errnum].empty()) {
    return std::string(kErrnoTexts[errnum]);
  }
  return "errno " + std::to_string(errnum);
}

std::string PathError(std::string_view op, std::string_view path, int errnum) {
  std::string out;
  out.append(op).append(" ").append(path).append(": ").append(ErrnoText(errnum));
  return out;
}

std::string ReadDirNames(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  return ReadDir(
      dir, names, [](const dirent64* entry) { return std::string(entry->d_name); }, std::less<std::string>());
}

std::string ReadDirEntries(const std::string& dir, std::vector<DirEntry>* entries) {
  entries->clear();
  return ReadDir(
      dir, entries,
      [](const dirent64* entry) {
        DirEntry e;
        e.name = entry->d_name;
        if (entry->d_type == DT_DIR) {
          e.type = DirEntry::kDirectory;
        } else if (entry->d_type != DT_UNKNOWN) {
          e.type = DirEntry::kOther;
        }
        return e;
      },
      [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
}

std::string ReadFile(const std::string& path, std::string* contents) {
  contents->clear();
  const int fd = OpenPath(path, O_RDONLY);
  if (fd < 0) return PathError("open", path, errno);
  size_t n = 0;
  struct stat st;
  const int err = ReadAll(
      fd, ::fstat(fd, &st) == 0 ? &st : nullptr,
      [contents](size_t have, size_t want) {
        if (contents->size() < have + want) contents->resize(have + want);
        return contents->data();
      },
      &n);
  CloseIgnoringErrors(fd);
  if (err != 0) {
    contents->clear();
    return PathError("read", path, err);
  }
  contents->resize(n);
  return {};
}

bool Stat(const std::string& path) {
  StatInfo info;
  return Stat(path, &info).empty();
}

std::string Stat(const std::string& path, StatInfo* info) {
  *info = StatInfo{};
  if (path.find('\0') != std::string::npos) return PathError("stat", path, EINVAL);
  return StatAt(AT_FDCWD, path.c_str(), path, info);
}

DirCache::~DirCache() { Forget(); }

void DirCache::Forget() {
  CloseIgnoringErrors(fd_);
  fd_ = -1;
  held_ = false;
}

int DirCache::At(const std::string& path, const char** name) {
  *name = path.c_str();
  const size_t slash = path.rfind('/');
  // A path the kernel would refuse as too long must not be found in parts.
  if (slash == std::string::npos || slash + 1 == path.size() || path.size() >= PATH_MAX) return AT_FDCWD;
  const std::string_view dir = slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
  if (!held_ || dir != dir_) {
    Forget();
    dir_.assign(dir);
    held_ = true;
    fd_ = OpenAt(AT_FDCWD, dir_.c_str(), O_PATH | O_DIRECTORY);
  }
  if (fd_ < 0) return AT_FDCWD;
  *name = path.c_str() + slash + 1;
  return fd_;
}

std::string DirCache::Stat(const std::string& path, StatInfo* info) {
  *info = StatInfo{};
  if (path.find('\0') != std::string::npos) return PathError("stat", path, EINVAL);
  const char* name;
  const int dir = At(path, &name);
  return StatAt(dir, name, path, info);
}

int DirCache::Open(const std::string& path, int flags) {
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  const char* name;
  const int dir = At(path, &name);
  int fd = OpenAt(dir, name, flags);
  if (fd < 0 && dir != AT_FDCWD && (errno == EMFILE || errno == ENFILE)) {
    // The directory may hold the last descriptor there was: without it.
    Forget();
    fd = OpenPath(path, flags);
  }
  return fd;
}

char* FileReader::Room(size_t have, size_t want) {
  if (capacity_ - have < want) {
    // A file of known size gets the room it asks for, or a quarter more
    // than the last room: doubling would have the process keep memory that
    // no file needs, and files that each grow the room a little (a run of
    // similar files) would each get a fresh buffer at a new place in the
    // heap. Room no file fills is never touched. A read that goes on grows
    // the room by doubling.
    const size_t capacity =
        have == 0 ? std::max(want, capacity_ + capacity_ / 4) : std::max(have + want, 2 * capacity_);
    std::unique_ptr<char[]> bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (have > 0) std::memcpy(bigger.get(), buffer_.get(), have);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
  }
  return buffer_.get();
}

std::string FileReader::Read(const std::string& path, std::string_view* contents) {
  return ReadAs(path, contents, nullptr);
}

std::string FileReader::ReadUnlessDirectory(const std::string& path, std::string_view* contents, bool* is_dir) {
  *is_dir = false;
  return ReadAs(path, contents, is_dir);
}

std::string FileReader::ReadAs(const std::string& path, std::string_view* contents, bool* is_dir) {
  *contents = {};
  const int fd = dirs_.Open(path, O_RDONLY);
  // Where the descriptor does not tell, the path's status decides what a
  // Stat first would have said: an error of its own, or a directory.
  const auto stat_path = [&]() -> std::string {
    StatInfo info;
    std::string e = dirs_.Stat(path, &info);
    if (e.empty()) *is_dir = info.is_dir;
    return e;
  };
  if (fd < 0) {
    const int err = errno;
    if (is_dir != nullptr) {
      std::string e = stat_path();
      if (!e.empty() || *is_dir) return e;
    }
    return PathError("open", path, err);
  }
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (is_dir != nullptr) {
    std::string e;
    if (known) {
      *is_dir = S_ISDIR(st.st_mode);
    } else {
      e = stat_path();
    }
    if (!e.empty() || *is_dir) {
      CloseIgnoringErrors(fd);
      return e;
    }
  }
  size_t n = 0;
  const int err = ReadAll(
      fd, known ? &st : nullptr, [this](size_t have, size_t want) { return Room(have, want); }, &n);
  CloseIgnoringErrors(fd);
  if (err != 0) return PathError("read", path, err);
  // The last read was asked for more than it gave: there is room for the
  // NUL byte.
  buffer_[n] = '\0';
  *contents = std::string_view(buffer_.get(), n);
  return {};
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() { Close(); }

std::string File::CreateTruncate(const std::string& path, File* file) {
  file->Close();
  const int fd = OpenPath(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return PathError("open", path, errno);
  file->fd_ = fd;
  file->path_ = path;
  return {};
}

std::string File::Write(std::string_view data) {
  if (fd_ < 0) return PathError("write", path_, EBADF);
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n >= 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (errno != EINTR) {
      return PathError("write", path_, errno);
    }
  }
  return {};
}

void File::Close() {
  CloseIgnoringErrors(fd_);
  fd_ = -1;
}

std::string WriteFile(const std::string& path, std::string_view data) {
  File file;
  std::string err = File::CreateTruncate(path, &file);
  if (err.empty()) err = file.Write(data);
  return err;
}

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  // Kept elements as views into path; a ".." survives only at the front of
  // a relative path, where there is nothing left for it to remove.
  std::vector<std::string_view> kept;
  size_t leading_dotdots = 0;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view element = path.substr(i, j - i);
    i = j + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (kept.size() > leading_dotdots) {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
        ++leading_dotdots;
      }
      continue;
    }
    kept.push_back(element);
  }
  if (kept.empty()) return rooted ? "/" : ".";
  std::string out;
  for (std::string_view element : kept) {
    if (rooted || !out.empty()) out.push_back('/');
    out.append(element);
  }
  return out;
}

std::string Join(std::string_view a, std::string_view b) { return Join({a, b}); }

std::string Join(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view element : elements) AppendElements(&joined, element);
  if (joined.empty()) return "";
  return Clean(joined);
}

ReplaceResult ReplaceFile(const std::string& path, std::string_view data) {
  ReplaceResult result;
  // Replace the target of a symbolic link, not the link.
  // The file itself must be writable, as it would be for a rewrite in
  // place: a read-only file is not replaced behind its owner's back. The
  // probe does not follow a link, which it finds that way.
  std::string target = path;
  int probe = open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (probe < 0 && errno == ELOOP) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      target = resolved;
      free(resolved);
    }
    probe = open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  }
  if (probe < 0) {
    result = {ReplaceResult::kOpen, PathError("open", path, errno)};
    return result;
  }
  // The probe made the file if it was missing, with 0666 less the umask:
  // its mode and owner are what the new content gets.
  struct stat old;
  if (fstat(probe, &old) != 0) {
    result = {ReplaceResult::kOpen, PathError("open", path, errno)};
    close(probe);
    return result;
  }
  close(probe);
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmp = dir + "/." + base + ".tmp-XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    result = {ReplaceResult::kOpen, PathError("open", path, errno)};
    return result;
  }
  auto fail = [&](ReplaceResult::Stage stage, const char* op, int err) {
    close(fd);
    unlink(tmp.c_str());
    return ReplaceResult{stage, PathError(op, path, err)};
  };
  if (fchmod(fd, old.st_mode & 07777) != 0) return fail(ReplaceResult::kOpen, "open", errno);
  // The temporary file is ours: give it away only if the old one was not.
  if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not allowed to give the file away: keep our own owner.
  }
  for (std::string_view rest = data; !rest.empty();) {
    ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ReplaceResult::kWrite, "write", errno);
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (close(fd) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return {ReplaceResult::kWrite, PathError("write", path, err)};
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return {ReplaceResult::kWrite, PathError("write", path, err)};
  }
  return result;
}

}  // namespace platform::fs
