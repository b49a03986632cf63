// The Go scanner: turns source text into tokens, inserting semicolons as
// the language specification says, and reports lexical errors. It also owns
// ErrorList, the sorted list of positioned errors that a parse returns.
#pragma once

#include <array>
#include <cstdint>
#include <forward_list>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gofront/token/position.h"
#include "gofront/token/token.h"

namespace gofront::scanner {

// Error is one positioned error message.
struct Error {
  token::Position pos;
  std::string msg;
  // "file:line:col: msg" (position left out when invalid).
  std::string String() const;
};

// ErrorList collects errors; Sort orders them by file name, line, column,
// then message.
class ErrorList {
 public:
  void Add(token::Position pos, std::string msg);
  void Sort();
  // RemoveMultiples sorts and keeps only the first error of each line.
  void RemoveMultiples();
  bool empty() const { return errors_.empty(); }
  size_t size() const { return errors_.size(); }
  const std::vector<Error>& errors() const { return errors_; }
  std::vector<Error>& errors() { return errors_; }
  // The list's text: the first error, followed by " (and N more errors)"
  // when there are more. Empty for an empty list.
  std::string String() const;

 private:
  std::vector<Error> errors_;
};

using ErrorHandler = std::function<void(token::Position pos, std::string_view msg)>;

// Mode bits for Scanner::Init.
enum Mode : unsigned {
  kScanComments = 1,     // return COMMENT tokens
  kDontInsertSemis = 2,  // do not insert semicolons automatically
};

// Scanner tokenizes one file. Literal texts are views into the source,
// except for the text of an automatically inserted semicolon ("\n"), of
// comments and raw strings that contain carriage returns, which the scanner
// strips (as Go does) into storage of its own, and of an ILLEGAL token for
// a byte that is no UTF-8 ("\uFFFD", as Go). Those live until the scanner
// is destroyed or initialized again.
class Scanner {
 public:
  // Init prepares to scan src, which must stay alive while scanning. file
  // must have been added to its FileSet with size src.size(); the scanner
  // records in it all line starts at once and line directives as it
  // reaches them. err may be empty.
  void Init(token::File* file, std::string_view src, ErrorHandler err, unsigned mode);

  // Scan returns the next token; pos() and lit() are then its position and
  // literal text. The literal is the source text of identifiers, literals
  // and comments, "\n" or ";" for semicolons (as Go), and empty otherwise.
  // Inline: every call site jumps by the token's first byte from its own
  // place, which predicts better than one jump that all tokens share. The
  // token's position and text stay in the scanner, where a caller reads
  // them at a fixed place instead of passing their addresses on each call.
  [[gnu::always_inline]] token::Tok Scan() {
    const char* s = cur_;
    // The 16 bytes from s, and from the byte after it, are in the source.
    if (s >= window_end_) [[unlikely]] return ScanSlow();
    return kTokenScans[static_cast<unsigned char>(*s)](this, s);
  }
  // Scan, with the position and text stored at pos and lit.
  [[gnu::always_inline]] token::Tok Scan(token::Pos* pos, std::string_view* lit) {
    const token::Tok tok = Scan();
    *pos = pos_;
    *lit = lit_;
    return tok;
  }
  // The position and literal text of the token that Scan returned last
  // (0 and empty before the first). Init empties the text, which may be
  // in storage that it frees, and keeps the position.
  token::Pos pos() const { return pos_; }
  std::string_view lit() const { return lit_; }

  int ErrorCount() const { return error_count_; }

