// The output filter: the printer's text goes through the elastic tabwriter
// where it needs alignment, and loses its escape bytes and the blanks that
// end its lines.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "gofront/printer/printer_impl.h"
#include "platform/tabwriter/tabwriter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace gofront::printer {

std::atomic<bool> render_without_avx2{false};
std::atomic<bool> render_without_simple_align{false};

namespace {

constexpr char kEscape = platform::tabwriter::ElasticTabWriter::kEscape;

// Render keeps its tabwriter's buffers after texts up to this size.
constexpr size_t kKeptText = size_t{1} << 20;

// The output filter, in place over tabwriter output p[0..n): outside
// escaped segments it holds no form feeds or vertical tabs, so the work is
// dropping escape bytes and the blanks and tabs that end a line (not those
// inside escapes). Returns the length left.
size_t TrimSpan(char* p, size_t n) {
  size_t w = 0;     // write position
  size_t keep = 0;  // trailing whitespace may not be removed below this
  size_t r = 0;
  auto trim_back = [&]() {
    while (w > keep && (p[w - 1] == ' ' || p[w - 1] == '\t')) --w;
  };
  auto find = [&](char c, size_t from) -> size_t {
    const void* q = from < n ? std::memchr(p + from, c, n - from) : nullptr;
    return q ? static_cast<size_t>(static_cast<const char*>(q) - p) : n;
  };
  size_t next_escape = find(kEscape, 0);
  size_t next_newline = find('\n', 0);
  while (r < n) {
    // The next newline or escape byte.
    if (next_escape < r) next_escape = find(kEscape, r);
    if (next_newline < r) next_newline = find('\n', r);
    size_t e = std::min(next_escape, next_newline);
    if (e > r) {
      if (w != r) std::memmove(p + w, p + r, e - r);
      w += e - r;
    }
    r = e;
    if (r == n) break;
    if (p[r] == '\n') {
      trim_back();
      p[w++] = '\n';
      keep = w;
      ++r;
      continue;
    }
    // An escaped segment, copied as it is.
    ++r;
    const void* close = std::memchr(p + r, kEscape, n - r);
    size_t ce = close ? static_cast<size_t>(static_cast<const char*>(close) - p) : n;
    if (ce > r) {
      std::memmove(p + w, p + r, ce - r);
      w += ce - r;
    }
    keep = w;
    r = ce < n ? ce + 1 : n;
  }
  trim_back();
  return w;
}

// Appends the tabwriter's output for the stretch that text starts with (up
// to where the tabwriter flushes by itself), trimmed, and returns its
// length: for a stretch with an empty or unclosed escape. With kStripEscape
// a cell of empty escapes would count as empty, and a last cell that is
// only an unclosed escape would be dropped.
size_t AlignPlain(std::string_view text, std::string* out) {
  const size_t at = out->size();
  platform::tabwriter::ElasticTabWriter tw(out, 0, 8, 1, ' ',
                                           platform::tabwriter::ElasticTabWriter::kDiscardEmptyColumns |
                                               platform::tabwriter::ElasticTabWriter::kTabIndent);
  const size_t used = tw.WriteBlock(text);
  tw.Flush();
  out->resize(at + TrimSpan(out->data() + at, out->size() - at));
  return used;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORLET_RENDER_AVX2 1
// Copies 32 bytes for CopyPlainAvx2 (below), with its tables, and returns
// the reported ones, with the high bit set.
__attribute__((target("avx2"), always_inline)) inline __m256i CopyPlainHalf(const char* s, char* d, __m256i x_class,
                                                                           __m256i x_delta, __m256i y_class,
                                                                           __m256i report) {
  const __m256i low = _mm256_set1_epi8(0x70);  // below 16 plus this keeps the high bit clear, the rest saturate
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s - 1));
  const __m256i xi = _mm256_adds_epu8(_mm256_add_epi8(x, _mm256_set1_epi8(1)), low);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_add_epi8(x, _mm256_shuffle_epi8(x_delta, xi)));
  const __m256i yc = _mm256_sub_epi8(_mm256_shuffle_epi8(y_class, _mm256_adds_epu8(y, low)),
                                     _mm256_cmpeq_epi8(y, _mm256_set1_epi8(' ')));
  return _mm256_shuffle_epi8(report, _mm256_or_si256(_mm256_shuffle_epi8(x_class, xi), yc));
}

