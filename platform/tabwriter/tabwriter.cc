// ElasticTabWriter: buffering of cells and lines, and the column layout that
// is computed when a block of lines is flushed.
#include "platform/tabwriter/tabwriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// The bytes of the word x that may be special outside escapes, as their
// high bits: those below 13 (the tab, line and cell ends among them) and
// 0xff (the escape). Other control bytes give false alarms, which the byte
// loop sorts out; borrows can flag bytes after the first flagged one
// wrongly, never before it.
inline uint64_t SpecialMask(uint64_t x) {
  uint64_t below13 = (x - kOnes * 13) & ~x & kHigh;
  uint64_t all_ones = (~x - kOnes) & x & kHigh;  // bytes of ~x that are zero
  return below13 | all_ones;
}

// Writes count > 0 copies of c at d, and up to 7 bytes of scratch after them.
inline char* Fill(char* d, char c, int count) {
  const uint64_t word = kOnes * static_cast<unsigned char>(c);
  char* end = d + count;
  std::memcpy(d, &word, 8);
  while ((d += 8) < end) std::memcpy(d, &word, 8);
  return end;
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
  // Room for the cells of a common block of lines, to spare the first ones
  // regrowing. text_ only holds what is left unflushed between writes.
  cells_.reserve(512);
  lineStart_.reserve(128);
  lineStart_.push_back(0);
}

int ElasticTabWriter::RuneCount(size_t begin, size_t end) const {
  const auto* s = reinterpret_cast<const unsigned char*>(buf_);
  int count = 0;
  size_t i = begin;
  for (;;) {
    // Runs of ASCII count a rune per byte, 8 bytes at a time.
    while (i + 8 <= end) {
      uint64_t x;
      std::memcpy(&x, s + i, 8);
      if ((x & kHigh) != 0) break;
      i += 8;
      count += 8;
    }
    if (i >= end) break;
    i += s[i] < 0x80 ? 1 : SequenceLength(s + i, end - i);
    ++count;
  }
  return count;
}

// A cell's width is the rune count of all its bytes plus what its markup
// adds. Markup starts and ends with bytes that no UTF-8 sequence contains,
// so the rune counts of the pieces of a cell add up to that of the cell.
inline int ElasticTabWriter::EndCell(size_t end, bool htab) {
  const int bytes = static_cast<int>(end - cellStart_);
  const int width = (ascii_ ? bytes : RuneCount(cellStart_, end)) + markupWidth_;
  cells_.push_back(Cell{static_cast<int>(end), bytes - strippedInCell_, width, 0, htab});
  cellStart_ = end + 1;
  markupWidth_ = 0;
  strippedInCell_ = 0;
  ascii_ = true;
  return static_cast<int>(cells_.size()) - lineStart_.back();
}

// Ends the current escape, tag or entity at end: just past its closing
// byte, or (closed false) at the end of the text.
void ElasticTabWriter::EndMarkup(size_t end, bool closed) {
  switch (endChar_) {
    case kEscape:
      // The escape bytes take no room; each counts as a rune.
      if ((flags_ & kStripEscape) == 0) {
        markupWidth_ -= 2;
      } else if (closed) {
        stripped_.push_back(end - 1);
        ++strippedInCell_;
        markupWidth_ -= 2;
      } else {
        markupWidth_ -= 1;
      }
      break;
    case '>':  // a tag takes no room
      markupWidth_ -= RuneCount(markupStart_, end);
      break;
    case ';':  // an entity stands for one character
      markupWidth_ += 1 - RuneCount(markupStart_, end);
      break;
  }
  endChar_ = 0;
}

void ElasticTabWriter::Write(std::string_view text) { Take(text, false); }

size_t ElasticTabWriter::WriteBlock(std::string_view text) { return Take(text, true); }

