// Token kinds of the Go language, their spellings and operator precedences.
#pragma once

#include <cstdint>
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

// Lookup maps an identifier to its keyword kind, or IDENT if it is none.
Tok Lookup(std::string_view ident);

constexpr bool IsLiteral(Tok t) { return t > Tok::literal_beg && t < Tok::literal_end; }
constexpr bool IsOperator(Tok t) { return t > Tok::operator_beg && t < Tok::operator_end; }
constexpr bool IsKeyword(Tok t) { return t > Tok::keyword_beg && t < Tok::keyword_end; }

// Binary operator precedences, 1 (||) to 5 (* / % << >> & &^); 0 for
// everything that is no binary operator.
constexpr int kLowestPrec = 0;
constexpr int kUnaryPrec = 6;
constexpr int kHighestPrec = 7;
int Precedence(Tok t);

// IsExported reports whether name starts with an upper-case letter.
bool IsExported(std::string_view name);
// IsIdentifier reports whether name is a Go identifier and not a keyword.
bool IsIdentifier(std::string_view name);

}  // namespace gofront::token