// CopyPlain (below) 32 bytes at a time, for processors with AVX2. Each
// byte and the one before it get a class from a table lookup (small bytes
// index the tables, all others find 0), and a third table tells, for the
// pair of classes, whether the byte is reported.
__attribute__((target("avx2"))) size_t CopyPlainAvx2(const char* s, char* d, size_t count, uint64_t* found) {
  // The byte's class, by the byte plus one (so that kEscape comes first):
  // 4 a tab, 8 a line end, 12 always reported (kEscape, '\v').
  const __m256i x_class = _mm256_broadcastsi128_si256(_mm_setr_epi8(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 8, 12, 8, 0, 0));
  // What turns a form feed into a newline, by the same index.
  const __m256i x_delta = _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2, 0, 0));
  // The class of the byte before, by that byte: 2 a tab, 3 another of '\n',
  // '\v', '\f'; 1 a blank, which a comparison finds.
  const __m256i y_class = _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 3, 3, 0, 0, 0));
  // By the two classes, or-ed: reported (high bit) are tabs after other
  // than a tab or line end, line ends after a blank or a tab, and the rest
  // of class 12.
  const __m256i report = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 0, 0, 0, -128, -128, 0, 0, 0, -128, -128, 0, -128, -128, -128, -128));
  for (size_t b = 0; b < count; ++b, s += 64, d += 64) {
    const __m256i e0 = CopyPlainHalf(s, d, x_class, x_delta, y_class, report);
    const __m256i e1 = CopyPlainHalf(s + 32, d + 32, x_class, x_delta, y_class, report);
    if (const __m256i e = _mm256_or_si256(e0, e1); !_mm256_testz_si256(e, e)) {
      *found = static_cast<unsigned>(_mm256_movemask_epi8(e0)) |
               static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(e1))) << 32;
      return b;
    }
  }
  *found = 0;
  return count;
}
#endif

// Copies blocks of 64 bytes from s to d, form feeds made newlines, up to
// count of them or up to the first with bytes that a copy does not settle:
// escape bytes, vertical tabs, tabs that follow anything but a tab or a
// line end (cells beyond indentation) and line ends that follow a blank or
// a tab (which the trimmer removes). Returns the number of blocks before
// that one, which is copied at least up to the first such byte, and sets
// *found to bits for such bytes in it, the first one among them (0 if all
// count blocks were plain). s[-1] must be readable. A tab after a vertical
// tab is not reported, but the vertical tab is.
size_t CopyPlain(const char* s, char* d, size_t count, uint64_t* found) {
#if defined(QUORLET_RENDER_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !render_without_avx2.load(std::memory_order_relaxed)) return CopyPlainAvx2(s, d, count, found);
#endif
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i feed = _mm_set1_epi8('\f');
  const __m128i vtab = _mm_set1_epi8('\v');
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i ones = _mm_set1_epi8(-1);  // kEscape
  const __m128i bias = _mm_set1_epi8(0x77);
  const __m128i limit = _mm_set1_epi8(-124);
  for (size_t b = 0; b < count; ++b, s += 64, d += 64) {
    for (int k = 0; k < 64; k += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k - 1));  // the bytes before
      const __m128i is_feed = _mm_cmpeq_epi8(x, feed);
      const __m128i is_end = _mm_or_si128(_mm_cmpeq_epi8(x, newline), is_feed);
      const __m128i after_tab = _mm_cmpeq_epi8(y, tab);
      // After '\t', '\n', '\v' or '\f': y + 0x77 is -128 to -125.
      const __m128i after_ctl = _mm_cmpgt_epi8(limit, _mm_add_epi8(y, bias));
      __m128i e = _mm_andnot_si128(after_ctl, _mm_cmpeq_epi8(x, tab));
      e = _mm_or_si128(e, _mm_and_si128(is_end, _mm_or_si128(after_tab, _mm_cmpeq_epi8(y, blank))));
      e = _mm_or_si128(e, _mm_or_si128(_mm_cmpeq_epi8(x, vtab), _mm_cmpeq_epi8(x, ones)));
      // A form feed less 2 is a newline; is_feed is -1 there.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_add_epi8(_mm_add_epi8(x, is_feed), is_feed));
      if (const int m = _mm_movemask_epi8(e); m != 0) {
        *found = static_cast<uint64_t>(static_cast<unsigned>(m)) << k;
        return b;
      }
    }
  }
