// Token spellings, keyword lookup and the identifier predicates.
#include "gofront/token/token.h"

#include <array>

#include "platform/unicode/unicode.h"

namespace gofront::token {
namespace {

constexpr int kTokCount = static_cast<int>(Tok::keyword_end) + 1;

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
  set(Tok::BREAK, "break");
  set(Tok::CASE, "case");
  set(Tok::CHAN, "chan");
  set(Tok::CONST, "const");
  set(Tok::CONTINUE, "continue");
  set(Tok::DEFAULT, "default");
  set(Tok::DEFER, "defer");
  set(Tok::ELSE, "else");
  set(Tok::FALLTHROUGH, "fallthrough");
  set(Tok::FOR, "for");
  set(Tok::FUNC, "func");
  set(Tok::GO, "go");
  set(Tok::GOTO, "goto");
  set(Tok::IF, "if");
  set(Tok::IMPORT, "import");
  set(Tok::INTERFACE, "interface");
  set(Tok::MAP, "map");
  set(Tok::PACKAGE, "package");
  set(Tok::RANGE, "range");
  set(Tok::RETURN, "return");
  set(Tok::SELECT, "select");
  set(Tok::STRUCT, "struct");
  set(Tok::SWITCH, "switch");
  set(Tok::TYPE, "type");
  set(Tok::VAR, "var");
  return s;
}

constexpr std::array<std::string_view, kTokCount> kSpellings = MakeSpellings();

// Keywords are found by a perfect hash of their first two bytes and their
// length: one table slot, one compare. Free slots hold IDENT, which is
// also the answer when the name "IDENT" itself matches one.
constexpr size_t kKeywordSlots = 64;

constexpr size_t KeywordHash(std::string_view s) {
  return (static_cast<size_t>(static_cast<unsigned char>(s[0])) +
          static_cast<size_t>(static_cast<unsigned char>(s[1])) * 12 + (s.size() << 3)) &
         (kKeywordSlots - 1);
}

constexpr std::array<Tok, kKeywordSlots> MakeKeywordTable() {
  std::array<Tok, kKeywordSlots> table{};
  for (Tok& t : table) t = Tok::IDENT;
  for (int i = static_cast<int>(Tok::keyword_beg) + 1; i < static_cast<int>(Tok::keyword_end); ++i) {
    const size_t h = KeywordHash(kSpellings[i]);
    // Two keywords in one slot: not a constant expression, so no table.
    if (table[h] != Tok::IDENT) throw "keyword hash collision";
    table[h] = static_cast<Tok>(i);
  }
  return table;
}

constexpr std::array<Tok, kKeywordSlots> kKeywordTable = MakeKeywordTable();

}  // namespace

std::string_view String(Tok t) {
  const int i = static_cast<int>(t);
  if (i < kTokCount && !kSpellings[i].empty()) return kSpellings[i];
  return "token(?)";
}

Tok Lookup(std::string_view ident) {
  if (ident.size() < 2 || ident.size() > 11) return Tok::IDENT;
  const Tok t = kKeywordTable[KeywordHash(ident)];
  return kSpellings[static_cast<int>(t)] == ident ? t : Tok::IDENT;
}

int Precedence(Tok t) {
  switch (t) {
    case Tok::LOR: return 1;
    case Tok::LAND: return 2;
    case Tok::EQL:
    case Tok::NEQ:
    case Tok::LSS:
    case Tok::LEQ:
    case Tok::GTR:
    case Tok::GEQ: return 3;
    case Tok::ADD:
    case Tok::SUB:
    case Tok::OR:
    case Tok::XOR: return 4;
    case Tok::MUL:
    case Tok::QUO:
    case Tok::REM:
    case Tok::SHL:
    case Tok::SHR:
    case Tok::AND:
    case Tok::AND_NOT: return 5;
    default: return kLowestPrec;
  }
}

bool IsExported(std::string_view name) {
  const char32_t r = platform::unicode::DecodeRune(name).rune;
  if (r < 0x80) return r >= 'A' && r <= 'Z';
  // A letter with a different lower-case form: upper or title case.
  return platform::unicode::IsLetter(r) && platform::unicode::ToLower(r) != r;
}

bool IsIdentifier(std::string_view name) {
  if (name.empty() || Lookup(name) != Tok::IDENT) return false;
  for (size_t i = 0; i < name.size();) {
    const auto [r, size] = platform::unicode::DecodeRune(name.substr(i));
    const bool ok = r == '_' || platform::unicode::IsLetter(r) || (i > 0 && platform::unicode::IsDigit(r));
    // A stray byte decodes as U+FFFD, which is no letter, so it fails here.
    if (!ok) return false;
    i += static_cast<size_t>(size);
  }
  return true;
}

}  // namespace gofront::token
