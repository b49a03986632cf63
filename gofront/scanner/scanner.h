// The Go scanner: turns source text into tokens, inserting semicolons as
// the language specification says, and reports lexical errors. It also owns
// ErrorList, the sorted list of positioned errors that a parse returns.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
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
// except for the text of an automatically inserted semicolon ("\n") and of
// comments that contain carriage returns, which the scanner strips (as Go
// does) into storage of its own.
class Scanner {
 public:
  // Init prepares to scan src, which must stay alive while scanning. file
  // must have been added to its FileSet with size src.size(); the scanner
  // records line starts and line directives in it. err may be empty.
  void Init(token::File* file, std::string_view src, ErrorHandler err, unsigned mode);

  // Scan returns the next token with its position and literal text. The
  // literal is the source text of identifiers, literals and comments,
  // "\n" or ";" for semicolons (as Go), and empty otherwise.
  token::Tok Scan(token::Pos* pos, std::string_view* lit);

  int ErrorCount() const { return error_count_; }

 private:
  void Next();
  void Error(int offs, std::string_view msg);
  // Further state is private to scanner.cc.
  token::File* file_ = nullptr;
  std::string_view src_;
  std::string dir_;  // directory of the file, for relative //line names
  ErrorHandler err_;
  unsigned mode_ = 0;

  int32_t ch_ = -1;     // current character (-1 at end)
  int offset_ = 0;      // offset of ch_
  int rd_offset_ = 0;   // offset after ch_
  int line_offset_ = 0; // offset of the current line
  bool insert_semi_ = false;
  int error_count_ = 0;
  std::deque<std::string> stripped_;  // comments with '\r' removed
  // (the private members may change with the implementation)
};

}  // namespace gofront::scanner
