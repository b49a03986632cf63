// The position table: file ranges, line tables and line-directive
// adjustment.
#include "gofront/token/position.h"

#include <algorithm>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORLET_LINES_AVX2 1
#endif

namespace gofront::token {

std::atomic<bool> lines_without_avx2{false};

namespace {

#if defined(QUORLET_LINES_AVX2)
// The line starts after the newlines of the blocks of 64 bytes from p + *i
// on, while a block ends at or before end and buf has room for its 64 and
// 4 more from *k on; they go to buf from *k on, and *i and *k move past
// them. Four starts are written in every block without a branch on their
// number (a slot past the last newline is written but not counted), the
// others one by one.
__attribute__((target("avx2,bmi,popcnt"))) void LineStartsAvx2(const char* p, size_t end, int* buf, size_t cap,
                                                               size_t* i, size_t* k) {
  const __m256i newline = _mm256_set1_epi8('\n');
  size_t at = *i;
  size_t n = *k;
  for (; at + 64 <= end && n + 68 <= cap; at += 64) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32));
    uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, newline))) |
                    static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, newline))))
                        << 32;
    const int start = static_cast<int>(at) + 1;
    const size_t count = static_cast<size_t>(_mm_popcnt_u64(mask));
    for (size_t j = 0; j < 4; ++j) {
      buf[n + j] = start + static_cast<int>(_tzcnt_u64(mask));
      mask = _blsr_u64(mask);
    }
    for (size_t j = n + 4; mask != 0; ++j) {
      buf[j] = start + static_cast<int>(_tzcnt_u64(mask));
      mask = _blsr_u64(mask);
    }
    n += count;
  }
  *i = at;
  *k = n;
}
#endif

}  // namespace

std::string Position::String() const {
  if (!IsValid()) return filename.empty() ? std::string("-") : std::string(filename);
  std::string s(filename);
  if (!s.empty()) s += ':';
  s += std::to_string(line);
  if (column != 0) {
    s += ':';
    s += std::to_string(column);
  }
  return s;
}

File::File(std::string name, int base, int size) : name_(std::move(name)), base_(base), size_(size) {
  lines_.push_back(0);
}

void File::AddLineColumnInfo(int offset, std::string_view filename, int line, int column) {
  // As in Go, the end-of-file offset is accepted for the first directive
  // only.
  if (!infos_.empty() && (infos_.back().offset >= offset || offset >= size_)) return;
  // Consecutive directives usually name the same file; share its text.
  std::string_view name;
  if (!infos_.empty() && infos_.back().filename == filename) {
    name = infos_.back().filename;
  } else if (filename == name_) {
    name = name_;
  } else {
    name = names_.emplace_front(filename);
  }
  infos_.push_back({offset, name, line, column});
}

void File::AddLinesOf(std::string_view src) {
  lines_.reserve(lines_.size() + src.size() / 24 + 1);  // Go code has lines of about 30 bytes, some fewer
  const char* const p = src.data();
  // The newlines that AddLine would take: from the last line start on, and
  // before the file's last byte.
  size_t i = static_cast<size_t>(lines_.back());
  const size_t end = std::min(src.size(), static_cast<size_t>(std::max(size_, 1) - 1));
  // Line starts gather in buf, and go to lines_ many at a time.
  constexpr size_t kBuf = 256;
  constexpr size_t kUnrolled = 4;
  int buf[kBuf + kUnrolled];
  size_t k = 0;
  const auto flush = [this, &buf, &k] {
    lines_.insert(lines_.end(), buf, buf + k);
    k = 0;
  };
#if defined(QUORLET_LINES_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("popcnt");
  if (avx2 && !lines_without_avx2.load(std::memory_order_relaxed)) {
    while (i + 64 <= end) {
      LineStartsAvx2(p, end, buf, std::size(buf), &i, &k);
      flush();
    }
  }
#endif
#if defined(__SSE2__)
  // Sixty-four bytes at a time: a call to memchr per line costs more.
  const __m128i newline = _mm_set1_epi8('\n');
  const auto newlines16 = [p, newline](size_t at) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, newline))));
  };
  for (; i + 64 <= end; i += 64) {
    uint64_t mask = newlines16(i) | newlines16(i + 16) << 16 | newlines16(i + 32) << 32 | newlines16(i + 48) << 48;
    if (k > kBuf - 64) flush();
    // The first kUnrolled newlines without a branch on their number, which
    // varies from block to block: a slot past the last newline is written
    // but not counted (the top bit spares the count of an empty mask its
    // special case).
    for (size_t j = 0; j < kUnrolled; ++j) {
      buf[k] = static_cast<int>(i + static_cast<size_t>(std::countr_zero(mask | uint64_t{1} << 63)) + 1);
      k += mask != 0 ? 1 : 0;
      mask &= mask - 1;
    }
    for (; mask != 0; mask &= mask - 1) {
      buf[k++] = static_cast<int>(i + static_cast<size_t>(std::countr_zero(mask)) + 1);
    }
  }
#endif
  for (; i < end; ++i) {
    if (p[i] != '\n') continue;
    if (k == kBuf) flush();
    buf[k++] = static_cast<int>(i + 1);
  }
  flush();
}

void File::ClearLineInfo() {
  lines_.assign(1, 0);
  infos_.clear();
}

