// ElasticTabWriter: buffering of cells and lines, and the column layout that
// is computed when a block of lines is flushed.
#include "platform/tabwriter/tabwriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform::tabwriter {
namespace {

// Bytes that need a look outside escaped text; the rest is copied in runs.
constexpr std::array<bool, 256> SpecialBytes(bool html) {
  std::array<bool, 256> t{};
  t['\t'] = t['\v'] = t['\n'] = t['\f'] = true;
  t[static_cast<unsigned char>(ElasticTabWriter::kEscape)] = true;
  if (html) t['<'] = t['&'] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecialPlain = SpecialBytes(false);
constexpr std::array<bool, 256> kSpecialHTML = SpecialBytes(true);

// The bytes of the 8 at p that may be special outside escapes, as their
// high bits: those below 13 (the tab, line and cell ends among them) and
// 0xff (the escape). Other control bytes give false alarms, which the byte
// loop sorts out; borrows can flag bytes after the first flagged one
// wrongly, never before it.
inline uint64_t SpecialMask8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t below13 = (x - kOnes * 13) & ~x & kHigh;
  uint64_t all_ones = (~x - kOnes) & x & kHigh;  // bytes of ~x that are zero
  return below13 | all_ones;
}

bool IsContinuation(unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
  return b >= lo && b <= hi;
}

// Length of the valid UTF-8 sequence at s[0..n), or 1 for a byte that does
// not start one: each such byte counts as a rune of its own, so widths agree
// with Go's utf8.RuneCount on any input.
size_t SequenceLength(const unsigned char* s, size_t n) {
  unsigned char b = s[0];
  if (b < 0xC2 || b > 0xF4) return 1;
  if (b < 0xE0) return n >= 2 && IsContinuation(s[1]) ? 2 : 1;
  if (b < 0xF0) {
    unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = b == 0xED ? 0x9F : 0xBF;
    return n >= 3 && IsContinuation(s[1], lo, hi) && IsContinuation(s[2]) ? 3 : 1;
  }
  unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
  unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
  return n >= 4 && IsContinuation(s[1], lo, hi) && IsContinuation(s[2]) && IsContinuation(s[3])
             ? 4
             : 1;
}

}  // namespace

ElasticTabWriter::ElasticTabWriter(std::string* out, int minwidth, int tabwidth, int padding,
                                   char padchar, unsigned flags)
    : out_(out),
      minwidth_(minwidth),
      tabwidth_(tabwidth),
      padding_(padding),
      padchar_(padchar),
      flags_(flags) {
  // Tab padding can only fill to the right of a cell.
  if (padchar_ == '\t') flags_ &= ~static_cast<unsigned>(kAlignRight);
  Reset();
}

void ElasticTabWriter::Reset() {
  text_.clear();
  pos_ = 0;
  cell_ = Cell{};
  endChar_ = 0;
  cells_.clear();
  lineStart_.clear();
  lineStart_.push_back(0);
}

int ElasticTabWriter::RuneCount(size_t begin, size_t end) const {
  const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
  int count = 0;
  size_t i = begin;
  for (;;) {
    // Runs of ASCII count a rune per byte, 8 bytes at a time.
    while (i + 8 <= end) {
      uint64_t x;
      std::memcpy(&x, s + i, 8);
      if ((x & 0x8080808080808080ull) != 0) break;
      i += 8;
      count += 8;
    }
    if (i >= end) break;
    i += s[i] < 0x80 ? 1 : SequenceLength(s + i, end - i);
    ++count;
  }
  return count;
}

void ElasticTabWriter::UpdateWidth() {
  cell_.width += RuneCount(pos_, text_.size());
  pos_ = static_cast<int>(text_.size());
}

void ElasticTabWriter::Append(std::string_view text) {
  text_.append(text);
  cell_.size += static_cast<int>(text.size());
}

int ElasticTabWriter::TerminateCell(bool htab) {
  cell_.htab = htab;
  cells_.push_back(cell_);
  cell_ = Cell{};
  return static_cast<int>(cells_.size()) - lineStart_.back();
}

void ElasticTabWriter::StartEscape(char ch) {
  switch (ch) {
    case kEscape: endChar_ = kEscape; break;
    case '<': endChar_ = '>'; break;
    case '&': endChar_ = ';'; break;
  }
}

void ElasticTabWriter::EndEscape() {
  switch (endChar_) {
    case kEscape:
      UpdateWidth();
      // The escape bytes were counted above but take no room.
      if ((flags_ & kStripEscape) == 0) cell_.width -= 2;
      break;
    case '>':  // a tag takes no room
      break;
    case ';':  // an entity stands for one character
      cell_.width++;
      break;
  }
  pos_ = static_cast<int>(text_.size());
  endChar_ = 0;
}

