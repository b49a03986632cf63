// The generated tables behind unicode.h, shared only by tables.cc (made by
// scripts/gen_unicode_tables.py) and unicode.cc; not part of the folder's API.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::unicode::tables {

// Property bits of kLatin1Props, which answers U+0000..U+00FF without a search.
constexpr uint8_t kLetter = 1;
constexpr uint8_t kDigit = 2;
constexpr uint8_t kPrint = 4;

// An inclusive range of code points, all above U+00FF.
struct Range {
  uint32_t lo;
  uint32_t hi;
};

// Code points lo, lo+stride, ... up to hi lower-case to themselves plus
// delta; with stride 2 the ones in between (already lower case) map to
// themselves. Runs are sorted and do not overlap.
struct LowerRun {
  uint32_t lo;
  uint32_t hi;
  int32_t stride;
  int32_t delta;
};

extern const uint8_t kLatin1Props[256];
extern const uint8_t kLatin1Lower[256];
extern const Range kLetterRanges[];
extern const size_t kLetterRangesSize;
extern const Range kDigitRanges[];
extern const size_t kDigitRangesSize;
extern const Range kPrintRanges[];
extern const size_t kPrintRangesSize;
extern const LowerRun kLowerRuns[];
extern const size_t kLowerRunsSize;

}  // namespace platform::unicode::tables
