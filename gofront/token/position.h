// Source positions: a FileSet gives every file a range of integer positions
// and maps a position back to file name, line and column, with line
// directives applied.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gofront::token {

// Pos is an offset into a FileSet's position range; 0 means "no position".
// A file of size n added at base b owns the positions b .. b+n (the last
// one is the end-of-file position).
using Pos = int32_t;
constexpr Pos kNoPos = 0;

// Position is a position in text form. filename points into storage owned
// by the FileSet (or by a line directive's text) and lives as long as it.
struct Position {
  std::string_view filename;
  int offset = 0;  // byte offset, from 0
  int line = 0;    // from 1; 0 if unknown
  int column = 0;  // byte count from 1; 0 if unknown

  bool IsValid() const { return line > 0; }
  // "file:line:column", "file:line", "line:column", "file" or "-".
  std::string String() const;
};

// LineIndexSearch is the index of the last of n ascending line starts
// (starts[0] == 0) at or before offset, which is not negative, found from
// index hint (below n) among the eight lines on the side of offset, then in
// strides of 1, 2, 4 ... lines and a search of the last stride, so that a
// look-up near the one before stays cheap.
int LineIndexSearch(const int* starts, size_t n, int offset, size_t hint);

// LineIndexNear is LineIndexSearch with the most common answers, the line
// of the hint and the next one, found inline.
inline int LineIndexNear(const int* starts, size_t n, int offset, size_t hint) {
  if (starts[hint] <= offset) {
    const size_t next = hint + 1;
    if (next == n || starts[next] > offset) return static_cast<int>(hint);
    if (next + 1 == n || starts[next + 1] > offset) return static_cast<int>(next);
    hint = next + 1;
  }
  return LineIndexSearch(starts, n, offset, hint);
}

// Set, AddLinesOf leaves out its AVX2 path (for tests that compare the
// two).
extern std::atomic<bool> lines_without_avx2;

// File is one file of a FileSet: its name, base, size and line table, plus
// the alternative positions that //line and /*line */ directives introduce.
class File {
 public:
  std::string_view Name() const { return name_; }
  int Base() const { return base_; }
  int Size() const { return size_; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  // The offsets of the LineCount() line starts, the first one 0; valid
  // until a line is added.
  const int* LineOffsets() const { return lines_.data(); }

  // AddLine records the offset at which a new line starts. Offsets must be
  // increasing and smaller than the file size; others are ignored.
  void AddLine(int offset) {
    if (offset > lines_.back() && offset < size_) lines_.push_back(offset);
  }
  // AddLinesOf records, as AddLine would, the start of every line of src,
  // the file's text: the offset after each newline.
  void AddLinesOf(std::string_view src);
  // AddLineColumnInfo records a line directive: the text after offset is
  // reported as filename, line, column (column 0: no column is shown).
  // Directives must be added in increasing offset order; as in Go, only
  // the first one may sit at the end-of-file offset.
  void AddLineColumnInfo(int offset, std::string_view filename, int line, int column);
  // ClearLineInfo forgets the lines and directives recorded so far, for a
  // scan of the file that starts over.
  void ClearLineInfo();

  Pos PosOf(int offset) const { return static_cast<Pos>(base_ + offset); }
  int Offset(Pos p) const { return p - base_; }
  // Line of p, ignoring line directives. (Go's File.Line applies them:
  // PositionOf(p).line is that line.)
  int Line(Pos p) const;
  // Start of the given line (from 1), kNoPos for no line of the file.
  Pos LineStart(int line) const {
    if (line < 1 || line > LineCount()) return kNoPos;
    return PosOf(lines_[static_cast<size_t>(line) - 1]);
  }
  // AdjustedLine is PositionOf(p).line. *hint is a line index that an
  // earlier call left (0 to start with): a caller that asks in source order
  // mostly finds the line a step or two from it, without a search.
  int AdjustedLine(Pos p, int* hint) const;

  // Position of p; adjusted applies line directives.
  Position PositionFor(Pos p, bool adjusted) const;
  Position PositionOf(Pos p) const { return PositionFor(p, true); }

 private:
  friend class FileSet;
  struct LineInfo {
    int offset;
    std::string_view filename;
    int line;
    int column;
  };
  File(std::string name, int base, int size);
  int AdjustedLineSlow(Pos p, int* hint) const;

  std::string name_;
  int base_;
  int size_;
  std::vector<int> lines_;  // line start offsets; lines_[0] == 0
  std::vector<LineInfo> infos_;
  // Storage for directive file names; a list, which costs nothing while
  // empty.
  std::forward_list<std::string> names_;
};

// FileSet is the position table of one parse session. Positions of files
// added to the same set never overlap.
class FileSet {
 public:
  FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // Base is the base that the next added file gets.
  int Base() const { return base_; }
  // AddFile adds a file of the given size at Base() and returns it, or
  // nullptr when the position range would overflow.
  File* AddFile(std::string_view filename, int size);
  // File returns the file that owns p, or nullptr.
  const File* FileOf(Pos p) const;
  File* FileOf(Pos p);

  Position PositionFor(Pos p, bool adjusted) const;
  Position PositionOf(Pos p) const { return PositionFor(p, true); }

 private:
  int base_ = 1;
  std::vector<std::unique_ptr<File>> files_;
  // The file of the last lookup: most lookups hit it again.
  mutable std::atomic<const File*> last_{nullptr};
};

}  // namespace gofront::token