int LineIndexSearch(const int* starts, size_t n, int offset, size_t hint) {
#if defined(__SSE2__)
  // Most answers are within eight lines of the hint: the eight starts after
  // it, or before it, are compared with offset at once, and the number of
  // them at or before offset (they ascend) is the distance, without a
  // branch on the comparisons.
  const __m128i off = _mm_set1_epi32(offset);
  const auto past_offset = [off](const int* s) {
    const auto gt = [off](const int* q) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, off))));
    };
    // Bit j: s[j] > offset.
    return gt(s) | gt(s + 4) << 4;
  };
  if (starts[hint] <= offset) {
    if (hint + 8 < n) {
      const int at_or_before = std::countr_zero(past_offset(starts + hint + 1) | 0x100u);
      if (at_or_before < 8) return static_cast<int>(hint) + at_or_before;
      hint += 8;
    }
  } else if (hint >= 8) {
    const int at_or_before = std::countr_zero(past_offset(starts + hint - 8) | 0x100u);
    if (at_or_before > 0) return static_cast<int>(hint) - 9 + at_or_before;
    hint -= 8;
  }
#endif
  // Strides of 1, 2, 4 ... lines from the hint towards offset, then a search
  // of the last stride: starts[lo] <= offset and starts[hi] > offset (or hi
  // is n).
  size_t lo;
  size_t hi;
  size_t stride = 1;
  if (starts[hint] <= offset) {
    lo = hint;
    for (; lo + stride < n && starts[lo + stride] <= offset; stride *= 2) lo += stride;
    hi = std::min(lo + stride, n);
  } else {
    hi = hint;
    for (; stride <= hi && starts[hi - stride] > offset; stride *= 2) hi -= stride;
    lo = stride <= hi ? hi - stride : 0;  // line 1 starts at 0
  }
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    (starts[mid] <= offset ? lo : hi) = mid;
  }
  return static_cast<int>(lo);
}

namespace {

// Index of the last line starting at or before offset.
int LineIndex(const std::vector<int>& lines, int offset) {
  return static_cast<int>(std::upper_bound(lines.begin(), lines.end(), offset) - lines.begin()) - 1;
}

}  // namespace

int File::Line(Pos p) const { return PositionFor(p, false).line; }

int File::AdjustedLine(Pos p, int* hint) const {
  const int offset = p - base_;
  const size_t n = lines_.size();
  const auto i = static_cast<size_t>(*hint);
  // Directives, offsets out of the file and hints past it take the long way.
  if (!infos_.empty() || static_cast<unsigned>(offset) > static_cast<unsigned>(size_) || i >= n) {
    return AdjustedLineSlow(p, hint);
  }
  *hint = LineIndexNear(lines_.data(), n, offset, i);
  return *hint + 1;
}

[[gnu::noinline]] int File::AdjustedLineSlow(Pos p, int* hint) const {
  const Position pos = PositionFor(p, true);
  if (pos.IsValid() && infos_.empty()) *hint = pos.line - 1;
  return pos.line;
}

Position File::PositionFor(Pos p, bool adjusted) const {
  Position pos;
  if (p < base_ || p > base_ + size_) return pos;
  const int offset = p - base_;
  pos.filename = name_;
  pos.offset = offset;
  const int i = LineIndex(lines_, offset);
  pos.line = i + 1;
  pos.column = offset - lines_[i] + 1;
  if (!adjusted || infos_.empty()) return pos;

  const auto it = std::upper_bound(infos_.begin(), infos_.end(), offset,
                                   [](int off, const LineInfo& info) { return off < info.offset; });
  if (it == infos_.begin()) return pos;
  const LineInfo& alt = *(it - 1);
  pos.filename = alt.filename;
  const int d = pos.line - (LineIndex(lines_, alt.offset) + 1);
  pos.line = alt.line + d;
  if (alt.column == 0) {
    // Without a column in the directive no column is known until the next one.
    pos.column = 0;
  } else if (d == 0) {
    pos.column = alt.column + (offset - alt.offset);
  }
  return pos;
}

FileSet::FileSet() = default;

File* FileSet::AddFile(std::string_view filename, int size) {
  if (size < 0 || base_ > std::numeric_limits<Pos>::max() - size - 1) return nullptr;
  files_.push_back(std::unique_ptr<File>(new File(std::string(filename), base_, size)));
  base_ += size + 1;
  return files_.back().get();
}

const File* FileSet::FileOf(Pos p) const {
  if (p == kNoPos) return nullptr;
  const File* last = last_.load(std::memory_order_relaxed);
  if (last != nullptr && last->base_ <= p && p <= last->base_ + last->size_) return last;
  // Files are appended with increasing bases; find the last one at or below p.
  const auto it = std::upper_bound(files_.begin(), files_.end(), p,
                                   [](Pos x, const std::unique_ptr<File>& f) { return x < f->base_; });
  if (it == files_.begin()) return nullptr;
  const File* f = (it - 1)->get();
  if (p > f->base_ + f->size_) return nullptr;
  last_.store(f, std::memory_order_relaxed);
  return f;
}

File* FileSet::FileOf(Pos p) { return const_cast<File*>(static_cast<const FileSet*>(this)->FileOf(p)); }

Position FileSet::PositionFor(Pos p, bool adjusted) const {
  const File* f = FileOf(p);
  return f != nullptr ? f->PositionFor(p, adjusted) : Position{};
}

}  // namespace gofront::token