 private:
  // The source text from offs on, n bytes: both are known to be in range.
  std::string_view Text(int offs, int n) const {
    return std::string_view(src_.data() + offs, static_cast<size_t>(n));
  }
  // The position of the source byte at s.
  token::Pos PosAt(const char* s) const {
    return static_cast<token::Pos>(reinterpret_cast<uintptr_t>(s) - pos_origin_);
  }
  // Scan's general path: every token from any state. Scan itself handles
  // the common tokens and leaves the rest, with the state untouched, here;
  // ScanSlow moves between the fast path's cur_ and the offset_ of
  // ScanGeneral.
  token::Tok ScanSlow();
  token::Tok ScanGeneral();
  token::Tok ScanBlanks(const char* s);
  token::Tok ScanLineEnd(const char* s);
  token::Tok LineEndSemicolon(const char* s);
  token::Tok ScanToken(const char* s, size_t b);
  // Scan's fast path by the first byte of a token: ScanToken for that byte,
  // or the blanks' and the general way.
  using TokenScan = token::Tok (*)(Scanner* sc, const char* s);
  template <unsigned char kByte>
  static token::Tok ScanFrom(Scanner* sc, const char* s);
  template <size_t kByte>
  static constexpr TokenScan TokenScanFor();
  template <size_t... kBytes>
  static constexpr std::array<TokenScan, 256> MakeTokenScans(std::index_sequence<kBytes...>);
  static const std::array<TokenScan, 256> kTokenScans;
  token::Tok ScanName(const char* s);
  token::Tok ScanLongName(const char* s);
  token::Tok ScanPlainNumber(const char* s);
  token::Tok ScanPlainString(const char* s);
  token::Tok ScanPlainRawString(const char* s);
  token::Tok ScanPlainRune(const char* s);
  token::Tok ScanLineComment(const char* s);
  int FindStop(int offs, char a, char b) const;
  int FindPlainEnd(int offs, char end) const;
  static int PlainEscapeLength(const char* s);
  int PlainRuneLength(int offs) const;
  token::Tok Finish(token::Tok tok, const char* s, int n, bool semi, std::string_view text = {});
  token::Tok FinishOperator(token::Tok alone, token::Tok with_assign, const char* s);
  void Next();
  void Load(int j);
  void DecodeNext();
  int Peek() const;
  void Error(int offs, std::string_view msg);
  void IllegalCharacter(int offs, int32_t ch);
  void SkipWhitespace();
  template <uint8_t stop1, uint8_t stop2>
  void SkipPlain();
  std::string_view ScanIdentifier(int offs);
  int ScanDigits(int base, int* invalid);
  token::Tok ScanNumber();
  bool ScanEscape(int32_t quote);
  std::string_view ScanRune();
  std::string_view ScanString();
  std::string_view ScanRawString();
  std::string_view ScanComment();
  bool FindLineEnd();
  void UpdateLineInfo(int next, int offs, std::string_view text);
  std::string_view StripCR(std::string_view lit, bool comment);
  token::Tok Switch2(token::Tok t0, token::Tok t1);
  token::Tok Switch3(token::Tok t0, token::Tok t1, int32_t ch2, token::Tok t2);
  token::Tok Switch4(token::Tok t0, token::Tok t1, int32_t ch2, token::Tok t2, token::Tok t3);

  token::Pos pos_ = 0;  // see pos()
  std::string_view lit_;
  token::File* file_ = nullptr;
  token::Pos base_ = 0;  // file_->Base(), for the positions of tokens
  std::string_view src_;
  ErrorHandler err_;
  unsigned mode_ = 0;

  // Scan's fast path keeps its place as the address cur_, on an ASCII
  // character other than NUL; ScanSlow turns it into offset_ and loads
  // that character into ch_ and rd_offset_ for the general path, which
  // looks one character ahead: ch_ starts at offset_ and ends at
  // rd_offset_. Bad characters are reported as ch_ reaches them.
  const char* cur_ = nullptr;
  int32_t ch_ = -1;     // current character (-1 at end)
  int offset_ = 0;      // offset of ch_
  int rd_offset_ = 0;   // offset after ch_
  bool insert_semi_ = false;
  bool insert_semis_ = true;  // semicolons are inserted (the mode)
  int name_stop_ = -1;   // offset of the last byte that can end a name
  int blank_stop_ = -1;  // of the last that is no blank and no newline
  int window_stop_ = -1;  // the last offset with 16 bytes from it in the source
  // The three stops as addresses in the source, for the fast path; those
  // before its start are at its start.
  const char* name_end_ = nullptr;
  const char* blank_end_ = nullptr;
  const char* window_end_ = nullptr;
  uintptr_t pos_origin_ = 0;  // the address whose position would be 0
  // By token kind, up to the keywords: is a semicolon due after it? A copy
  // of the table for the mode, one load from the scanner away.
  std::array<bool, static_cast<size_t>(token::Tok::keyword_end) + 1> semi_after_{};
  int error_count_ = 0;
  // Literals with '\r' removed; a list, which costs nothing while empty.
  std::forward_list<std::string> stripped_;
};

}  // namespace gofront::scanner