#else
  for (size_t b = 0; b < count; ++b, s += 64, d += 64) {
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
      const char c = s[k];
      const char before = s[k - 1];
      bool report = false;
      switch (c) {
        case '\t':
          report = before != '\t' && before != '\n' && before != '\f';
          break;
        case '\n':
        case '\f':
          report = before == ' ' || before == '\t';
          break;
        case '\v':
        case kEscape:
          report = true;
          break;
        default:
          break;
      }
      d[k] = c == '\f' ? '\n' : c;
      mask |= static_cast<uint64_t>(report) << k;
    }
    if (mask != 0) {
      *found = mask;
      return b;
    }
  }
#endif
  *found = 0;
  return count;
}

// The offset just past the last line end in p[lo, k), or lo.
inline size_t LineStart(const char* p, size_t lo, size_t k) {
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i feed = _mm_set1_epi8('\f');
  for (; k - lo >= 16; k -= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 16));
    const unsigned m =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, newline), _mm_cmpeq_epi8(x, feed))));
    if (m != 0) return k - 16 + static_cast<size_t>(std::bit_width(m));
  }
#endif
  while (k > lo && p[k - 1] != '\n' && p[k - 1] != '\f') --k;
  return k;
}

// Whether p[i, end) has an empty escape or one that does not close before
// p[n].
bool HasOddEscape(const char* p, size_t i, size_t end, size_t n) {
  while (const void* open = std::memchr(p + i, kEscape, end - i)) {
    const size_t at = static_cast<size_t>(static_cast<const char*>(open) - p);
    const void* close = std::memchr(p + at + 1, kEscape, n - at - 1);
    if (close == nullptr || close == p + at + 1) return true;
    i = static_cast<size_t>(static_cast<const char*>(close) - p) + 1;
    if (i >= end) break;
  }
  return false;
}

// Fills d[0, 16) with blanks, of which the first count are wanted: writes
// past those must have room.
inline char* Blanks(char* d, int count) {
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  std::memcpy(d, &kBlanks, 8);
  std::memcpy(d + 8, &kBlanks, 8);
  if (count > 16) std::memset(d + 16, ' ', static_cast<size_t>(count - 16));
  return d + count;
}

// The tabwriter's layout, with Render's settings, of a stretch without
// escapes whose cells before the last of each line are ASCII: so that
// widths are byte counts. The scratch is kept from one stretch to the next.
class SimpleAligner {
 public:
  // Finds the layout of the stretch that text [b, n) starts with (up to
  // and with the first form feed or line of one cell): returns its end and
  // sets *room to the bytes that LayOut may write for it; 0 for a stretch
  // that needs the tabwriter: one with an escape, a cell outside ASCII
  // before the last of its line or no end before n.
  size_t Plan(const char* p, size_t b, size_t n, size_t* room) {
#if defined(__SSE2__)
    // Offsets and widths are 32 bits.
    if (n >= size_t{INT32_MAX}) return 0;
    const size_t end = Split(p, b, n);
    if (end == 0) return 0;
    size_t need = end - b + 32;
    const Block* const blocks = blocks_.get();
    for (size_t k = 0; k < nblocks_; ++k) {
      need += static_cast<size_t>(blocks[k].cells) * static_cast<size_t>(blocks[k].width + 1);
    }
    *room = need;
    return end;
#else
    (void)p;
    (void)b;
    (void)n;
    (void)room;
    return 0;
#endif
  }

