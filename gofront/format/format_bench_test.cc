// A benchmark, not a test: formats the Go distribution's src tree in this
// process and with gofmt, and reports CPU time and peak memory of both. It
// asserts nothing and is disabled; run it with
//   gofront_format_test --gtest_also_run_disabled_tests --gtest_filter='*Benchmark*'
#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gofront/format/format.h"
#include "platform/stack/stack.h"
#include "testsupport/testsupport.h"

namespace gofront::format {
namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

TEST(FormatBenchmark, DISABLED_GoRootSrc) {
  const std::string& root = testsupport::GoRoot();
  if (root.empty()) GTEST_SKIP() << "no Go toolchain";
  std::vector<std::string> files = testsupport::GoFiles(root + "/src");
  std::vector<std::string> sources;
  size_t bytes = 0;
  for (const std::string& f : files) {
    sources.push_back(testsupport::ReadFile(f));
    bytes += sources.back().size();
  }
  rusage before, after;
  getrusage(RUSAGE_SELF, &before);
  size_t formatted = 0;
  platform::stack::RunWithLargeStack([&] {
    for (const std::string& src : sources) {
      std::string out, errors;
      if (Source("x.go", src, SourceOptions{}, &out, &errors)) ++formatted;
    }
  });
  getrusage(RUSAGE_SELF, &after);
  double ours = Seconds(after.ru_utime) - Seconds(before.ru_utime) + Seconds(after.ru_stime) -
                Seconds(before.ru_stime);

  // gofmt formats the same tree (in parallel, as it does); only its CPU
  // time and peak memory count.
  rusage child_before, child_after;
  getrusage(RUSAGE_CHILDREN, &child_before);
  testsupport::Run({"gofmt", "-l", root + "/src/"});
  getrusage(RUSAGE_CHILDREN, &child_after);
  double gofmt = Seconds(child_after.ru_utime) - Seconds(child_before.ru_utime) +
                 Seconds(child_after.ru_stime) - Seconds(child_before.ru_stime);
  std::printf(
      "%zu files, %.1f MB: ours %.2f s CPU (%.1f MB/s, peak RSS %ld MB, sources held); gofmt %.2f s CPU "
      "(peak RSS %ld MB); ratio %.1f\n",
      formatted, bytes / 1e6, ours, bytes / 1e6 / ours, after.ru_maxrss / 1024, gofmt,
      child_after.ru_maxrss / 1024, gofmt / ours);
}

}  // namespace
}  // namespace gofront::format
