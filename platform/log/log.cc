// The line format and the single write per line behind log.h.
#include "platform/log/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::log {
namespace {

// AppendPadded appends value in decimal, zero-padded to at least width digits.
void AppendPadded(std::string* out, long value, int width) {
  // The sign goes out before the padding and does not count towards width: -5 at width 4 gives
  // "-0005".
  if (value < 0) {
    out->push_back('-');
    value = -value;
  }
  char digits[24];
  int n = 0;
  // Digits come out lowest first, so they are buffered and copied back in reverse; testing after
  // the body lets 0 yield one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i) out->push_back('0');
  while (n > 0) out->push_back(digits[--n]);
}

void WriteToStderr(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      // The call was interrupted before it took any byte, so data is unchanged and is tried again.
      continue;
    } else {
      return;  // nowhere left to report the failure
    }
  }
}

}  // namespace

std::string FormatLine(const std::tm& t, std::string_view message) {
  std::string line;
  // The usual header is 14 digits and 6 separators, 20 bytes; the final 1 is for the newline.
  line.reserve(20 + message.size() + 1);
  AppendPadded(&line, static_cast<long>(t.tm_year) + 1900, 4);
  line.push_back('/');
  AppendPadded(&line, t.tm_mon + 1, 2);
  line.push_back('/');
  AppendPadded(&line, t.tm_mday, 2);
  line.push_back(' ');
  AppendPadded(&line, t.tm_hour, 2);
  line.push_back(':');
  AppendPadded(&line, t.tm_min, 2);
  line.push_back(':');
  AppendPadded(&line, t.tm_sec, 2);
  line.push_back(' ');
  line.append(message);
  if (message.empty() || message.back() != '\n') line.push_back('\n');
  return line;
}

void Print(std::string_view message) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  WriteToStderr(FormatLine(local, message));
}

void Fatal(std::string_view message) {
  // The line goes straight to write(2), so leaving through _Exit strands none of it in a stdio
  // buffer.
  Print(message);
  std::_Exit(1);
}

}  // namespace platform::log
