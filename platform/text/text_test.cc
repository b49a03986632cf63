#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {
namespace {

// Expected texts are Go 1.19's strconv.Quote / fmt output.
TEST(QuoteTest, MatchesGo) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {".", R"(".")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"'`", R"("'`")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"\u0085\u00a0\u00ad\u00e9", R"("\u0085\u00a0\u00adé")"},  // C1 control, NBSP, soft hyphen
      {"\ufeff\u2028\u3000\ufffd", R"("\ufeff\u2028\u3000�")"},  // an encoded U+FFFD is printable
      {"\U0001F600\U000E0001\U0010FFFF", R"("😀\U000e0001\U0010ffff")"},
      {"\xff\xc0\x80\xed\xa0\x80", R"("\xff\xc0\x80\xed\xa0\x80")"},  // invalid bytes one by one
      {"ab\xe2\x82", R"("ab\xe2\x82")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quote(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
  std::string out = "x=";
  AppendQuote(&out, "y");
  EXPECT_EQ(out, "x=\"y\"");
}

TEST(QuoteStringListTest, MatchesGoSharpV) {
  EXPECT_EQ(QuoteStringList(nullptr), "[]string(nil)");
  const std::vector<std::string> empty;
  EXPECT_EQ(QuoteStringList(&empty), "[]string{}");
  const std::vector<std::string> names = {"Order", "User", "a`b", "é\x01", ""};
  EXPECT_EQ(QuoteStringList(&names), R"([]string{"Order", "User", "a`b", "é\x01", ""})");
}

TEST(UnquoteTest, Valid) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {R"("")", ""},
      {R"("app/internal/dal")", "app/internal/dal"},
      {R"("\a\b\f\n\r\t\v\\\"")", "\a\b\f\n\r\t\v\\\""},
      {R"("'")", "'"},
      {R"("\x41\101\u00e9\U0001F600")", "AAé\U0001F600"},
      {R"("\xff\377")", "\xff\xff"},  // byte escapes stay bytes
      {"\"a\rb\"", "a\rb"},
      {"\"\xff\"", "\ufffd"},  // a raw invalid byte reads as U+FFFD
      {"`a\r\nb\\n`", "a\nb\\n"},
      {"`\xff`", "\xff"},
      {"`\"'`", "\"'"},
      {"'a'", "a"},
      {"'é'", "é"},
      {R"('\'')", "'"},
      {"'\"'", "\""},
      {R"('\x80')", "\x80"},
      {R"('\u00e9')", "é"},
      {"''", ""},  // Go 1.19 accepts an empty rune literal here
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(Unquote(c.in, &out)) << c.in;
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(UnquoteTest, Invalid) {
  const std::string_view cases[] = {
      "",
      "\"",
      "x",
      "abc",
      "\"abc'",
      "'''",
      "\"a\"b\"",
      "`a`b`",
      "\"a\nb\"",  // a newline inside an interpreted literal
      "'\n'",
      R"("\'")",  // the other kind's quote escape
      R"('\"')",
      R"("\q")",  // unknown, short or out-of-range escapes
      R"("\")",
      R"("\x4")",
      R"("\0")",
      R"("\400")",
      R"("\uD800")",
      R"('\U00110000')",
      "'ab'",  // more than one character
      R"('\u00e9x')",
  };
  for (std::string_view in : cases) {
    std::string out;
    EXPECT_FALSE(Unquote(in, &out)) << in;
  }
}

}  // namespace
}  // namespace platform::text