  // Writes the lines of the stretch that Plan found at d, which has the
  // room it gave: leading empty cells as tabs, the others padded with
  // blanks to their block's width, blanks and tabs at line ends dropped.
  // Returns the end.
  __attribute__((noinline)) char* LayOut(const char* p, size_t b, size_t n, char* d) const {
    const Block* const blocks = blocks_.get();
    const char* const end = p + n;
    auto copy = [end](char* to, const char* from, size_t len) {
      if (len <= 16 && end - from >= 16) {
        std::memcpy(to, from, 16);  // the room has 16 bytes to spare
      } else {
        std::memcpy(to, from, len);
      }
      return to + len;
    };
    const char* s = p + b;  // the next cell's text: each starts after the byte that ends the one before
    const Cell* cell = cells_.get();
    for (const Cell* const cells_end = cell + ncells_; cell < cells_end;) {
      char* const keep = d;
      for (; cell->block >= 0 && cell->width == 0; ++cell) {
        const unsigned tabs = (static_cast<unsigned>(blocks[cell->block].width) + 7) / 8;
        if (tabs == 1) {
          *d++ = '\t';
        } else if (tabs > 0) {
          std::memset(d, '\t', tabs);
          d += tabs;
        }
        ++s;
      }
      for (; cell->block >= 0; ++cell) {
        const size_t width = static_cast<size_t>(cell->width);
        d = copy(d, s, width);
        const int pad = blocks[cell->block].width - cell->width;
        if (pad > 0) d = Blanks(d, pad);
        s += width + 1;
      }
      const size_t width = static_cast<size_t>(cell->width);
      d = copy(d, s, width);
      s += width + 1;
      ++cell;
      // Cells hold no tabs: a last cell that does not end in a blank leaves
      // nothing to trim.
      if (width == 0 || d[-1] == ' ') {
        while (d > keep && (d[-1] == ' ' || d[-1] == '\t')) --d;
      }
      *d++ = '\n';
    }
    return d;
  }

  // Gives back the memory that a large stretch left.
  void Release() {
    cells_.reset();
    blocks_.reset();
    open_.reset();
    size_ = 0;
  }

 private:
  struct Cell {
    int32_t width;  // bytes
    int32_t block;  // of the cell's column; -1 for a line's last cell
  };
  struct Block {
    // The widest cell's width plus the padding; 0 for a block of empty
    // cells that all end in '\v' (a discarded column).
    int32_t width;
    int32_t cells;
  };

  // Makes *a hold at least want elements, the first used of them kept;
  // the rest are not initialised.
  template <class T>
  static void Grow(std::unique_ptr<T[]>* a, size_t used, size_t want) {
    std::unique_ptr<T[]> b = std::make_unique_for_overwrite<T[]>(want);
    if (used > 0) std::memcpy(b.get(), a->get(), used * sizeof(T));
    *a = std::move(b);
  }

#if defined(__SSE2__)
  // Finds the cells, 32 bytes at a time (the last ones from a copy), and
  // the column blocks as the tabwriter finds them: a cell continues the
  // block of its column in the line above if that line has a cell beyond
  // it, else it opens one. Returns the stretch's end or 0.
  __attribute__((noinline)) size_t Split(const char* p, size_t b, size_t n) {
    // Every array keeps room for a cell per byte of the 32 at hand (blocks
    // and columns are no more than cells).
    if (size_ == 0) GrowAll(0, 0, 64);
    Cell* cells = cells_.get();
    Block* blocks = blocks_.get();
    int* open = open_.get();
    // Cursors: counts are stored when the stretch ends.
    Cell* cell = cells;     // the next cell
    Block* block = blocks;  // the next block
    const Cell* limit = cells + size_ - 32;
    size_t col = 0;    // of the next cell in its line
    size_t above = 0;  // the columns of the line before
    size_t start = b;  // of the current cell
    // Ends the cell at 'at' with c; returns whether the stretch ends there.
    auto end_cell = [&](size_t at, char c) {
      const int32_t width = static_cast<int32_t>(at - start);
      start = at + 1;
      if (c & 1) {  // '\t' or '\v'
        if (col >= above) {
          open[col] = static_cast<int>(block - blocks);
          *block++ = Block{0, 0};
        }
        const int in = open[col++];
        Block& to = blocks[in];
        // An empty cell ended by '\v' leaves its block discardable.
        to.width = std::max(to.width, width + static_cast<int32_t>((width | (c ^ '\v')) != 0));
        ++to.cells;
        *cell++ = Cell{width, in};
        return false;
      }
      *cell++ = Cell{width, -1};
      if (c == '\f' || col == 0) {
        ncells_ = static_cast<size_t>(cell - cells);
        nblocks_ = static_cast<size_t>(block - blocks);
        return true;
      }
      above = col;
      col = 0;
      return false;
    };
    bool high = false;  // the current cell has bytes outside ASCII
    // Bits for the ends (and escapes), the escapes and the bytes outside
    // ASCII among the 16 bytes at q.
    auto classify = [](const char* q, unsigned* escape, unsigned* outside) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i t = _mm_sub_epi8(x, _mm_set1_epi8('\t'));
      const __m128i escapes = _mm_cmpeq_epi8(x, _mm_set1_epi8(-1));  // kEscape
      // '\t' to '\f', less '\t', are 0 to 3.
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(3)), t), escapes);
      *escape = static_cast<unsigned>(_mm_movemask_epi8(escapes));
      *outside = static_cast<unsigned>(_mm_movemask_epi8(x));
      return static_cast<unsigned>(_mm_movemask_epi8(ends));
    };
    char tail[32];
    for (size_t i = b; i < n; i += 32) {
      const char* q = p + i;
      if (n - i < 32) {
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, q, n - i);
        q = tail;
      }
      unsigned escape0, escape1, high0, high1;
      const unsigned m0 = classify(q, &escape0, &high0);
      const unsigned m1 = classify(q + 16, &escape1, &high1);
      unsigned m = m0 | m1 << 16;
      unsigned hi = (high0 | high1 << 16) & ~m;  // bytes outside ASCII
      const unsigned escapes = escape0 | escape1 << 16;
      if (m == 0) {
        high |= hi != 0;
        continue;
      }
      if (cell > limit) {
        const size_t ncells = static_cast<size_t>(cell - cells);
        const size_t nblocks = static_cast<size_t>(block - blocks);
        GrowAll(ncells, nblocks, ncells + 32);
        cells = cells_.get();
        blocks = blocks_.get();
        open = open_.get();
        cell = cells + ncells;
        block = blocks + nblocks;
        limit = cells + size_ - 32;
      }
      if (!high && (hi | escapes) == 0) {
        // ASCII without escapes, the usual case: every end ends a cell.
        for (; m != 0; m &= m - 1) {
          const unsigned k = static_cast<unsigned>(std::countr_zero(m));
          if (end_cell(i + k, q[k])) return i + k + 1;
        }
        continue;
      }
      for (; m != 0; m &= m - 1) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(m));
        const unsigned before = (1u << k) - 1;
        high |= (hi & before) != 0;
        hi &= ~before;
        const char c = q[k];
        if (c == kEscape) return 0;
        if (high && c != '\n' && c != '\f') return 0;
        high = false;
        if (end_cell(i + k, c)) return i + k + 1;
      }
      high |= hi != 0;
    }
    return 0;
  }
