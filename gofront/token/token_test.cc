/*
 * Checks the token tables against one another and against spellings, precedences and names written
 * out by hand. The first test walks the enum between its group markers, so a keyword or operator
 * added there is covered without a change to the loops. The others use fixed samples around the
 * edges of the length, letter-case and byte-decoding rules.
 */
#include "gofront/token/token.h"

#include <gtest/gtest.h>

#include <string>

namespace gofront::token {
namespace {

TEST(TokenTest, SpellingsAndKeywordLookupAgree) {
  // Every keyword's spelling looks up to itself; every operator spelling is
  // no keyword.
  for (int i = static_cast<int>(Tok::keyword_beg) + 1; i < static_cast<int>(Tok::keyword_end); ++i) {
    const Tok t = static_cast<Tok>(i);
    // Ties the spelling table to the hash slots: both number keywords from keyword_beg, so going
    // from kind to text and back must end at the same kind.
    EXPECT_EQ(Lookup(String(t)), t) << String(t);
    EXPECT_TRUE(IsKeyword(t));
  }
  for (int i = static_cast<int>(Tok::operator_beg) + 1; i < static_cast<int>(Tok::operator_end); ++i) {
    const Tok t = static_cast<Tok>(i);
    EXPECT_TRUE(IsOperator(t));
    EXPECT_EQ(Lookup(String(t)), Tok::IDENT);
  }
  const std::pair<Tok, std::string_view> spellings[] = {
      {Tok::ILLEGAL, "ILLEGAL"}, {Tok::END_OF_FILE, "EOF"}, {Tok::COMMENT, "COMMENT"}, {Tok::IDENT, "IDENT"},
      {Tok::IMAG, "IMAG"},       {Tok::AND_NOT_ASSIGN, "&^="}, {Tok::ARROW, "<-"},    {Tok::ELLIPSIS, "..."},
      {Tok::TILDE, "~"},         {Tok::FALLTHROUGH, "fallthrough"}, {Tok::VAR, "var"},
  };
  for (const auto& [t, s] : spellings) EXPECT_EQ(String(t), s);
  EXPECT_TRUE(IsLiteral(Tok::STRING));
  EXPECT_FALSE(IsLiteral(Tok::IDENT) && IsKeyword(Tok::IDENT));
}

TEST(TokenTest, LookupNonKeywords) {
  // The empty name and "b" must return before the hash reads two bytes; "breaks" and "typ" differ
  // from a keyword in length, "Func" only in case.
  for (std::string_view s : {"", "b", "breaks", "Func", "iff", "typ", "x", "_", "interfaces", "goto_"}) {
    EXPECT_EQ(Lookup(s), Tok::IDENT) << s;
  }
}

TEST(TokenTest, Precedence) {
  // NOT and ARROW are unary operators and assignments form no expression in Go, so they get 0 just
  // as IDENT does.
  const std::pair<Tok, int> table[] = {
      {Tok::LOR, 1},     {Tok::LAND, 2}, {Tok::EQL, 3},   {Tok::NEQ, 3},     {Tok::LSS, 3},   {Tok::LEQ, 3},
      {Tok::GTR, 3},     {Tok::GEQ, 3},  {Tok::ADD, 4},   {Tok::SUB, 4},     {Tok::OR, 4},    {Tok::XOR, 4},
      {Tok::MUL, 5},     {Tok::QUO, 5},  {Tok::REM, 5},   {Tok::SHL, 5},     {Tok::SHR, 5},   {Tok::AND, 5},
      {Tok::AND_NOT, 5}, {Tok::NOT, 0},  {Tok::ARROW, 0}, {Tok::ASSIGN, 0},  {Tok::IDENT, 0}, {Tok::ADD_ASSIGN, 0},
  };
  for (const auto& [t, prec] : table) EXPECT_EQ(Precedence(t), prec) << String(t);
}

TEST(TokenTest, IsExportedAndIsIdentifier) {
  // "func" fails as a keyword while "Func" passes; "日本" is a valid name but has no upper case, so
  // it is not exported.
  const struct {
    std::string_view name;
    bool exported;
    bool identifier;
  } table[] = {
      {"User", true, true},       {"user", false, true},  {"_User", false, true},  {"Ünter", true, true},
      {"ünter", false, true},     {"Σ", true, true},      {"x1", false, true},     {"x٣", false, true},
      {"1x", false, false},       {"٣x", false, false},   {"", false, false},      {"func", false, false},
      {"Func", true, true},       {"a-b", false, false},  {"a b", false, false},   {"\xff", false, false},
      {"a\xff", false, false},    {"_", false, true},     {"日本", false, true},
  };
  for (const auto& c : table) {
    EXPECT_EQ(IsExported(c.name), c.exported) << c.name;
    EXPECT_EQ(IsIdentifier(c.name), c.identifier) << c.name;
  }
}

}  // namespace
}  // namespace gofront::token
