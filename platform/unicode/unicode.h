// Unicode character classes and the simple lower-case mapping, from tables
// generated out of UnicodeData.txt (scripts/gen_unicode_tables.py), plus
// UTF-8 decoding and encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::unicode {

constexpr char32_t kRuneError = 0xFFFD;
constexpr char32_t kMaxRune = 0x10FFFF;

// Categories L (Lu, Ll, Lt, Lm, Lo): Go's unicode.IsLetter.
bool IsLetter(char32_t r);
// Category Nd: Go's unicode.IsDigit.
bool IsDigit(char32_t r);
// Go's strconv.IsPrint: letters, marks, numbers, punctuation, symbols and
// the ASCII space (U+0020), but not other spaces.
bool IsPrint(char32_t r);
// Go's unicode.ToLower: the simple one-to-one lower-case mapping.
char32_t ToLower(char32_t r);

// DecodeRune decodes the first UTF-8 sequence of s. An empty s gives
// {kRuneError, 0}; an invalid or overlong sequence, a surrogate or a value
// above kMaxRune gives {kRuneError, 1}.
struct Decoded {
  char32_t rune;
  int size;
};
Decoded DecodeRune(std::string_view s);
// DecodeLastRune decodes the last UTF-8 sequence of s, as DecodeRune.
Decoded DecodeLastRune(std::string_view s);
// AppendRune appends the UTF-8 encoding of r (kRuneError if r is invalid).
void AppendRune(std::string* out, char32_t r);
bool ValidUTF8(std::string_view s);

// ToLowerString maps every rune of s with ToLower; invalid bytes stay.
std::string ToLowerString(std::string_view s);

}  // namespace platform::unicode
