/*
 * Checks the line layout against hand-built times, then the bytes that reach descriptor 2, and
 * last the exit status. The print test points descriptor 2 at a temporary file and calls Finish
 * before its assertions, so that their failure messages reach the real stderr. The exit test runs
 * Fatal in a child process, which EXPECT_EXIT needs because the call does not return.
 */
#include "platform/log/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace platform::log {
namespace {

std::tm MakeTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // Year 999 is stored as -901, which FormatLine turns back into 0999.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(FormatLineTest, HeaderAndNewline) {
  struct Case {
    std::tm time;
    std::string_view message;
    std::string_view want;
  };
  // Second 60 is kept because FormatLine prints the fields without normalizing them.
  const Case cases[] = {
      {MakeTime(2024, 3, 9, 7, 5, 2), "Order", "2024/03/09 07:05:02 Order\n"},
      {MakeTime(2024, 12, 31, 23, 59, 60), "Error: boom\n", "2024/12/31 23:59:60 Error: boom\n"},
      {MakeTime(2024, 1, 1, 0, 0, 0), "", "2024/01/01 00:00:00 \n"},
      {MakeTime(2024, 1, 1, 0, 0, 0), "two\n\n", "2024/01/01 00:00:00 two\n\n"},
      {MakeTime(2024, 1, 1, 0, 0, 0), "a\nb", "2024/01/01 00:00:00 a\nb\n"},
      {MakeTime(999, 1, 2, 3, 4, 5), "x", "0999/01/02 03:04:05 x\n"},
      {MakeTime(12345, 1, 2, 3, 4, 5), "x", "12345/01/02 03:04:05 x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLine(c.time, c.message), c.want);
}

// Captures what is written to fd 2 while it is alive.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) { ::dup2(::fileno(file_), STDERR_FILENO); }
  ~StderrCapture() {
    Restore();
    std::fclose(file_);
  }
  std::string Finish() {
    Restore();
    std::string out;
    // The descriptor made by dup2 shares its offset with file_, so the offset stands after the
    // captured bytes until it is rewound.
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }

 private:
  void Restore() {
    // Finish and the destructor both come here; -1 marks the second call as having nothing to do.
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

TEST(PrintTest, WritesTimeStampedLinesToStderr) {
  StderrCapture capture;
  const std::time_t before = std::time(nullptr);
  Print("User");
  Print("Error: open models: no such file or directory\n");
  const std::string out = capture.Finish();

  std::tm local{};
  ::localtime_r(&before, &local);
  char year[16];
  std::snprintf(year, sizeof year, "%04d/", local.tm_year + 1900);
  // Two headers of 20 bytes, "User" with its added newline (5), and the error text with its own
  // (46): 91 in all.
  ASSERT_EQ(out.size(), 2 * 20 + 5 + 46);
  EXPECT_EQ(out.substr(0, 5), year);
  EXPECT_EQ(out.substr(19, 6), " User\n");
  // The first line takes 25 bytes, so the space ending the second header is at 25 + 19 = 44.
  EXPECT_EQ(out.substr(44), " Error: open models: no such file or directory\n");
}

TEST(FatalTest, PrintsAndExitsWithStatusOne) {
  EXPECT_EXIT(Fatal("Failed to create file: services/user.go"), testing::ExitedWithCode(1),
              "^[0-9]+/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] "
              "Failed to create file: services/user.go\n$");
}

}  // namespace
}  // namespace platform::log
