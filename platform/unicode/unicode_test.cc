#include "platform/unicode/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace platform::unicode {
namespace {

// Expected values come from Go 1.19 (Unicode 13.0.0).
TEST(UnicodeTest, Classes) {
  struct Case {
    char32_t r;
    bool letter, digit, print;
    char32_t lower;
  };
  const Case cases[] = {
      {U'A', true, false, true, U'a'},
      {U'z', true, false, true, U'z'},
      {U'5', false, true, true, U'5'},
      {U'_', false, false, true, U'_'},
      {U' ', false, false, true, U' '},
      {U'\t', false, false, false, U'\t'},
      {0x7F, false, false, false, 0x7F},
      {0xA0, false, false, false, 0xA0},  // no-break space: a space, not printable
      {0xAA, true, false, true, 0xAA},    // ordinal indicator is Lo
      {0xAD, false, false, false, 0xAD},  // soft hyphen is Cf
      {0xB5, true, false, true, 0xB5},    // micro sign has no simple lower case
      {0xC0, true, false, true, 0xE0},
      {0xD7, false, false, true, 0xD7},  // multiplication sign
      {0xDF, true, false, true, 0xDF},
      {0x100, true, false, true, 0x101},  // alternating upper/lower pairs
      {0x101, true, false, true, 0x101},
      {0x130, true, false, true, U'i'},       // dotted capital I lowers to plain i
      {0x1C5, true, false, true, 0x1C6},      // title case Dž
      {0x300, false, false, true, 0x300},     // combining grave accent (Mn)
      {0x391, true, false, true, 0x3B1},      // Greek Alpha
      {0x3A2, false, false, false, 0x3A2},    // unassigned inside Greek
      {0x660, false, true, true, 0x660},      // Arabic-Indic zero
      {0x2028, false, false, false, 0x2028},  // line separator
      {0x212A, true, false, true, U'k'},      // Kelvin sign
      {0x2160, false, false, true, 0x2170},   // Roman numeral one is Nl, not a digit
      {0x4E00, true, false, true, 0x4E00},    // CJK ideograph from a First/Last range
      {0x9FFC, true, false, true, 0x9FFC},    // last CJK ideograph of Unicode 13
      {0x9FFD, false, false, false, 0x9FFD},  // added in Unicode 14
      {0xD800, false, false, false, 0xD800},
      {0xFEFF, false, false, false, 0xFEFF},  // byte order mark is Cf
      {0xFF21, true, false, true, 0xFF41},    // fullwidth A
      {0x10400, true, false, true, 0x10428},  // Deseret
      {0x1E900, true, false, true, 0x1E922},  // Adlam
      {0x1F600, false, false, true, 0x1F600},
      {0x1FBF0, false, true, true, 0x1FBF0},  // segmented digit zero, Unicode 13
      {0x10FFFF, false, false, false, 0x10FFFF},
      {0x110000, false, false, false, 0x110000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.r));
    EXPECT_EQ(IsLetter(c.r), c.letter);
    EXPECT_EQ(IsDigit(c.r), c.digit);
    EXPECT_EQ(IsPrint(c.r), c.print);
    EXPECT_EQ(ToLower(c.r), c.lower);
  }
}

TEST(UnicodeTest, DecodeRune) {
  struct Case {
    std::string_view in;
    char32_t rune;
    int size;
  };
  const Case cases[] = {
      {"", kRuneError, 0},
      {"a", U'a', 1},
      {std::string_view("\0x", 2), 0, 1},
      {"\xC3\xA9x", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xEF\xBF\xBD", kRuneError, 3},  // an encoded U+FFFD is valid
      {"\x80", kRuneError, 1},          // stray continuation byte
      {"\xC0\x80", kRuneError, 1},      // overlong NUL
      {"\xC1\xBF", kRuneError, 1},
      {"\xE0\x9F\xBF", kRuneError, 1},  // overlong three-byte form
      {"\xED\xA0\x80", kRuneError, 1},  // surrogate U+D800
      {"\xF0\x8F\xBF\xBF", kRuneError, 1},
      {"\xF4\x90\x80\x80", kRuneError, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", kRuneError, 1},
      {"\xE2\x82", kRuneError, 1},  // truncated
      {"\xE2\x82x", kRuneError, 1},
      {"\xFF", kRuneError, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    const Decoded d = DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune);
    EXPECT_EQ(d.size, c.size);
  }
}

TEST(UnicodeTest, DecodeLastRune) {
  struct Case {
    std::string_view in;
    char32_t rune;
    int size;
  };
  const Case cases[] = {
      {"", kRuneError, 0},
      {"ab", U'b', 1},
      {"a\xC3\xA9", 0xE9, 2},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC3\xA9\xA9", kRuneError, 1},          // extra continuation byte
      {"\x80\x80\x80\x80\x80", kRuneError, 1},  // no lead byte in reach
      {"a\xE2\x82", kRuneError, 1},
      {"\xC2", kRuneError, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    const Decoded d = DecodeLastRune(c.in);
    EXPECT_EQ(d.rune, c.rune);
    EXPECT_EQ(d.size, c.size);
  }
}

TEST(UnicodeTest, AppendRuneRoundTripsAndReplacesInvalid) {
  for (char32_t r : {U'\0', U'a', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                     char32_t{0x10000}, kMaxRune}) {
    std::string s;
    AppendRune(&s, r);
    const Decoded d = DecodeRune(s);
    EXPECT_EQ(d.rune, r);
    EXPECT_EQ(static_cast<size_t>(d.size), s.size());
  }
  for (char32_t r : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{kMaxRune + 1}}) {
    std::string s;
    AppendRune(&s, r);
    EXPECT_EQ(s, "\xEF\xBF\xBD");
  }
}

TEST(UnicodeTest, ValidAndToLowerString) {
  EXPECT_TRUE(ValidUTF8(""));
  EXPECT_TRUE(ValidUTF8("Grüße \xF0\x9F\x98\x80"));
  EXPECT_FALSE(ValidUTF8("ok\xC0\x80"));
  EXPECT_FALSE(ValidUTF8("\xED\xBF\xBF"));

  EXPECT_EQ(ToLowerString("UserService"), "userservice");
  EXPECT_EQ(ToLowerString("ÄÖÜ\xC4\xB0\xCE\xA3"), "äöüiσ");  // İ lowers to i, Σ to σ
  EXPECT_EQ(ToLowerString("A\xFF-B"), "a\xFF-b");
}

}  // namespace
}  // namespace platform::unicode
