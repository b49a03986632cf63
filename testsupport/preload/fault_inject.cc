// A preloaded library for fault-injection tests: when the program opens a
// path ending in $QUORLET_FAULT_PATH, the file first vanishes
// ($QUORLET_FAULT_KIND=vanish) or turns into a directory (=dir), as if
// another process had changed it between the listing and the read.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void MaybeFault(const char* path) {
  const char* suffix = getenv("QUORLET_FAULT_PATH");
  const char* kind = getenv("QUORLET_FAULT_KIND");
  if (!suffix || !kind || !path) return;
  size_t n = strlen(path), m = strlen(suffix);
  if (n < m || strcmp(path + n - m, suffix) != 0) return;
  unlink(path);
  if (strcmp(kind, "dir") == 0) mkdir(path, 0755);
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The mode argument that open and openat take when they may create a file.
mode_t ModeArg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  if (!(flags & O_CREAT)) MaybeFault(path);
  static auto real = Next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  if (!(flags & O_CREAT)) MaybeFault(path);
  static auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  return real(dirfd, path, flags, mode);
}

}  // extern "C"
