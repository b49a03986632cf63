// Token kinds of the Go language, their spellings and operator precedences.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace gofront::token {

// Tok names one lexical token kind. The order groups literals, operators and
// keywords so that the Is* predicates are range checks.
enum class Tok : uint8_t {
  ILLEGAL,
  END_OF_FILE,
  COMMENT,

  literal_beg,
  IDENT,   // main
  INT,     // 12345
  FLOAT,   // 123.45
  IMAG,    // 123.45i
  CHAR,    // 'a'
  STRING,  // "abc"
  literal_end,

  operator_beg,
  ADD,  // +
  SUB,  // -
  MUL,  // *
  QUO,  // /
  REM,  // %

  AND,      // &
  OR,       // |
  XOR,      // ^
  SHL,      // <<
  SHR,      // >>
  AND_NOT,  // &^

  ADD_ASSIGN,  // +=
  SUB_ASSIGN,  // -=
  MUL_ASSIGN,  // *=
  QUO_ASSIGN,  // /=
  REM_ASSIGN,  // %=

  AND_ASSIGN,      // &=
  OR_ASSIGN,       // |=
  XOR_ASSIGN,      // ^=
  SHL_ASSIGN,      // <<=
  SHR_ASSIGN,      // >>=
  AND_NOT_ASSIGN,  // &^=

  LAND,   // &&
  LOR,    // ||
  ARROW,  // <-
  INC,    // ++
  DEC,    // --

  EQL,     // ==
  LSS,     // <
  GTR,     // >
  ASSIGN,  // =
  NOT,     // !

  NEQ,       // !=
  LEQ,       // <=
  GEQ,       // >=
  DEFINE,    // :=
  ELLIPSIS,  // ...

  LPAREN,  // (
  LBRACK,  // [
  LBRACE,  // {
  COMMA,   // ,
  PERIOD,  // .

  RPAREN,     // )
  RBRACK,     // ]
  RBRACE,     // }
  SEMICOLON,  // ;
  COLON,      // :
  TILDE,      // ~
  operator_end,

  keyword_beg,
  BREAK,
  CASE,
  CHAN,
  CONST,
  CONTINUE,

  DEFAULT,
  DEFER,
  ELSE,
  FALLTHROUGH,
  FOR,

  FUNC,
  GO,
  GOTO,
  IF,
  IMPORT,

  INTERFACE,
  MAP,
  PACKAGE,
  RANGE,
  RETURN,

  SELECT,
  STRUCT,
  SWITCH,
  TYPE,
  VAR,
  keyword_end,
};

// Spelling of a token kind as Go prints it: "+" for ADD, "func" for FUNC,
// "IDENT" for IDENT, "EOF" for END_OF_FILE.
std::string_view String(Tok t);

namespace keyword_table {

// The keywords in the order of their kinds, from BREAK on.
inline constexpr std::string_view kKeywords[] = {
    "break",  "case",   "chan",  "const",  "continue",  //
    "default", "defer", "else",  "fallthrough", "for",  //
    "func",   "go",     "goto",  "if",     "import",    //
    "interface", "map", "package", "range", "return",   //
    "select", "struct", "switch", "type",  "var",       //
};
static_assert(std::size(kKeywords) == static_cast<size_t>(Tok::keyword_end) - static_cast<size_t>(Tok::keyword_beg) - 1);

// A perfect hash of a name's first two bytes and length: every keyword has
// a slot of its own, so a lookup is one slot and one compare.
constexpr size_t kSlots = 64;
constexpr size_t Hash(std::string_view s) {
  return (static_cast<size_t>(static_cast<unsigned char>(s[0])) +
          static_cast<size_t>(static_cast<unsigned char>(s[1])) * 12 + (s.size() << 3)) &
         (kSlots - 1);
}

// Slot contents: the keyword's index + 1, or 0 for none.
constexpr std::array<uint8_t, kSlots> MakeSlots() {
  std::array<uint8_t, kSlots> slots{};
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    // Two keywords in one slot: not a constant expression, so no table.
    if (slots[Hash(kKeywords[i])] != 0) throw "keyword hash collision";
    slots[Hash(kKeywords[i])] = static_cast<uint8_t>(i + 1);
  }
  return slots;
}
inline constexpr std::array<uint8_t, kSlots> kSlotTable = MakeSlots();

}  // namespace keyword_table

// Lookup maps an identifier to its keyword kind, or IDENT if it is none.
constexpr Tok Lookup(std::string_view ident) {
  if (ident.size() < 2 || ident.size() > 11) return Tok::IDENT;
  const unsigned slot = keyword_table::kSlotTable[keyword_table::Hash(ident)];
  if (slot == 0) return Tok::IDENT;
  // Compared by hand: a call to memcmp would cost a scanner's hot path its
  // registers.
  const std::string_view keyword = keyword_table::kKeywords[slot - 1];
  if (keyword.size() != ident.size()) return Tok::IDENT;
  for (size_t i = 0; i < ident.size(); ++i) {
    if (keyword[i] != ident[i]) return Tok::IDENT;
  }
  return static_cast<Tok>(static_cast<unsigned>(Tok::keyword_beg) + slot);
}

constexpr bool IsLiteral(Tok t) { return t > Tok::literal_beg && t < Tok::literal_end; }
constexpr bool IsOperator(Tok t) { return t > Tok::operator_beg && t < Tok::operator_end; }
constexpr bool IsKeyword(Tok t) { return t > Tok::keyword_beg && t < Tok::keyword_end; }

// Binary operator precedences, 1 (||) to 5 (* / % << >> & &^); 0 for
// everything that is no binary operator.
constexpr int kLowestPrec = 0;
constexpr int kUnaryPrec = 6;
constexpr int kHighestPrec = 7;
constexpr int Precedence(Tok t) {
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

// IsExported reports whether name starts with an upper-case letter.
bool IsExported(std::string_view name);
// IsIdentifier reports whether name is a Go identifier and not a keyword.
bool IsIdentifier(std::string_view name);

}  // namespace gofront::token