size_t ElasticTabWriter::Take(std::string_view text, bool block) {
  const auto& special = (flags_ & kFilterHTML) != 0 ? kSpecialHTML : kSpecialPlain;
  // With nothing buffered the text is read where it is, and only what is
  // left unflushed at the end is kept.
  const bool direct = text_.empty();
  size_t i = 0;
  if (direct) {
    buf_ = text.data();
    bufLen_ = text.size();
  } else {
    i = text_.size();
    text_.append(text);
    buf_ = text_.data();
    bufLen_ = text_.size();
  }
  const char* s = buf_;
  size_t n = bufLen_;
  const size_t first = i;  // where text starts in buf_
  uint64_t high = 0;  // the bytes of the current cell looked at, or'ed
  while (i < n) {
    if (endChar_ != 0) {
      const void* hit = std::memchr(s + i, endChar_, n - i);
      if (hit == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(hit) - s) + 1;
      EndMarkup(i, true);
      continue;
    }
    if (&special == &kSpecialPlain) {
#if defined(__SSE2__)
      // 16 bytes at a time: a byte plus 1 is at most 13 for the bytes below
      // 13 and for the escape.
      const __m128i one = _mm_set1_epi8(1);
      const __m128i limit = _mm_set1_epi8(13);
      __m128i seen = _mm_setzero_si128();
      bool hit = false;
      while (i + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        seen = _mm_or_si128(seen, x);
        const __m128i y = _mm_add_epi8(x, one);
        if (const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(y, limit), y)); m != 0) {
          i += static_cast<size_t>(std::countr_zero(static_cast<unsigned>(m)));
          hit = true;
          break;
        }
        i += 16;
      }
      if (_mm_movemask_epi8(seen) != 0) high |= kHigh;
      while (!hit && i + 8 <= n) {
#else
      while (i + 8 <= n) {
#endif
        uint64_t x;
        std::memcpy(&x, s + i, 8);
        high |= x;  // the bytes after a cell's end are seen too, which is safe
        if (uint64_t m = SpecialMask(x); m != 0) {
          i += static_cast<size_t>(std::countr_zero(m)) / 8;  // the first candidate
          break;
        }
        i += 8;
      }
    }
    while (i < n && !special[static_cast<unsigned char>(s[i])]) high |= static_cast<unsigned char>(s[i++]);
    if (i == n) break;
    const char ch = s[i];
    switch (ch) {
      case '\t':
      case '\v':
      case '\n':
      case '\f': {
        if ((high & kHigh) != 0) ascii_ = false;
        high = 0;
        int ncells = EndCell(i, ch == '\t');
        if (ch == '\n' || ch == '\f') {
          lineStart_.push_back(static_cast<int>(cells_.size()));
          // A line of one cell ends every column block, so nothing buffered
          // can be affected by later lines any more.
          if (ch == '\f' || ncells == 1) {
            FlushLines(i + 1);
            if (ch == '\f' && (flags_ & kDebug) != 0) out_->append("---\n");
            if (block) {
              n = i + 1;  // the rest is not taken
              break;
            }
          }
          // Indentation: empty cells ended by tabs.
          if (i + 1 < n && s[i + 1] == '\t') {
            do {
              cells_.push_back(Cell{static_cast<int>(++i), 0, 0, 0, true});
            } while (i + 1 < n && s[i + 1] == '\t');
            cellStart_ = i + 1;
          }
        }
        break;
      }
      default:  // kEscape, '<' or '&'
        // The markup is skipped unseen: its bytes may be outside ASCII.
        ascii_ = false;
        markupStart_ = i;
        endChar_ = ch == kEscape ? kEscape : ch == '<' ? '>' : ';';
        if (ch == kEscape && (flags_ & kStripEscape) != 0) {
          stripped_.push_back(i);
          ++strippedInCell_;
        }
        break;
    }
    ++i;
  }
  if ((high & kHigh) != 0) ascii_ = false;
  // Drop the text of the lines flushed.
  if (direct) {
    text_.assign(s + textStart_, n - textStart_);
  } else {
    text_.resize(n);
    text_.erase(0, textStart_);
  }
  buf_ = text_.data();
  bufLen_ = text_.size();
  if (textStart_ > 0) {
    for (Cell& cell : cells_) cell.end -= static_cast<int>(textStart_);
    for (size_t& at : stripped_) at -= textStart_;
    cellStart_ -= textStart_;
    if (endChar_ != 0) markupStart_ -= textStart_;
    textStart_ = 0;
  }
  return n - first;
}

void ElasticTabWriter::Flush() {
  buf_ = text_.data();
  bufLen_ = text_.size();
  const size_t end = text_.size();
  if (static_cast<int>(end - cellStart_) > strippedInCell_) {
    openEscape_ = endChar_ == kEscape;
    if (endChar_ != 0) EndMarkup(end, false);
    EndCell(end, false);
  }
  FlushLines(end);
  openEscape_ = false;
  text_.clear();
  textStart_ = 0;
  cellStart_ = 0;
  markupWidth_ = 0;
  strippedInCell_ = 0;
  ascii_ = true;
  endChar_ = 0;
}