void ElasticTabWriter::Write(std::string_view text) {
  const auto& special = (flags_ & kFilterHTML) != 0 ? kSpecialHTML : kSpecialPlain;
  const bool strip = (flags_ & kStripEscape) != 0;
  size_t n = 0;  // start of the input not yet appended to text_
  size_t i = 0;
  while (i < text.size()) {
    if (endChar_ != 0) {
      const void* hit = std::memchr(text.data() + i, endChar_, text.size() - i);
      if (hit == nullptr) break;
      i = static_cast<const char*>(hit) - text.data();
      Append(text.substr(n, (endChar_ == kEscape && strip ? i : i + 1) - n));
      n = i + 1;
      EndEscape();
      ++i;
      continue;
    }
    if (&special == &kSpecialPlain) {
      while (i + 8 <= text.size()) {
        if (uint64_t m = SpecialMask8(text.data() + i); m != 0) {
          i += static_cast<size_t>(std::countr_zero(m)) / 8;  // the first candidate
          break;
        }
        i += 8;
      }
    }
    while (i < text.size() && !special[static_cast<unsigned char>(text[i])]) ++i;
    if (i == text.size()) break;
    char ch = text[i];
    Append(text.substr(n, i - n));
    UpdateWidth();
    switch (ch) {
      case '\t':
      case '\v':
      case '\n':
      case '\f': {
        n = i + 1;
        int ncells = TerminateCell(ch == '\t');
        if (ch == '\n' || ch == '\f') {
          lineStart_.push_back(static_cast<int>(cells_.size()));
          // A line of one cell ends every column block, so nothing buffered
          // can be affected by later lines any more.
          if (ch == '\f' || ncells == 1) {
            FlushBuffered();
            if (ch == '\f' && (flags_ & kDebug) != 0) out_->append("---\n");
          }
        }
        break;
      }
      default:  // kEscape, '<' or '&'
        n = ch == kEscape && strip ? i + 1 : i;
        StartEscape(ch);
        break;
    }
    ++i;
  }
  Append(text.substr(n));
}

void ElasticTabWriter::Flush() { FlushBuffered(); }

void ElasticTabWriter::FlushBuffered() {
  if (cell_.size > 0) {
    if (endChar_ != 0) EndEscape();
    TerminateCell(false);
  }
  Format();
  Reset();
}

void ElasticTabWriter::WritePadding(int textw, int cellw, bool useTabs) {
  if (padchar_ == '\t' || useTabs) {
    // Tabs can only reach multiples of tabwidth.
    if (tabwidth_ <= 0) return;
    cellw = (cellw + tabwidth_ - 1) / tabwidth_ * tabwidth_;
    int n = cellw - textw;
    if (n > 0) out_->append(static_cast<size_t>((n + tabwidth_ - 1) / tabwidth_), '\t');
    return;
  }
  if (cellw > textw) out_->append(static_cast<size_t>(cellw - textw), padchar_);
}

// Column c of a line is its cell c when that cell is not the line's last.
// The cells in column c of a maximal run of adjacent lines that all have a
// column c form a block and share one width; a block of column c always lies
// within a block of column c-1, so one pass that keeps the open blocks as a
// stack (one per column) finds every block in linear time.
void ElasticTabWriter::Format() {
  const int nlines = static_cast<int>(lineStart_.size());
  const int ncellsAll = static_cast<int>(cells_.size());
  blocks_.clear();
  open_.clear();
  for (int line = 0; line < nlines; ++line) {
    int begin = lineStart_[line];
    int end = line + 1 < nlines ? lineStart_[line + 1] : ncellsAll;
    size_t ncols = end - begin > 1 ? static_cast<size_t>(end - begin - 1) : 0;
    if (open_.size() > ncols) open_.resize(ncols);
    while (open_.size() < ncols) {
      open_.push_back(static_cast<int>(blocks_.size()));
      blocks_.push_back(Block{minwidth_, true});
    }
    for (size_t c = 0; c < ncols; ++c) {
      Cell& cell = cells_[begin + c];
      Block& block = blocks_[open_[c]];
      block.width = std::max(block.width, cell.width + padding_);
      if (cell.width > 0 || cell.htab) block.discardable = false;
      cell.block = open_[c];
    }
  }
  if ((flags_ & kDiscardEmptyColumns) != 0) {
    for (Block& block : blocks_) {
      if (block.discardable) block.width = 0;
    }
  }

  const bool alignRight = (flags_ & kAlignRight) != 0;
  const bool debug = (flags_ & kDebug) != 0;
  size_t pos = 0;
  for (int line = 0; line < nlines; ++line) {
    int begin = lineStart_[line];
    int end = line + 1 < nlines ? lineStart_[line + 1] : ncellsAll;
    bool useTabs = (flags_ & kTabIndent) != 0;
    for (int k = begin; k < end; ++k) {
      const Cell& cell = cells_[k];
      if (k > begin && debug) out_->push_back('|');
      const bool inColumn = k + 1 < end;
      if (cell.size == 0) {
        if (inColumn) WritePadding(cell.width, blocks_[cell.block].width, useTabs);
        continue;
      }
      useTabs = false;
      if (alignRight && inColumn) WritePadding(cell.width, blocks_[cell.block].width, false);
      out_->append(text_, pos, static_cast<size_t>(cell.size));
      pos += static_cast<size_t>(cell.size);
      if (!alignRight && inColumn) WritePadding(cell.width, blocks_[cell.block].width, false);
    }
    if (line + 1 < nlines) out_->push_back('\n');
  }
}

}  // namespace platform::tabwriter
