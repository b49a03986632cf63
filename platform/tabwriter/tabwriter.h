// Elastic tabstops: a filter that turns tab-separated cells into aligned
// columns, behaving byte for byte like Go's text/tabwriter (the Go printer
// relies on that to reproduce gofmt's layout).
#ifndef QUORLET_PLATFORM_TABWRITER_TABWRITER_H_
#define QUORLET_PLATFORM_TABWRITER_TABWRITER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::tabwriter {

// ElasticTabWriter buffers text written to it, splits it into cells ended by
// '\t' or '\v' and lines ended by '\n' or '\f', and appends the text to *out
// with every cell of a column block padded to the block's widest cell. A
// column block is a run of adjacent lines that all have a cell in that column;
// the last cell of a line is never part of a column. Widths count UTF-8 runes
// (an invalid byte counts as one), not bytes or display columns. Buffered text
// is emitted when a line without cell terminators ends (no block can reach
// past it), at '\f' (which is written as '\n') and on Flush(); the writer
// never emits part of a line on its own.
class ElasticTabWriter {
 public:
  enum Flag : unsigned {
    // HTML tags take no width; an entity such as "&amp;" takes width 1.
    kFilterHTML = 1,
    // Drop the kEscape bytes around escaped text instead of passing them on.
    kStripEscape = 2,
    // Pad cells on the left instead of the right (not with padchar '\t').
    kAlignRight = 4,
    // A column block whose cells all have width 0 and all end in '\v' takes
    // no room; cells ended by '\t' always keep their column.
    kDiscardEmptyColumns = 8,
    // Pad leading empty cells of a line with tabs, whatever the padchar.
    kTabIndent = 16,
    // Write '|' between the cells of a line, and "---" after a '\f' line.
    kDebug = 32,
    // Drop the blanks and tabs, padding or text, that end a line or the text
    // at Flush, unless escaped text ends after them.
    kTrimTrailing = 64,
  };

  // Text between two kEscape bytes is one uninterpreted piece of a cell: its
  // tabs, line breaks and HTML are plain characters. The kEscape bytes take
  // no width.
  static constexpr char kEscape = '\xff';

  // Output is appended to *out, which must outlive the writer. minwidth is
  // the smallest width of a column (padding included) and padding the number
  // of padchars added to a column's widest cell. With padchar '\t' (or for
  // kTabIndent indentation) a column's width is rounded up to a multiple of
  // tabwidth and filled with tabs; tabwidth 0 then means no padding at all.
  ElasticTabWriter(std::string* out, int minwidth, int tabwidth, int padding,
                   char padchar, unsigned flags);

  ElasticTabWriter(const ElasticTabWriter&) = delete;
  ElasticTabWriter& operator=(const ElasticTabWriter&) = delete;

  // Write may be called with any chunking of the input; the result does not
  // depend on where the chunks are split.
  void Write(std::string_view text);

  // WriteBlock writes text up to the first point at which the writer
  // flushes by itself (just past a form feed or a line without cells) and
  // returns the number of bytes it took: all of text if there is no such
  // point.
  size_t WriteBlock(std::string_view text);

  // Flush ends the current cell and line block and emits everything buffered.
  // An unterminated escape sequence or HTML tag is closed first.
  void Flush();

  // Release drops whatever is buffered, unwritten, and gives back the
  // memory the buffers grew: the writer starts afresh, as if new.
  void Release();

 private:
  struct Cell {
    int end;      // offset in text_ just past the cell's text
    int size;     // bytes of the cell's text that are written out
    int width;    // counted width: runes, less markup that takes no room
    int block;    // index in blocks_ of the cell's column block
    bool htab;    // ended by '\t' rather than '\v'
  };
  struct Block {
    int width;
    bool discardable;  // only empty cells ended by '\v' so far
    int cells;         // cells in the block
    int tabs;          // tabs that pad an empty cell of the block to its width
  };

  size_t Take(std::string_view text, bool block);  // Write or WriteBlock
  int EndCell(size_t end, bool htab);  // returns the line's number of cells
  void EndMarkup(size_t end, bool closed);
  void FlushLines(size_t next);
  void Format(size_t end);
  struct Stripped {
    char* end;   // of the text copied
    char* keep;  // just past the last escape byte dropped
  };
  char* CopyCell(char* d, size_t begin, const Cell& cell, char*& keep) const;
  Stripped CopyStripped(char* d, size_t begin, size_t end) const;
  char* WritePadding(char* d, int textw, int cellw, bool useTabs) const;
  template <bool kDebugBars, bool kRight>
  char* LayOut(char* d) const;
  int RuneCount(size_t begin, size_t end) const;

  std::string* out_;
  int minwidth_;
  int tabwidth_;
  int padding_;
  char padchar_;
  unsigned flags_;

  // Text written since the last flush, from textStart_ on, all of it: the
  // cell and line ends too, and escape bytes even when they are stripped.
  // Offsets are in buf_, which is text_ or, while Write reads text in
  // place, that text.
  std::string text_;
  const char* buf_ = nullptr;
  size_t bufLen_ = 0;
  size_t textStart_ = 0;
  // The current cell: where it starts, the width its markup adds to its
  // rune count (negative for markup that takes no room), and whether its
  // bytes so far are all ASCII, so that its width is its size.
  size_t cellStart_ = 0;
  int markupWidth_ = 0;
  int strippedInCell_ = 0;  // escape bytes of the cell to drop
  bool ascii_ = true;
  bool openEscape_ = false;  // the last cell at Flush ends inside an escape
  char endChar_ = 0;        // byte that ends the current escape, tag or entity
  size_t markupStart_ = 0;  // of the current escape, tag or entity
  // Offsets in text_ of the escape bytes to drop (kStripEscape), in order.
  std::vector<size_t> stripped_;
  // Cells of the unflushed lines, flat: line i starts at cells_[lineStart_[i]]
  // so that no line needs an allocation of its own.
  std::vector<Cell> cells_;
  std::vector<int> lineStart_;
  // Scratch for Format, kept to reuse the memory.
  std::vector<Block> blocks_;
  std::vector<int> open_;  // open block of each column
  std::unique_ptr<char[]> scratch_;  // the lines laid out
  size_t scratchSize_ = 0;
};

}  // namespace platform::tabwriter

#endif  // QUORLET_PLATFORM_TABWRITER_TABWRITER_H_