void ElasticTabWriter::Release() {
  std::string().swap(text_);
  buf_ = nullptr;
  bufLen_ = 0;
  textStart_ = 0;
  cellStart_ = 0;
  markupWidth_ = 0;
  strippedInCell_ = 0;
  ascii_ = true;
  openEscape_ = false;
  endChar_ = 0;
  markupStart_ = 0;
  std::vector<size_t>().swap(stripped_);
  std::vector<Cell>().swap(cells_);
  std::vector<int>(1, 0).swap(lineStart_);
  std::vector<Block>().swap(blocks_);
  std::vector<int>().swap(open_);
  scratch_.reset();
  scratchSize_ = 0;
}

void ElasticTabWriter::FlushLines(size_t next) {
  Format(next);
  cells_.clear();
  lineStart_.clear();
  lineStart_.push_back(0);
  stripped_.clear();
  textStart_ = next;
}

char* ElasticTabWriter::WritePadding(char* d, int textw, int cellw, bool useTabs) const {
  if (padchar_ == '\t' || useTabs) {
    // Tabs can only reach multiples of tabwidth.
    if (tabwidth_ <= 0) return d;
    cellw = (cellw + tabwidth_ - 1) / tabwidth_ * tabwidth_;
    int n = cellw - textw;
    return n > 0 ? Fill(d, '\t', (n + tabwidth_ - 1) / tabwidth_) : d;
  }
  return cellw > textw ? Fill(d, padchar_, cellw - textw) : d;
}

// Copies the text of the cell that starts at begin, without the escape
// bytes to drop; keep moves to where the last of them was, since blanks
// before it are escaped text or come before escaped text.
inline char* ElasticTabWriter::CopyCell(char* d, size_t begin, const Cell& cell, char*& keep) const {
  const char* s = buf_;
  const size_t end = static_cast<size_t>(cell.end);
  if (static_cast<size_t>(cell.size) != end - begin) {
    const Stripped copied = CopyStripped(d, begin, end);
    keep = copied.keep;
    return copied.end;
  }
  // Short cells take one copy of 16 bytes; the output has room for it.
  if (cell.size <= 16 && begin + 16 <= bufLen_) {
    std::memcpy(d, s + begin, 16);
  } else {
    std::memcpy(d, s + begin, static_cast<size_t>(cell.size));
  }
  return d + cell.size;
}

ElasticTabWriter::Stripped ElasticTabWriter::CopyStripped(char* d, size_t begin, size_t end) const {
  auto drop = std::lower_bound(stripped_.begin(), stripped_.end(), begin);
  char* keep = d;
  for (size_t i = begin; i < end; ++i) {
    if (drop != stripped_.end() && *drop == i) {
      ++drop;
      keep = d;
    } else {
      *d++ = buf_[i];
    }
  }
  return {d, keep};
}

