// Elastic tabstops: a filter that turns tab-separated cells into aligned
// columns, behaving byte for byte like Go's text/tabwriter (the Go printer
// relies on that to reproduce gofmt's layout).
#ifndef QUORLET_PLATFORM_TABWRITER_TABWRITER_H_
#define QUORLET_PLATFORM_TABWRITER_TABWRITER_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform::tabwriter {

// ElasticTabWriter buffers text written to it, splits it into cells ended by
// '\t' or '\v' and lines ended by '\n' or '\f', and appends the text to *out
// with each column padded to the width of its widest cell. A column block is a
// run of adjacent lines that all have a cell in that column; the last cell of
// a line is never part of a column. Widths count UTF-8 runes, not bytes or
// display cells. Text is only emitted once a line ends outside any column
// block, on '\f', or on Flush(); it does not emit partial lines on its own.
class ElasticTabWriter {
 public:
  enum Flag : unsigned {
    // HTML tags take no width; an entity such as "&amp;" takes width 1.
    kFilterHTML = 1,
    // Drop the kEscape bytes around escaped text instead of passing them on.
    kStripEscape = 2,
    // Pad cells on the left instead of the right.
    kAlignRight = 4,
    // Columns made only of empty tab-terminated cells take no space.
    kDiscardEmptyColumns = 8,
    // Leading empty cells become one '\t' each, whatever the padchar.
    kTabIndent = 16,
    // Put '|' between columns.
    kDebug = 32,
  };

  // Text between two kEscape bytes is one uninterpreted piece of a cell: its
  // tabs, newlines and HTML are plain characters.
  static constexpr char kEscape = '\xff';

  // Output is appended to *out, which must outlive the writer. With padchar
  // '\t', cell widths are rounded up to multiples of tabwidth and padding is
  // written as tabs. minwidth is the smallest width of a column's cells
  // (padding included), padding the number of padchars added to each cell.
  ElasticTabWriter(std::string* out, int minwidth, int tabwidth, int padding,
                   char padchar, unsigned flags);

  ElasticTabWriter(const ElasticTabWriter&) = delete;
  ElasticTabWriter& operator=(const ElasticTabWriter&) = delete;

  // Write may be called with any chunking of the input; the result does not
  // depend on where the chunks are split.
  void Write(std::string_view text);

  // Flush ends the current cell and line block and emits everything buffered.
  // An unterminated escape sequence or HTML tag is closed first.
  void Flush();

 private:
  struct Cell {
    int size;   // bytes of the cell's text in text_
    int width;  // counted width (runes, minus stripped markup)
    bool htab;  // ended by '\t' rather than '\v'
  };

  void Reset();
  void AddLine(bool flushed);
  void TerminateCell(bool htab);
  void UpdateWidth();
  void StartEscape(char ch);
  void EndEscape();
  void FlushNoDefers();
  void WritePadding(int textw, int cellw, bool useTabs);
  void WriteLines(int line0, int line1);
  int Format(int pos, int line0, int line1);
  int RuneCount(size_t begin, size_t end) const;

  std::string* out_;
  int minwidth_;
  int tabwidth_;
  int padding_;
  char padchar_;
  unsigned flags_;

  // Buffered text of the unflushed lines; cells refer into it by size.
  std::string text_;
  int pos_ = 0;  // start of the current cell's text not yet counted in width
  Cell cell_{0, 0, false};
  char endChar_ = 0;  // terminator of the current escape/tag/entity, or 0
  // All cells of the unflushed lines. lineStart_[i] is the index in cells_ of
  // line i's first cell; the flat layout avoids one allocation per line.
  std::vector<Cell> cells_;
  std::vector<int> lineStart_;
  // Column widths of the enclosing blocks while formatting.
  std::vector<int> widths_;
};

}  // namespace platform::tabwriter

#endif  // QUORLET_PLATFORM_TABWRITER_TABWRITER_H_
