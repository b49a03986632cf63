// Token spellings, keyword lookup and the identifier predicates.
#include "gofront/token/token.h"

#include <array>

#include "platform/unicode/unicode.h"

namespace gofront::token {
namespace {

// Covers the group markers as well, up to keyword_end, so that a Tok value can index the table
// directly.
constexpr int kTokCount = static_cast<int>(Tok::keyword_end) + 1;

// Fills the table by token value, so the order of the calls does not matter. Markers such as
// literal_beg get no text and stay empty, which String relies on.
constexpr std::array<std::string_view, kTokCount> MakeSpellings() {
  std::array<std::string_view, kTokCount> s{};
  auto set = [&s](Tok t, std::string_view text) { s[static_cast<int>(t)] = text; };
  set(Tok::ILLEGAL, "ILLEGAL");
  set(Tok::END_OF_FILE, "EOF");
  set(Tok::COMMENT, "COMMENT");
  set(Tok::IDENT, "IDENT");
  set(Tok::INT, "INT");
  set(Tok::FLOAT, "FLOAT");
  set(Tok::IMAG, "IMAG");
  set(Tok::CHAR, "CHAR");
  set(Tok::STRING, "STRING");
  set(Tok::ADD, "+");
  set(Tok::SUB, "-");
  set(Tok::MUL, "*");
  set(Tok::QUO, "/");
  set(Tok::REM, "%");
  set(Tok::AND, "&");
  set(Tok::OR, "|");
  set(Tok::XOR, "^");
  set(Tok::SHL, "<<");
  set(Tok::SHR, ">>");
  set(Tok::AND_NOT, "&^");
  set(Tok::ADD_ASSIGN, "+=");
  set(Tok::SUB_ASSIGN, "-=");
  set(Tok::MUL_ASSIGN, "*=");
  set(Tok::QUO_ASSIGN, "/=");
  set(Tok::REM_ASSIGN, "%=");
  set(Tok::AND_ASSIGN, "&=");
  set(Tok::OR_ASSIGN, "|=");
  set(Tok::XOR_ASSIGN, "^=");
  set(Tok::SHL_ASSIGN, "<<=");
  set(Tok::SHR_ASSIGN, ">>=");
  set(Tok::AND_NOT_ASSIGN, "&^=");
  set(Tok::LAND, "&&");
  set(Tok::LOR, "||");
  set(Tok::ARROW, "<-");
  set(Tok::INC, "++");
  set(Tok::DEC, "--");
  set(Tok::EQL, "==");
  set(Tok::LSS, "<");
  set(Tok::GTR, ">");
  set(Tok::ASSIGN, "=");
  set(Tok::NOT, "!");
  set(Tok::NEQ, "!=");
  set(Tok::LEQ, "<=");
  set(Tok::GEQ, ">=");
  set(Tok::DEFINE, ":=");
  set(Tok::ELLIPSIS, "...");
  set(Tok::LPAREN, "(");
  set(Tok::LBRACK, "[");
  set(Tok::LBRACE, "{");
  set(Tok::COMMA, ",");
  set(Tok::PERIOD, ".");
  set(Tok::RPAREN, ")");
  set(Tok::RBRACK, "]");
  set(Tok::RBRACE, "}");
  set(Tok::SEMICOLON, ";");
  set(Tok::COLON, ":");
  set(Tok::TILDE, "~");
  // The entry after keyword_beg is BREAK, so kKeywords[0], "break", lands there; the keyword list
  // has to keep the order of the enum.
  for (size_t i = 0; i < std::size(keyword_table::kKeywords); ++i) {
    s[static_cast<size_t>(Tok::keyword_beg) + 1 + i] = keyword_table::kKeywords[i];
  }
  return s;
}

constexpr std::array<std::string_view, kTokCount> kSpellings = MakeSpellings();

}  // namespace

// An empty entry is a group marker, and a value past keyword_end has no entry; both get the
// placeholder text.
std::string_view String(Tok t) {
  const int i = static_cast<int>(t);
  if (i < kTokCount && !kSpellings[i].empty()) return kSpellings[i];
  return "token(?)";
}

bool IsExported(std::string_view name) {
  const char32_t r = platform::unicode::DecodeRune(name).rune;
  // ASCII is settled by the range alone, so "_User" is not exported.
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  // A letter with a different lower-case form: upper or title case.
  return platform::unicode::IsLetter(r) && platform::unicode::ToLower(r) != r;
}

bool IsIdentifier(std::string_view name) {
  if (name.empty() || Lookup(name) != Tok::IDENT) return false;
  for (size_t i = 0; i < name.size();) {
    const auto [r, size] = platform::unicode::DecodeRune(name.substr(i));
    // A digit may not come first: "x٣" passes and "٣x" fails. The underscore is tested by itself
    // because it is no Unicode letter.
    const bool ok = r == '_' || platform::unicode::IsLetter(r) || (i > 0 && platform::unicode::IsDigit(r));
    // A stray byte decodes as U+FFFD, which is no letter, so it fails here.
    if (!ok) return false;
    // Steps by the byte length of the decoded rune: in "日本" i goes 0, 3, 6.
    i += static_cast<size_t>(size);
  }
  return true;
}

}  // namespace gofront::token