#endif

  // Gives every array room for want cells, with the first of each kept
  // (open's columns are fewer than the cells).
  void GrowAll(size_t ncells, size_t nblocks, size_t want) {
    const size_t bigger = std::max(want, 2 * size_);
    Grow(&cells_, ncells, bigger);
    Grow(&blocks_, nblocks, bigger);
    Grow(&open_, std::min(ncells, size_), bigger);
    size_ = bigger;
  }

  // The arrays in use are at the front, each with size_ elements.
  std::unique_ptr<Cell[]> cells_;  // line by line
  std::unique_ptr<Block[]> blocks_;
  std::unique_ptr<int[]> open_;  // the block of each column open at the line at hand
  size_t size_ = 0;
  size_t ncells_ = 0;
  size_t nblocks_ = 0;
};

// Runs the printer's output through the tabwriter and the trimmer. The
// tabwriter starts afresh after every line without cells and after every
// form feed; a stretch up to such a point whose only cells are leading
// indentation comes out of it unchanged (one tab per indentation cell,
// form feeds as newlines), so such stretches skip it. The text is copied
// to the output in blocks; the bytes a copy cannot settle (see CopyPlain)
// are handled one by one: escaped text is copied without its
// escape bytes, blanks at line ends are trimmed, and a cell beyond
// indentation sends its whole stretch through the tabwriter instead (or,
// without escapes and with ASCII cells, through SimpleAligner, which lays
// it out alike at a fraction of the bookkeeping).
//
// Where a stretch starts is only worked out when needed, by looking back
// from the line at hand: the text since the last byte handled one by one
// (the mark) holds no escapes, no cells beyond indentation and no trimmed
// blanks, so the output there is the text itself, byte for byte.
//
// The output goes into *to, whose size is the room (its bytes are not
// read); returns the output's length: the room may have grown past it.
size_t RenderTo(std::string_view raw, std::string* to) {
  using platform::tabwriter::ElasticTabWriter;
  std::string& out = *to;
  const char* const p = raw.data();
  const size_t n = raw.size();
  size_t w = 0;  // output length; out.size() is the room
  auto room = [&](size_t k) {
    if (out.size() < w + k) out.resize(std::max(w + k, out.size() + 2048));
  };
  auto put = [&](const char* s, size_t len) {
    while (len > 0) {
      const size_t chunk = std::min<size_t>(len, 2048);
      room(chunk);
      std::memcpy(out.data() + w, s, chunk);
      w += chunk;
      s += chunk;
      len -= chunk;
    }
  };
  // The tabwriter and its output for a stretch are kept from one text to
  // the next, with the room they grew. Every stretch leaves the writer
  // flushed; one that an error (bad_alloc) left midway starts afresh.
  thread_local std::string aligned;
  thread_local ElasticTabWriter tw(&aligned, 0, 8, 1, ' ',
                                   ElasticTabWriter::kDiscardEmptyColumns | ElasticTabWriter::kTabIndent |
                                       ElasticTabWriter::kStripEscape | ElasticTabWriter::kTrimTrailing);
  thread_local SimpleAligner simple;
  thread_local bool busy = false;
  if (busy) tw.Release();
  busy = true;
  aligned.clear();

  // What is known at the mark.
  struct Mark {
    size_t in = 0;       // offset in the text
    size_t out = 0;      // output length there
    size_t start = 0;    // of the stretch there
    size_t wstart = 0;   // output length at start
    bool plain = false;  // the stretch has an empty escape before the mark
    bool inner = false;  // the mark is inside a line (after escaped text)
    bool cells = false;  // that line has indentation before the mark
  } mark;
  struct Stretch {
    size_t start, wstart;
    bool plain;
  };
  // The start of the line that holds offset k, or the mark.
  auto line_start = [&](size_t k) { return LineStart(p, mark.in, k); };
  // The stretch that holds the line starting at b (b >= mark.in).
  auto stretch_of = [&](size_t b) -> Stretch {
    size_t k = b;
    while (k > mark.in) {
      if (p[k - 1] == '\f') break;
      const size_t ls = line_start(k - 1);
      const bool cells = ls == mark.in && mark.inner ? mark.cells : p[ls] == '\t';
      if (!cells) break;
      k = ls;
    }
    if (k == mark.in) return {mark.start, mark.wstart, mark.plain};
    return {k, mark.out + (k - mark.in), false};
  };
  auto set_mark = [&](size_t in, const Stretch& s, bool plain, bool inner, bool cells) {
    mark = Mark{in, w, s.start, s.wstart, plain, inner, cells};
  };
  size_t keep = 0;  // output before this is not trimmed
  // Replaces the output from s on by aligned, the tabwriter's output for
  // text [s.start, end).
  auto emit = [&](const Stretch& s, size_t end, std::string_view laid) {
    w = s.wstart;
    put(laid.data(), laid.size());
    keep = w;
    set_mark(end, Stretch{end, w, false}, false, false, false);
  };
  auto align = [&](const Stretch& s, size_t end, bool plain) {
    aligned.clear();
    const std::string_view stretch(p + s.start, end - s.start);
    if (!plain) {
      tw.Write(stretch);
      if (end == n) tw.Flush();
    } else {
      AlignPlain(stretch, &aligned);  // a stretch ends where the tabwriter flushes: all of it
    }
    emit(s, end, aligned);
  };

  size_t i = 0;
  bool done = false;
  while (i < n) {
    uint64_t ev;
    if (i > 0 && n - i >= 64) {
      const size_t count = std::min<size_t>((n - i) / 64, 32);
      room(count * 64);
      const size_t plain = CopyPlain(p + i, out.data() + w, count, &ev);
      i += plain * 64;
      w += plain * 64;
      if (ev == 0) continue;
    } else {
      // The first and the last block, padded with plain text.
      room(64);
      const size_t len = std::min<size_t>(n - i, 64);
      char buf[80];
      std::memset(buf, 'a', sizeof buf);
      buf[15] = i > 0 ? p[i - 1] : '\n';
      std::memcpy(buf + 16, p + i, len);
      CopyPlain(buf + 16, out.data() + w, 1, &ev);
      if (len < 64) ev &= (uint64_t{1} << len) - 1;
      if (ev == 0) {
        i += len;
        w += len;
        continue;
      }
    }
    const size_t skip = static_cast<size_t>(std::countr_zero(ev));
    i += skip;
    w += skip;
    const char c = p[i];
    if (c == kEscape) {
      const size_t b = line_start(i);
      const Stretch s = stretch_of(b);
      const void* close = std::memchr(p + i + 1, kEscape, n - i - 1);
      if (close == nullptr) {
        align(s, n, true);  // the tabwriter closes the escape
        done = true;
        break;
      }
      const size_t end = static_cast<size_t>(static_cast<const char*>(close) - p);
      put(p + i + 1, end - i - 1);
      const bool cells = b == mark.in && mark.inner ? mark.cells : p[b] == '\t';
      set_mark(end + 1, s, s.plain || end == i + 1, true, cells);
      keep = w;
      i = end + 1;
    } else if (c == '\n' || c == '\f') {
      // Blanks or tabs end the line.
      char* const o = out.data();
      while (w > keep && (o[w - 1] == ' ' || o[w - 1] == '\t')) --w;
      o[w++] = '\n';
      ++i;
      Stretch s = stretch_of(i);
      if (s.start == i) s.wstart = w;
      set_mark(i, s, s.plain, false, false);
    } else {
      // A cell beyond indentation: its stretch goes through the tabwriter,
      // which ends it where it flushes, unless it has an empty or unclosed
      // escape.
      const Stretch s = stretch_of(line_start(i));
      size_t end = n;
      bool plain = s.plain;
      aligned.clear();
      if (!plain && !render_without_simple_align.load(std::memory_order_relaxed)) {
        size_t need;
        if (const size_t e = simple.Plan(p, s.start, n, &need); e != 0) {
          // Laid out in place of the stretch's text so far.
          w = s.wstart;
          room(need);
          w = static_cast<size_t>(simple.LayOut(p, s.start, n, out.data() + w) - out.data());
          keep = w;
          set_mark(e, Stretch{e, w, false}, false, false, false);
          i = e;
          continue;
        }
      }
      if (!plain) {
        end = s.start + tw.WriteBlock(std::string_view(p + s.start, n - s.start));
        if (end == n) tw.Flush();
        plain = HasOddEscape(p, i, end, n);
        if (plain) aligned.clear();
      }
      if (plain) end = s.start + AlignPlain(std::string_view(p + s.start, n - s.start), &aligned);
      emit(s, end, aligned);
      i = end;
    }
  }
  if (!done && n > 0) {
    // An unfinished stretch at the end goes through the tabwriter.
    const Stretch s = stretch_of(line_start(n));
    if (s.start < n) align(s, n, s.plain);
  }
  busy = false;
  if (n > kKeptText) {
    // A large text leaves large buffers: not worth keeping.
    tw.Release();
    simple.Release();
    std::string().swap(aligned);
  }
  return w;
}

