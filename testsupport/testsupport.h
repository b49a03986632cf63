// Helpers shared by the test programs: running commands, temporary
// directories, file I/O, the Go toolchain's location and a parallel loop.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct RunResult {
  int status = -1;  // exit status, or 128+signal when killed
  std::string out;
  std::string err;
};

// Run executes argv[0] (searched on PATH) with the given standard input and
// collects its exit status, standard output and standard error. cwd, when
// not empty, is the working directory of the child.
RunResult Run(const std::vector<std::string>& argv, std::string_view stdin_data = {},
              const std::string& cwd = {});

// GoRoot is the installed Go toolchain's root (`go env GOROOT`), or empty
// when there is no go command; the result is cached.
const std::string& GoRoot();
// GoFiles lists the .go files under dir recursively (following symbolic
// links), sorted.
std::vector<std::string> GoFiles(const std::string& dir);

// MakeTempDir creates a fresh directory under $TMPDIR (or /tmp).
std::string MakeTempDir();
void RemoveAll(const std::string& path);
std::string ReadFile(const std::string& path);  // empty if unreadable
void WriteFile(const std::string& path, std::string_view data);

// ParallelFor calls fn(i) for i in [0, n) on all hardware threads.
void ParallelFor(size_t n, const std::function<void(size_t)>& fn);

}  // namespace testsupport
