// Class lookups over the generated tables, and UTF-8 with Go's rules for
// what counts as an invalid sequence.
#include "platform/unicode/unicode.h"

#include <algorithm>
#include <cstdint>

#include "platform/unicode/tables.h"

namespace platform::unicode {
namespace {

// Binary search, so ranges must be sorted by code point and must not overlap. Both ends of a range
// count as inside it.
bool InRanges(const tables::Range* ranges, size_t size, char32_t r) {
  const tables::Range* end = ranges + size;
  // The first range whose upper end is not below r is the only candidate.
  const tables::Range* it =
      std::lower_bound(ranges, end, r, [](const tables::Range& range, char32_t x) { return range.hi < x; });
  // The candidate may still start above r when r falls in a gap between two ranges, hence the
  // check on lo.
  return it != end && it->lo <= r;
}

constexpr uint8_t kContinuationLo = 0x80;
constexpr uint8_t kContinuationHi = 0xBF;

bool IsContinuation(uint8_t b) { return b >= kContinuationLo && b <= kContinuationHi; }

}  // namespace

bool IsLetter(char32_t r) {
  if (r < 0x100) return (tables::kLatin1Props[r] & tables::kLetter) != 0;
  return InRanges(tables::kLetterRanges, tables::kLetterRangesSize, r);
}

bool IsDigit(char32_t r) {
  if (r < 0x100) return (tables::kLatin1Props[r] & tables::kDigit) != 0;
  return InRanges(tables::kDigitRanges, tables::kDigitRangesSize, r);
}

bool IsPrint(char32_t r) {
  if (r < 0x100) return (tables::kLatin1Props[r] & tables::kPrint) != 0;
  return InRanges(tables::kPrintRanges, tables::kPrintRangesSize, r);
}

char32_t ToLower(char32_t r) {
  if (r < 0x100) return tables::kLatin1Lower[r];
  const tables::LowerRun* begin = tables::kLowerRuns;
  const tables::LowerRun* end = begin + tables::kLowerRunsSize;
  const tables::LowerRun* it =
      std::lower_bound(begin, end, r, [](const tables::LowerRun& run, char32_t x) { return run.hi < x; });
  // lo > r is tested before the subtraction, which is unsigned and would wrap. In a run from 0x100
  // with stride 2 and delta 1, 0x100 maps to 0x101, while 0x101 leaves remainder 1 and is returned
  // unchanged.
  if (it == end || it->lo > r || (r - it->lo) % static_cast<uint32_t>(it->stride) != 0) return r;
  // delta can be negative, as for U+212A to 'k' (0x6B - 0x212A), so the sum is done in signed
  // 64-bit arithmetic.
  return static_cast<char32_t>(static_cast<int64_t>(r) + it->delta);
}

Decoded DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  const auto byte = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  // Size 1 tells an invalid byte from an encoded U+FFFD, which decodes to the same rune with size
  // 3. Callers must test both fields.
  constexpr Decoded kInvalid{kRuneError, 1};

  // The lead byte fixes the length and the range allowed for the second
  // byte; the narrower ranges exclude overlong forms, surrogates and values
  // above kMaxRune.
  int size = 0;
  uint8_t lo = kContinuationLo;
  uint8_t hi = kContinuationHi;
  char32_t r = 0;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to the invalid
  // case with stray continuation bytes and 0xF5 to 0xFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    r = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kInvalid;
  }
  if (s.size() < static_cast<size_t>(size)) {
    // A truncated sequence is still a single invalid byte.
    return kInvalid;
  }
  const uint8_t b1 = byte(1);
  if (b1 < lo || b1 > hi) return kInvalid;
  // Each continuation byte adds six low bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
  r = (r << 6) | (b1 & 0x3F);
  for (int i = 2; i < size; ++i) {
    const uint8_t b = byte(i);
    if (!IsContinuation(b)) return kInvalid;
    r = (r << 6) | (b & 0x3F);
  }
  return {r, size};
}

Decoded DecodeLastRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  const size_t end = s.size();
  if (static_cast<uint8_t>(s[end - 1]) < 0x80) return {static_cast<uint8_t>(s[end - 1]), 1};
  // Look back at most three bytes for the lead byte of the last sequence.
  size_t start = end - 1;
  const size_t limit = end >= 4 ? end - 4 : 0;
  while (start > limit && IsContinuation(static_cast<uint8_t>(s[start]))) --start;
  const Decoded d = DecodeRune(s.substr(start));
  // The decoded sequence must end exactly at the end of s. For C3 A9 A9 the scan stops at C3,
  // which decodes with size 2, not 3, so the final byte alone is reported as invalid.
  if (start + static_cast<size_t>(d.size) != end) return {kRuneError, 1};
  return d;
}

void AppendRune(std::string* out, char32_t r) {
  // Replacing r before the length is chosen makes invalid values come out as the three bytes EF BF
  // BD.
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    const Decoded d = DecodeRune(s);
    if (d.rune == kRuneError && d.size == 1) return false;
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  return true;
}

std::string ToLowerString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const Decoded d = DecodeRune(s);
    if (d.rune == kRuneError && d.size == 1) {
      // The raw byte is copied because AppendRune would turn it into an encoded U+FFFD.
      out.push_back(s[0]);
    } else {
      AppendRune(&out, ToLower(d.rune));
    }
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  return out;
}

}  // namespace platform::unicode