// The output outgrows the text only by alignment padding, which is little
// in most files: room for more would only be memory that the process
// touches for nothing. The room grows in steps whose zero filling stays
// cheap, in what is reserved (and beyond, by doubling).
size_t RoomFor(size_t n) { return n + n / 16 + 4096; }

}  // namespace

std::string Render(std::string_view raw, const Options& options) {
  if (!options.same) {
    std::string out;
    out.reserve(RoomFor(raw.size()));
    out.resize(RenderTo(raw, &out));
    return out;
  }
  // Output that is the expected text is not kept: it is made in room kept
  // from one text to the next, which is neither allocated nor zero-filled
  // again (it at least doubles when it grows, up to the size of text kept).
  // Output that differs is copied out of it.
  thread_local std::string kept;
  std::string room;
  room.swap(kept);
  const size_t want = RoomFor(raw.size());
  if (room.capacity() < want) {
    const size_t grown = std::min(room.capacity() * 2, kKeptText);
    std::string().swap(room);  // reserve would copy the old room's bytes
    room.reserve(std::max(want, grown));
  }
  const size_t w = RenderTo(raw, &room);
  const std::string_view expected = options.expected;
  *options.same = w == expected.size() && (w == 0 || std::memcmp(room.data(), expected.data(), w) == 0);
  if (raw.size() > kKeptText) {
    // Room for a large text is not kept.
    if (*options.same) return {};
    room.resize(w);
    return room;
  }
  std::string differs;
  if (!*options.same) differs.assign(room.data(), w);
  kept.swap(room);
  return differs;
}

}  // namespace gofront::printer
