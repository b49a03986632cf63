// The process logger: time-stamped lines on standard error, as Go's
// standard logger writes them with its default flags and no prefix.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace platform::log {

// FormatLine gives the line for message logged at local time t:
// "YYYY/MM/DD HH:MM:SS " (the year at least four digits, the other fields
// two), the message, and a newline unless the message already ends in one.
std::string FormatLine(const std::tm& t, std::string_view message);

// Print writes FormatLine(now, message) to standard error in one write(2)
// call (continued only after a partial write). Failures are ignored.
void Print(std::string_view message);

// Fatal prints message as Print does and ends the process with exit status
// 1 at once, without running destructors or atexit handlers.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace platform::log
