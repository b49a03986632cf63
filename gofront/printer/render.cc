// The output filter: the printer's text goes through the elastic tabwriter
// where it needs alignment, and loses its escape bytes and the blanks that
// end its lines.
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "gofront/printer/printer_impl.h"
#include "platform/tabwriter/tabwriter.h"

namespace gofront::printer {

namespace {

constexpr char kEscape = platform::tabwriter::ElasticTabWriter::kEscape;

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

// Appends the tabwriter's output for a stretch with an empty or unclosed
// escape, trimmed. With kStripEscape a cell of empty escapes would count as
// empty, and a last cell that is only an unclosed escape would be dropped.
void AlignPlain(std::string_view stretch, std::string* out) {
  const size_t at = out->size();
  platform::tabwriter::ElasticTabWriter tw(out, 0, 8, 1, ' ',
                                           platform::tabwriter::ElasticTabWriter::kDiscardEmptyColumns |
                                               platform::tabwriter::ElasticTabWriter::kTabIndent);
  tw.Write(stretch);
  tw.Flush();
  out->resize(at + TrimSpan(out->data() + at, out->size() - at));
}

}  // namespace

// Runs the printer's output through the tabwriter and the trimmer. The
// tabwriter starts afresh after every line without cells and after every
// form feed; a stretch up to such a point whose only cells are leading
// indentation comes out of it unchanged (one tab per indentation cell,
// form feeds as newlines), so such stretches skip it: they are copied to
// the output in runs, trimmed on the way, and only a stretch that turns out
// to need alignment goes through the tabwriter, which trims as well.
std::string Render(std::string& raw) {
  std::string out;
  out.reserve(raw.size() + raw.size() / 4);
  // The tabwriter drops the escape bytes and the blanks that end lines
  // itself, as the trimmer would.
  platform::tabwriter::ElasticTabWriter tw(
      &out, 0, 8, 1, ' ',
      platform::tabwriter::ElasticTabWriter::kDiscardEmptyColumns |
          platform::tabwriter::ElasticTabWriter::kTabIndent |
          platform::tabwriter::ElasticTabWriter::kStripEscape |
          platform::tabwriter::ElasticTabWriter::kTrimTrailing);
  const char* p = raw.data();
  const size_t n = raw.size();
  // The text not yet copied to out starts at run. It holds no escapes, and
  // its form feeds, whose offsets are in feeds, become newlines. Runs stay
  // short enough for cheap copies.
  constexpr size_t kMaxRun = 2048;
  constexpr int kMaxFeeds = 32;
  size_t run = 0;
  size_t feeds[kMaxFeeds];
  int nfeeds = 0;
  auto copy_run = [&](size_t end) {
    const size_t at = out.size();
    out.append(p + run, end - run);
    char* const o = out.data() + at - run;  // o[k] is where p[k] went
    for (int k = 0; k < nfeeds; ++k) o[feeds[k]] = '\n';
    nfeeds = 0;
    run = end;
  };
  size_t keep = 0;        // blanks and tabs before this do not end a line
  size_t start = 0;       // of the stretch since the last reset
  size_t wstart = 0;      // where the stretch goes in out
  bool aligned = false;   // the stretch has cells beyond indentation
  bool leading = true;    // still in the line's indentation
  bool cells = false;     // the line has a cell ended by a tab
  bool plain = false;     // the stretch has an empty or unclosed escape
  // Replaces what was copied of the stretch up to end by the tabwriter's
  // output for it.
  auto align = [&](size_t end) {
    if (run < start) copy_run(start);
    out.resize(wstart);
    if (!plain) {
      tw.Write(std::string_view(p + start, end - start));
      if (end == n) tw.Flush();
    } else {
      AlignPlain(std::string_view(p + start, end - start), &out);
    }
    run = end;
    nfeeds = 0;
  };
  // Bytes that matter to the scan; all others are plain text.
  static const struct Special {
    bool of[256] = {};
    Special() {
      for (unsigned char c : {static_cast<unsigned char>(kEscape), static_cast<unsigned char>('\t'),
                              static_cast<unsigned char>('\v'), static_cast<unsigned char>('\f'),
                              static_cast<unsigned char>('\n')})
        of[c] = true;
    }
  } special;
  size_t i = 0;
  while (i < n) {
    // The next byte that may be special.
    size_t j = i;
    uint64_t m = 0;
    for (; j + 8 <= n; j += 8) {
      uint64_t x;
      std::memcpy(&x, p + j, 8);
      if ((m = SpecialMask(x)) != 0) break;
    }
    if (m != 0) {
      j += static_cast<size_t>(std::countr_zero(m)) / 8;
    } else {
      while (j < n && !special.of[static_cast<unsigned char>(p[j])]) ++j;
      if (j == n) break;
    }
    if (j != i) leading = false;
    i = j;
    const char c = p[i];
    switch (c) {
      case kEscape: {
        const void* close = std::memchr(p + i + 1, kEscape, n - i - 1);
        if (close == nullptr) {
          plain = true;  // an unclosed escape: the tabwriter closes it
          i = n;
          continue;
        }
        size_t end = static_cast<size_t>(static_cast<const char*>(close) - p);
        if (end == i + 1) plain = true;
        copy_run(i);
        out.append(p + i + 1, end - i - 1);
        i = end + 1;
        run = keep = i;
        leading = false;
        continue;
      }
      case '\t':
        if (!leading) aligned = true;
        cells = true;
        break;
      case '\v':
        aligned = true;
        cells = true;
        leading = false;
        break;
      case '\n':
      case '\f': {
        const bool ends = c == '\f' || !cells;
        if (ends && aligned) {
          align(i + 1);
        } else if (i > keep && (p[i - 1] == ' ' || p[i - 1] == '\t')) {
          size_t e = i - 1;
          while (e > keep && (p[e - 1] == ' ' || p[e - 1] == '\t')) --e;
          copy_run(e);
          out.push_back('\n');
          run = i + 1;
        } else if (c == '\f') {
          if (nfeeds == kMaxFeeds || i - run >= kMaxRun) {
            copy_run(i);
            out.push_back('\n');
            run = i + 1;
          } else {
            feeds[nfeeds++] = i;
          }
        } else if (i - run >= kMaxRun) {
          copy_run(i + 1);
        }
        ++i;
        if (ends) {
          start = i;
          wstart = out.size() + (i - run);
          aligned = false;
          plain = false;
        }
        keep = i;
        cells = p[i] == '\t';  // raw ends in a NUL
        leading = true;
        // The indentation of the next line.
        while (p[i] == '\t') ++i;
        continue;
      }
      default:  // another control byte
        leading = false;
        break;
    }
    ++i;
  }
  if (start < n) {
    align(n);  // an unfinished line: leave it to the tabwriter
  } else {
    copy_run(n);
  }
  std::string().swap(raw);
  return out;
}

}  // namespace gofront::printer
