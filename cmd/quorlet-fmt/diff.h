// Unified diffs as gofmt -d prints them: an anchored diff, which matches
// up the lines that occur exactly once in each text and grows the matches
// around them, shown with three lines of context.
#pragma once

#include <string>
#include <string_view>

namespace quorlet_fmt {

// UnifiedDiff returns the diff of old and new under the given names, or ""
// when the texts are equal. A last line without a newline is marked as
// diff marks it ("\ No newline at end of file").
std::string UnifiedDiff(std::string_view old_name, std::string_view old_text,
                        std::string_view new_name, std::string_view new_text);

}  // namespace quorlet_fmt
