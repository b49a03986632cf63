// The canonical printer: writes a syntax tree with its comments in the
// layout gofmt gives it (tab indentation, elastic-tabstop alignment with
// blanks, gofmt's rules for line breaks, spacing and comment placement).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gofront/ast/ast.h"
#include "gofront/token/position.h"

namespace gofront::printer {

// LineTable holds the line starts of one file of a FileSet. The printer
// reads lines only through it, so that import sorting can merge lines (the
// way gofmt drops the line of a removed duplicate import) without touching
// the FileSet.
class LineTable {
 public:
  LineTable() = default;
  explicit LineTable(const token::File* file);
  // Copies keep reading the file's lines, or their own copy of merged ones.
  LineTable(const LineTable& o) { *this = o; }
  LineTable& operator=(const LineTable& o);

  bool Contains(token::Pos p) const { return static_cast<unsigned>(p - base_) < span_; }
  // Line of p (from 1), ignoring line directives; 0 for a position that
  // lies outside the file.
  int Line(token::Pos p) const {
    // Positions come mostly in order: try the line found last, whose
    // extent is kept so that the test is a single compare (the hint lies
    // in the file, so a hit also means that p does).
    unsigned rel = static_cast<unsigned>(p - base_ - hint_start_);
    if (rel < hint_len_) return hint_ + 1;
    // The next line, the most common miss.
    if (rel < hint_len2_) {
      SetHint(hint_ + 1);
      return hint_ + 1;
    }
    if (!Contains(p)) return 0;
    return LineSlow(p);
  }
  // Line and column (from 1) of p, or false for a position outside the
  // file.
  bool LineColumn(token::Pos p, int* line, int* column) const {
    int l = Line(p);
    if (l == 0) return false;
    *line = l;
    *column = p - base_ - hint_start_ + 1;  // Line leaves p's line as the hint
    return true;
  }
  // The extent [*start, *end) of the line that holds p, which must lie in
  // the file (the last line reaches one past the file's end); returns the
  // line.
  int LineExtent(token::Pos p, token::Pos* start, token::Pos* end) const {
    const int line = Line(p);
    *start = base_ + hint_start_;
    *end = *start + static_cast<int>(hint_len_);
    return line;
  }
  // Whether p, which must lie in the file, is on the line found last:
  // after Line(a), whether p is on a's line.
  bool OnLastLine(token::Pos p) const { return static_cast<unsigned>(p - base_ - hint_start_) < hint_len_; }
  // Offset of p in the file; only meaningful when Contains(p).
  int Offset(token::Pos p) const { return p - base_; }
  // Offset of p, or 0 for a position outside the file.
  int OffsetOrZero(token::Pos p) const { return Contains(p) ? Offset(p) : 0; }
  int LineCount() const { return nstarts_; }
  // Position of the first byte of the given line (from 1).
  token::Pos LineStart(int line) const { return base_ + starts_[line - 1]; }
  // MergeLine joins line and the line after it into one, as Go's
  // token.File.MergeLine does; line must be in [1, LineCount()).
  void MergeLine(int line);

 private:
  int LineSlow(token::Pos p) const;
  // Makes line index i the hint: its start offset and its length (the last
  // line reaches to the end of the file, inclusive). A line after the last
  // would be empty: for the last line hint_len2_ is hint_len_, which Line
  // reads as no next line. Most lines have two more line starts after
  // theirs, which one test tells.
  void SetHint(int i) const {
    hint_ = i;
    const int start = starts_[i];
    hint_start_ = start;
    int end = size_ + 1, end2 = size_ + 1;
    if (i + 2 < nstarts_) [[likely]] {
      end = starts_[i + 1];
      end2 = starts_[i + 2];
    } else if (i + 1 < nstarts_) {
      end = starts_[i + 1];
    }
    hint_len_ = static_cast<unsigned>(end - start);
    hint_len2_ = static_cast<unsigned>(end2 - start);
  }
  int base_ = 0;
  int size_ = -1;
  unsigned span_ = 0;  // size_ + 1 for a file, 0 for none
  // Offsets of line starts, starts_[0] == 0: the file's own until lines
  // are merged, then merged_ (which is empty until then).
  const int* starts_ = nullptr;
  int nstarts_ = 0;
  std::vector<int> merged_;
  mutable int hint_ = 0;     // index of the line found last
  mutable int hint_start_ = 0;     // its start offset
  mutable unsigned hint_len_ = 0;  // and its length; 0 before the first look-up
  mutable unsigned hint_len2_ = 0;  // its length with the next line's
};

struct Options {
  // Indentation (in tabs) added to every line, for printing a fragment
  // that sits inside an indented context.
  int indent = 0;
  // Lines of the file; when null they are read from the FileSet.
  const LineTable* lines = nullptr;
  // When not null, PrintFile compares its text with expected (the source,
  // for a check whether a file is formatted): it sets *same to whether they
  // are equal, and appends the text to *out only when they are not.
  bool* same = nullptr;
  std::string_view expected;
};

// PrintFile appends file, with all its comments, to *out in gofmt's
// layout. It also brings //go:build and // +build lines in line with each
// other as gofmt does. It does not sort imports (see format::SortImports).
// Deeply nested trees need a large stack (platform::stack).
void PrintFile(const token::FileSet& fset, const ast::File* file, std::string* out,
               const Options& options = {});
std::string PrintFile(const token::FileSet& fset, const ast::File* file,
                      const Options& options = {});

// PrintNode appends a single expression, statement or declaration without
// file comments (but with the doc and line comments that its nodes carry),
// as gofmt lays it out at the given indentation.
void PrintNode(const token::FileSet& fset, const ast::Node* node, std::string* out,
               const Options& options = {});

// PrintDecls and PrintStmts print a list of declarations or statements
// with the file comments that fall within the list's range, the way gofmt
// prints a fragment.
void PrintDecls(const token::FileSet& fset, const std::vector<ast::Decl*>& decls,
                const std::vector<ast::CommentGroup*>& comments, std::string* out,
                const Options& options = {});
void PrintStmts(const token::FileSet& fset, const std::vector<ast::Stmt*>& stmts,
                const std::vector<ast::CommentGroup*>& comments, std::string* out,
                const Options& options = {});

}  // namespace gofront::printer
