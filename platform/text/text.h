// Go-compatible text formatting: the %q quoting of strconv.Quote, the %#v
// form of a string list, and strconv.Unquote for Go literals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// Quote returns s as a double-quoted Go string literal, exactly as Go's %q
// (strconv.Quote): printable runes stay as they are (non-ASCII ones too),
// the others and invalid UTF-8 bytes become backslash escapes.
std::string Quote(std::string_view s);
// AppendQuote appends Quote(s) to *out.
void AppendQuote(std::string* out, std::string_view s);

// QuoteStringList renders a string list as Go's %#v of a []string:
// `[]string{"a", "b"}`, `[]string{}` for an empty list and `[]string(nil)`
// for nullptr (an absent list).
std::string QuoteStringList(const std::vector<std::string>* list);

// Unquote interprets literal as a Go string or rune literal (double-quoted,
// back-quoted or single-quoted) as strconv.Unquote does and stores its value
// in *out. It returns false, leaving *out unspecified, if the literal is not
// valid; a raw literal loses its carriage returns.
bool Unquote(std::string_view literal, std::string* out);

}  // namespace platform::text