// Column c of a line is its cell c when that cell is not the line's last.
// The cells in column c of a maximal run of adjacent lines that all have a
// column c form a block and share one width; a block of column c always lies
// within a block of column c-1, so one pass that keeps the open blocks as a
// stack (one per column) finds every block in linear time. The lines take
// text_ up to end.
void ElasticTabWriter::Format(size_t end) {
  const int nlines = static_cast<int>(lineStart_.size());
  const int ncellsAll = static_cast<int>(cells_.size());
  if (ncellsAll == 0) return;
  blocks_.clear();
  size_t nopen = 0;  // open blocks, open_[0, nopen)
  for (int line = 0; line < nlines; ++line) {
    const int begin = lineStart_[line];
    const int lineEnd = line + 1 < nlines ? lineStart_[line + 1] : ncellsAll;
    const size_t ncols = lineEnd - begin > 1 ? static_cast<size_t>(lineEnd - begin - 1) : 0;
    if (nopen > ncols) nopen = ncols;
    if (open_.size() < ncols) open_.resize(ncols);
    for (; nopen < ncols; ++nopen) {
      open_[nopen] = static_cast<int>(blocks_.size());
      blocks_.push_back(Block{minwidth_, true, 0, 0});
    }
    Cell* cells = cells_.data() + begin;
    for (size_t c = 0; c < ncols; ++c) {
      Cell& cell = cells[c];
      Block& block = blocks_[open_[c]];
      block.width = std::max(block.width, cell.width + padding_);
      if (cell.width > 0 || cell.htab) block.discardable = false;
      ++block.cells;
      cell.block = open_[c];
    }
  }
  // Room for the text, a '|' or newline per cell, the padding (a cell's
  // width is at least -1) and the scratch that word writes leave.
  size_t room = end - textStart_ + static_cast<size_t>(ncellsAll) + 16;
  const size_t tab = static_cast<size_t>(std::max(tabwidth_, 0));
  const bool discard = (flags_ & kDiscardEmptyColumns) != 0;
  for (Block& block : blocks_) {
    if (discard && block.discardable) block.width = 0;
    room += static_cast<size_t>(block.cells) * (static_cast<size_t>(std::max(block.width, 0)) + tab + 1);
    // The tabs that pad an empty cell of the block, as WritePadding has it.
    const int cellw = tabwidth_ > 0 ? (block.width + tabwidth_ - 1) / tabwidth_ * tabwidth_ : 0;
    block.tabs = cellw > 0 ? cellw / tabwidth_ : 0;
  }

  // The lines are laid out in scratch_, kept from one block to the next.
  if (scratchSize_ < room) {
    scratchSize_ = std::max(room, 2 * scratchSize_);
    scratch_.reset(new char[scratchSize_]);
  }
  char* const base = scratch_.get();
  char* d;
  const unsigned mode = flags_ & (kDebug | kAlignRight);
  if (mode == 0) {
    d = LayOut<false, false>(base);
  } else if (mode == kDebug) {
    d = LayOut<true, false>(base);
  } else if (mode == kAlignRight) {
    d = LayOut<false, true>(base);
  } else {
    d = LayOut<true, true>(base);
  }
  out_->append(base, static_cast<size_t>(d - base));
}

template <bool kDebugBars, bool kRight>
char* ElasticTabWriter::LayOut(char* d) const {
  const bool indent = (flags_ & kTabIndent) != 0;
  const bool trim = (flags_ & kTrimTrailing) != 0;
  const int ncellsAll = static_cast<int>(cells_.size());
  const int nlines = static_cast<int>(lineStart_.size());
  const Cell* const cells = cells_.data();
  const Block* const blocks = blocks_.data();
  size_t at = textStart_;  // where the next cell's text starts
  for (int line = 0; line < nlines; ++line) {
    const int begin = lineStart_[line];
    const int last = (line + 1 < nlines ? lineStart_[line + 1] : ncellsAll) - 1;
    if (last < begin) break;  // the empty line after the last line end
    char* keep = d;  // blanks and tabs before this are not trailing
    int k = begin;
    if (indent) {
      // The leading empty cells are indentation, padded with tabs.
      for (; k < last && cells[k].size == 0; ++k) {
        const Cell& cell = cells[k];
        if (kDebugBars && k > begin) *d++ = '|';
        // A cell of empty escapes: escaped text ends here.
        if (static_cast<size_t>(cell.end) != at) keep = d;
        at = static_cast<size_t>(cell.end) + 1;
        const Block& block = blocks[cell.block];
        if (cell.width != 0) {
          d = WritePadding(d, cell.width, block.width, true);
        } else if (block.tabs == 1) {
          *d++ = '\t';  // the common indentation
        } else if (block.tabs > 0) {
          d = Fill(d, '\t', block.tabs);
        }
      }
    }
    for (; k < last; ++k) {
      const Cell& cell = cells[k];
      if (kDebugBars && k > begin) *d++ = '|';
      const int width = blocks[cell.block].width;
      if (kRight) d = WritePadding(d, cell.width, width, false);
      d = CopyCell(d, at, cell, keep);
      at = static_cast<size_t>(cell.end) + 1;
      if (!kRight) {
        if (padchar_ != '\t') {
          if (width > cell.width) d = Fill(d, padchar_, width - cell.width);
        } else {
          d = WritePadding(d, cell.width, width, false);
        }
      }
    }
    if (kDebugBars && last > begin) *d++ = '|';
    d = CopyCell(d, at, cells[last], keep);
    at = static_cast<size_t>(cells[last].end) + 1;
    if (trim) {
      if (openEscape_ && last == ncellsAll - 1) keep = d;
      while (d > keep && (d[-1] == ' ' || d[-1] == '\t')) --d;
    }
    if (line + 1 < nlines) *d++ = '\n';
  }
  return d;
}

}  // namespace platform::tabwriter
