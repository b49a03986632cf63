// The printer's engine: pending whitespace, source and output positions,
// the interleaving of comments with tokens, and the output filter. The node
// printers (nodes.cc) drive it with tokens, whitespace and positions.
#include "gofront/printer/printer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <span>

#include "gofront/doccomment/doccomment.h"
#include "gofront/printer/printer_impl.h"
#include "platform/tabwriter/tabwriter.h"
#include "platform/unicode/unicode.h"

namespace gofront::printer {

using ast::Kind;

namespace {

constexpr char kEscape = platform::tabwriter::ElasticTabWriter::kEscape;

// unicode.IsSpace.
bool IsSpaceRune(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
  }
  return r >= 0x2000 && r <= 0x200A;
}

std::string_view TrimRightSlow(std::string_view s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    if (c < 0x80) {
      if (!IsSpaceRune(c)) break;
      s.remove_suffix(1);
      continue;
    }
    auto d = platform::unicode::DecodeLastRune(s);
    if (d.size <= 1 || !IsSpaceRune(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

// Strips trailing white space (unicode.IsSpace). Most text ends in a
// printable ASCII byte, which settles it.
inline std::string_view TrimRight(std::string_view s) {
  if (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s.back());
    if (c > ' ' && c < 0x80) return s;
  }
  return TrimRightSlow(s);
}

// Whether a line comment may be a //go:build or a // +build line: the
// byte after "//" and its blanks rules out most comments (a +build line has
// a '+' there, or text outside ASCII that may be a blank).
inline bool MaybeBuildLine(std::string_view t) {
  // Most comments start "// " and a word: the fourth byte decides, without
  // the loop over blanks.
  if (t.size() > 3 && t[2] == ' ') {
    const unsigned char c = static_cast<unsigned char>(t[3]);
    if (c > ' ' && c < 0x80) return c == '+';
  }
  size_t i = 2;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  if (i == t.size()) return false;
  const unsigned char c = static_cast<unsigned char>(t[i]);
  return c == '+' || c >= 0x80 || (i == 2 && c == 'g');
}

// The bytes of a text that the tabwriter (or the trimmer) would interpret:
// the number of line breaks (newlines and form feeds) and the index of the
// last, and whether there is any such byte (a line break, a tab, a
// vertical tab or the escape).
struct Specials {
  int breaks = 0;
  size_t last_break = 0;
  bool escape = false;
};

Specials FindSpecials(std::string_view s) {
  Specials r;
  const char* p = s.data();
  const size_t n = s.size();
  size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes at a time; the rest one at a time.
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto eq = [&](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    const unsigned breaks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(eq('\n'), eq('\f'))));
    const unsigned others =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(eq('\t'), eq('\v')), eq('\xFF'))));
    if (breaks != 0) {
      r.breaks += std::popcount(breaks);
      r.last_break = i + 31 - static_cast<size_t>(std::countl_zero(breaks));
    }
    r.escape = r.escape || (breaks | others) != 0;
  }
#endif
  for (; i < n; ++i) {
    const unsigned char ch = static_cast<unsigned char>(p[i]);
    if (ch == '\n' || ch == '\f') {
      ++r.breaks;
      r.last_break = i;
      r.escape = true;
    } else if (ch == '\t' || ch == '\v' || ch == 0xFF) {
      r.escape = true;
    }
  }
  return r;
}

}  // namespace

Spellings::Spellings() {
  for (int i = 0; i <= static_cast<int>(Tok::keyword_end); ++i) {
    Tok t = static_cast<Tok>(i);
    bool semi = t == Tok::BREAK || t == Tok::CONTINUE || t == Tok::FALLTHROUGH || t == Tok::RETURN ||
                t == Tok::INC || t == Tok::DEC || t == Tok::RPAREN || t == Tok::RBRACK || t == Tok::RBRACE;
    const std::string_view text = token::String(t);
    char* r = room[i];
    std::memset(r, 0, kSpellingRoom);
    std::memcpy(r, text.data(), std::min(text.size(), kSpellingRoom));
    of[i] = {std::string_view(r, text.size()), semi};
  }
  for (int prev = 0; prev < kTokens; ++prev) {
    for (uint64_t& w : combine[prev]) w = 0;
    for (int next = 0; next < kTokens; ++next) {
      if (!of[next].text.empty() && MayCombine(static_cast<Tok>(prev), of[next].text[0]))
        combine[prev][next / 64] |= uint64_t{1} << (next % 64);
    }
  }
}
const Spellings kSpellings;

// ---- LineTable -------------------------------------------------------------

LineTable::LineTable(const token::File* file) {
  if (!file) return;
  base_ = file->Base();
  size_ = file->Size();
  span_ = base_ > 0 ? static_cast<unsigned>(size_) + 1 : 0;
  starts_ = file->LineOffsets();
  nstarts_ = file->LineCount();
}

LineTable& LineTable::operator=(const LineTable& o) {
  if (this == &o) return *this;
  base_ = o.base_;
  size_ = o.size_;
  span_ = o.span_;
  merged_ = o.merged_;
  starts_ = merged_.empty() ? o.starts_ : merged_.data();
  nstarts_ = o.nstarts_;
  hint_ = o.hint_;
  hint_start_ = o.hint_start_;
  hint_len_ = o.hint_len_;
  hint_len2_ = o.hint_len2_;
  return *this;
}

int LineTable::LineSlow(token::Pos p) const {
  // Most misses land a few lines from the hint: past blank lines or
  // comments, or back from a token to the comments before it, which is
  // what the file's own search serves first.
  const int i = token::LineIndexSearch(starts_, static_cast<size_t>(nstarts_), p - base_, static_cast<size_t>(hint_));
  SetHint(i);
  return i + 1;
}

void LineTable::MergeLine(int line) {
  if (line < 1 || line >= LineCount()) return;
  if (merged_.empty()) merged_.assign(starts_, starts_ + nstarts_);
  merged_.erase(merged_.begin() + line);
  starts_ = merged_.data();
  nstarts_ = static_cast<int>(merged_.size());
  hint_ = 0;
  hint_start_ = 0;
  hint_len_ = 0;
  hint_len2_ = 0;
}

// ---- Printer: output -------------------------------------------------------

Printer::Printer(Shared* shared, std::string* out, int base_indent, int limit, size_t used)
    : shared_(shared), lines_(shared->lines), out_(out), base_indent_(base_indent), limit_(limit) {
  if (out_) {
    used_ = used == kAppend ? out_->size() : used;
    if (out_->size() < used_ + 256) out_->resize(used_ + 256);
    cap_ = out_->size();
  }
  UpdateQuickStop();
}

void Printer::GrowOut(size_t n) {
  // Room that is reserved is taken first: growing past it moves the text.
  const size_t need = used_ + n + 256;
  const size_t reserved = out_->capacity();
  size_t want = std::max(need <= reserved ? std::min(cap_ * 2, reserved) : cap_ * 2, need);
  out_->resize(want);
  cap_ = out_->size();
}

void Printer::WriteIndentSlow() {
  int n = base_indent_ + indent_;
  if (n == 0) return;
  // A negative base indentation (fragments) writes nothing but still
  // shifts the columns, as gofmt's printer does.
  if (n > 0) {
    if (out_) {
      std::memset(Room(static_cast<size_t>(n)), '\t', static_cast<size_t>(n));
      used_ += static_cast<size_t>(n);
    } else {
      pending_tab_ = true;
    }
    written_ += n;
  }
  if (!frozen_) pos_offset_ += n;
  pos_column_ += n;
  out_column_ += n;
}

void Printer::WriteByte(char ch, int n) {
  if (end_alignment_) {
    if (ch == '\t' || ch == '\v') {
      ch = ' ';
    } else if (ch == '\n' || ch == '\f') {
      ch = '\f';
      end_alignment_ = false;
    }
  }
  if (out_column_ == 1) {
    if (out_ && (ch == '\n' || ch == '\f')) {
      SkipIndent();
    } else {
      WriteIndent();
    }
  }
  if (out_) {
    if (n == 1 || n == 2) {
      // One or two bytes (line breaks come at most two at a time).
      char* d = Room(2);
      d[0] = ch;
      d[n - 1] = ch;
    } else {
      std::memset(Room(static_cast<size_t>(n)), ch, static_cast<size_t>(n));
    }
    used_ += static_cast<size_t>(n);
  } else if (ch == ' ') {
    pending_spaces_ += n;
  } else if (ch == '\n' || ch == '\f') {
    overflow_ = true;
  } else {
    pending_tab_ = true;
  }
  written_ += n;
  if (!frozen_) pos_offset_ += n;
  if (ch == '\n' || ch == '\f') {
    if (!frozen_) pos_line_ += n;
    out_line_ += n;
    pos_column_ = 1;
    out_column_ = 1;
    return;
  }
  pos_column_ += n;
  out_column_ += n;
}

void Printer::MeasureText(std::string_view s) {
  if (overflow_) return;
  if (pending_tab_) {
    overflow_ = true;
    return;
  }
  measured_ += pending_spaces_ + static_cast<int>(s.size());
  pending_spaces_ = 0;
  if (HasLineBreak(s)) {
    overflow_ = true;
    return;
  }
  if (measured_ > limit_) overflow_ = true;
}

int Printer::MeasuredSize() const { return overflow_ ? limit_ + 1 : measured_; }

void Printer::WriteString(const SrcPos& pos, std::string_view s, bool is_lit) { WriteStringInline(pos, s, is_lit); }

inline void Printer::WriteStringInline(const SrcPos& pos, std::string_view s, bool is_lit) {
  if (out_column_ == 1) WriteIndent();
  if (pos.IsValid()) SetCur(pos);
  int nlines = 0;
  size_t li = 0;
  bool escape = false;
  // Longer texts (comments, mostly) are copied while they are checked.
  bool copied = false, special = false;
  if (is_lit) {
    if (out_ && s.size() >= 16) {
      special = CopyUnlessSpecial(Room(s.size()), s.data(), s.size());
      copied = !special;
    } else {
      special = MaybeSpecial(s.data(), s.size());
    }
  }
  if (special) {
    // Literals and comments pass the tabwriter untouched; only those with
    // bytes that it (or the trimmer) would interpret need the escapes.
    const Specials sp = FindSpecials(s);
    nlines = sp.breaks;
    li = sp.last_break;
    escape = sp.escape;
    if (nlines > 0) end_alignment_ = true;
  }
  if (out_) {
    if (escape) {
      char* d = Room(s.size() + 2);
      d[0] = kEscape;
      std::memcpy(d + 1, s.data(), s.size());
      d[s.size() + 1] = kEscape;
      used_ += s.size() + 2;
      written_ += 2;
    } else {
      if (!copied) CopyBytes(Room(s.size()), s.data(), s.size());
      used_ += s.size();
    }
  } else {
    MeasureText(s);
  }
  written_ += static_cast<int>(s.size());
  int len = static_cast<int>(s.size());
  if (!frozen_) pos_offset_ += len;
  if (nlines > 0) {
    if (!frozen_) pos_line_ += nlines;
    out_line_ += nlines;
    int c = len - static_cast<int>(li);
    pos_column_ = c;
    out_column_ = c;
  } else {
    pos_column_ += len;
    out_column_ += len;
  }
  last_line_ = pos_line_;
  last_has_file_ = pos_has_file_;
}

void Printer::WriteWhitespace(int n) {
  if (n <= 0) return;  // (comments often flush none of it)
  for (int i = 0; i < n; ++i) {
    WS ch = wsbuf_[i];
    switch (ch) {
      case kIgnore:
        break;
      case kIndent:
        ++indent_;
        break;
      case kUnindent:
        --indent_;
        if (indent_ < 0) indent_ = 0;
        break;
      case kNewline:
      case kFormfeed:
        // A line break followed by a correcting unindent (labels) swaps
        // with it, and becomes a formfeed so that a long label does not
        // widen the columns of the lines before it.
        if (i + 1 < n && wsbuf_[i + 1] == kUnindent) {
          wsbuf_[i] = kUnindent;
          wsbuf_[i + 1] = kFormfeed;
          --i;
          continue;
        }
        WriteBreaks(static_cast<char>(ch), 1);
        break;
      default:
        WriteByte(static_cast<char>(ch), 1);
        break;
    }
  }
  int rest = nws_ - n;
  if (rest > 0) std::memmove(wsbuf_, wsbuf_ + n, static_cast<size_t>(rest) * sizeof(WS));
  nws_ = rest > 0 ? rest : 0;
}

// ---- Printer: items --------------------------------------------------------

inline void Printer::Item(std::string_view data, bool is_lit, bool implied_semi) {
  SrcPos next = CurPos();
  if (CommentBefore(next) && !frozen_) {
    ItemAfterComments(next, data, is_lit, implied_semi);
    return;
  }
  if (nws_ == 1 && wsbuf_[0] == kBlank) {
    // The usual space between two tokens.
    nws_ = 0;
    WriteBlank();
  } else if (nws_ > 0) {
    WriteWhitespace(nws_);
  }
  EndItem(next, data, is_lit, implied_semi, false, false);
}

// Comments are rare between tokens: their case stays out of Item, which
// is inlined into every token printer.
void Printer::ItemAfterComments(const SrcPos& next, std::string_view data, bool is_lit,
                                bool implied_semi) {
  bool wrote_newline = false, dropped_ff = false;
  IntersperseComments(next, last_tok_, &wrote_newline, &dropped_ff);
  EndItem(next, data, is_lit, implied_semi, wrote_newline, dropped_ff);
}

inline void Printer::EndItem(const SrcPos& next, std::string_view data, bool is_lit,
                             bool implied_semi, bool wrote_newline, bool dropped_ff) {
  // Blank lines of the source between tokens survive where they cannot
  // introduce a semicolon; Flush does not do this, as it would add blank
  // lines at the end of the file.
  if (!implied_semi_) {
    int n = std::min(next.line - pos_line_, kMaxNewlines);
    if (wrote_newline && n == kMaxNewlines) n = kMaxNewlines - 1;
    if (n > 0) {
      WriteBreaks(dropped_ff ? '\f' : '\n', n);
      implied_semi = false;
    }
  }
  if (line_ptr_) {
    *line_ptr_ = out_line_;
    line_ptr_ = nullptr;
    UpdateQuickStop();
  }
  if (is_lit) {
    WriteString(next, data, true);
  } else {
    WriteToken(next, data);
  }
  implied_semi_ = implied_semi;
  if (!frozen_) after_frozen_ = false;
}

// EndItem, for a normal printer outside frozen declarations, after line
// breaks (the token's line is behind, so there are no blank lines to keep).
// The line goes to the variable recorded, if any, else to a sink.
inline void Printer::EndLineStart(bool implied_semi) {
  *(line_ptr_ ? line_ptr_ : &line_sink_) = out_line_;
  line_ptr_ = nullptr;
  quick_stop_ = comment_offset_;  // UpdateQuickStop()
  implied_semi_ = implied_semi;
  after_frozen_ = false;
}

// Most other tokens and names start a line: the pending whitespace is a
// few indentation changes followed by line breaks, and no comment is due.
// This is what Item does then, without its general whitespace loop.
template <bool kSpelling>
inline bool Printer::LineStart(std::string_view data, bool implied_semi) {
  if (pos_offset_ > line_stop_ || pos_line_ <= 0) return false;
  int i, indent;
  if (!PendingLineBreaks(&i, &indent)) return false;
  indent_ = indent;
  const int nws = nws_;
  const int tabs = base_indent_ + indent;
  const size_t n = data.size();
  // Each line break, and the token, has the indentation before it when it
  // starts a line: at most 8 tabs, written a word at a time, and all of it
  // fits in the room there is.
  // Long tokens, whose copy would be a call, take the general path too.
  if (static_cast<unsigned>(tabs) > 8 || n > 16 || cap_ - used_ < 9 * 5 + 16) {
    LineStartSlow(data, implied_semi, i);
    return true;
  }
  char* const d0 = out_->data() + used_;
  char* d = WriteLineBreaks(d0, i, tabs);
  if constexpr (kSpelling) {
    static_assert(kSpellingRoom <= 16, "the room asked for above holds 16 bytes for the token");
    std::memcpy(d, data.data(), kSpellingRoom);
  } else {
    CopyBytes(d, data.data(), n);
  }
  d += n;
  const int k = static_cast<int>(d - d0);
  used_ += static_cast<size_t>(k);
  written_ += k;
  out_line_ += nws - i;
  nws_ = 0;
  // WriteToken's updates: the token's source position is the one before
  // the line breaks.
  pos_offset_ += static_cast<int>(n);
  pos_column_ += static_cast<int>(n);
  out_column_ = 1 + tabs + static_cast<int>(n);
  last_line_ = pos_line_;
  last_has_file_ = pos_has_file_;
  EndLineStart(implied_semi);
  return true;
}

// LineStart from the line breaks on, for any indentation and room: the
// indentation changes are made, and the line breaks start at wsbuf_[i].
void Printer::LineStartSlow(std::string_view data, bool implied_semi, int i) {
  const SrcPos next = CurPos();
  // WriteByte for each line break, inline. The token takes next as its
  // position, so the source position is not advanced.
  for (int j = i; j < nws_; ++j) {
    char ch = wsbuf_[j];
    if (end_alignment_) {
      ch = '\f';
      end_alignment_ = false;
    }
    if (out_column_ == 1) SkipIndent();
    *Room(1) = ch;
    ++used_;
    ++written_;
    ++out_line_;
    out_column_ = 1;
  }
  nws_ = 0;
  WriteToken(next, data);
  EndLineStart(implied_semi);
}

// The line start makes no calls but tail calls: Item's general path stays
// apart, so that the common case saves and restores no registers.
void Printer::SlowItem(std::string_view data, bool is_lit, bool implied_semi) {
  if (LineStart(data, implied_semi)) return;
  SlowItemGeneral(data, is_lit, implied_semi);
}

void Printer::SlowSpelling(std::string_view text, bool implied_semi) {
  if (LineStart<true>(text, implied_semi)) return;
  SlowItemGeneral(text, false, implied_semi);
}

void Printer::SlowItemGeneral(std::string_view data, bool is_lit, bool implied_semi) {
  Item(data, is_lit, implied_semi);
}

// Token's and LineToken's body: kShortPath says whether the short path is
// tried first.
template <bool kShortPath>
[[gnu::always_inline]] inline void Printer::SpelledToken(Tok t) {
  prev_real_ = last_real_;
  last_real_ = t;
  const Spelling& sp = kSpellings.of[static_cast<int>(t)];
  const bool combine = kSpellings.Combine(last_tok_, t);
  last_tok_ = t;
  // The copy takes the spelling's whole room, and the blank one more.
  if (kShortPath && QuickReady(kSpellingRoom) && QuickSep()) {
    // A token that would run into the one before takes a blank instead.
    QuickWrite<true>(sp.text, combine || nws_ == 1, sp.implies_semi, combine ? ' ' : QuickSepByte());
    return;
  }
  if (combine) {
    nws_ = 1;
    wsbuf_[0] = kBlank;
  }
  SlowSpelling(sp.text, sp.implies_semi);
}

void Printer::Token(Tok t) { SpelledToken<true>(t); }

void Printer::LineToken(Tok t) { SpelledToken<false>(t); }

void Printer::TokenAt(Pos p, Tok t) {
  SetPos(p);
  SpelledToken<true>(t);
}

void Printer::LineTokenAt(Pos p, Tok t) {
  SetPos(p);
  SpelledToken<false>(t);
}

void Printer::Ident(const ast::Ident* id) {
  SetPos(id->name_pos);
  last_real_ = Tok::IDENT;
  last_tok_ = Tok::IDENT;
  if (QuickReady(id->name.size()) && QuickSep()) {
    QuickWrite(id->name, nws_ == 1, true, QuickSepByte());
    return;
  }
  SlowItem(id->name, false, true);
}

void Printer::Lit(Tok kind, std::string_view value) {
  last_real_ = kind;
  last_tok_ = kind;
  // A literal without line breaks, tabs or escape bytes prints as a name,
  // on the short path or at the start of a line.
  const bool plain = !MaybeSpecial(value.data(), value.size());
  if (QuickReady(value.size()) && QuickSep() && plain) {
    QuickWrite(value, nws_ == 1, true, QuickSepByte());
    return;
  }
  if (plain) {
    SlowItem(value, false, true);
    return;
  }
  Item(value, true, true);
}

void Printer::Text(std::string_view s) {
  last_real_ = Tok::STRING;
  last_tok_ = Tok::STRING;
  Item(s, true, true);
}

// ---- Printer: positions ----------------------------------------------------


int Printer::Linebreak(int line, int min, WS ws, bool new_section) {
  int n = std::min(line - pos_line_, kMaxNewlines);
  if (n < min) n = min;
  if (n <= 0) return 0;
  Ws(ws);
  // A new section starts with a formfeed; whether one does is no pattern
  // (statements that span lines start them), so it is no branch.
  Ws(new_section ? kFormfeed : kNewline);
  for (int k = 1; k < n; ++k) Ws(kNewline);
  return n + new_section;
}

// ---- Printer: comments -----------------------------------------------------

void Printer::SetComments(const ast::CommentGroup* const* groups, size_t n) {
  comments_ = groups;
  ncomments_ = n;
  cindex_ = 0;
  use_node_comments_ = n == 0;
  NextComment();
}

void Printer::NextComment() {
  while (cindex_ < ncomments_) {
    const ast::CommentGroup* c = comments_[cindex_++];
    if (c && !c->list.empty()) {
      comment_ = c;
      // The group after this one is read once this one has been printed,
      // and would miss the cache then: it is fetched now. The parser puts
      // a group's comments right before it in memory and its list right
      // after it.
      if (cindex_ < ncomments_) {
        const uintptr_t n = reinterpret_cast<uintptr_t>(comments_[cindex_]);
        __builtin_prefetch(reinterpret_cast<const void*>(n - 64));
        __builtin_prefetch(reinterpret_cast<const void*>(n));
        __builtin_prefetch(reinterpret_cast<const void*>(n + 64));
      }
      // Only the offset: a line look-up would move the line table's hint
      // away from the tokens printed before the comment.
      comment_offset_ = lines_->OffsetOrZero(c->list[0]->slash);
      comment_newline_ = CommentsHaveNewline(c);
      UpdateQuickStop();
      return;
    }
  }
  comment_offset_ = kInfinity;
  UpdateQuickStop();
}

int Printer::CommentSizeBefore(int next_offset) {
  size_t cindex = cindex_;
  const ast::CommentGroup* comment = comment_;
  int offset = comment_offset_;
  bool newline = comment_newline_;
  int size = 0;
  while (CommentBefore(next_offset)) {
    for (const ast::Comment* c : comment_->list) size += static_cast<int>(c->text.size());
    NextComment();
  }
  cindex_ = cindex;
  comment_ = comment;
  comment_offset_ = offset;
  UpdateQuickStop();
  comment_newline_ = newline;
  return size;
}

bool Printer::CommentsHaveNewline(const ast::CommentGroup* g) {
  // Lines are only looked up after a first /*-comment without line breaks:
  // any other first comment answers by itself.
  int line = 0;
  for (size_t i = 0; i < g->list.size(); ++i) {
    const ast::Comment* c = g->list[i];
    if (i == 1) line = LineFor(g->list[0]->slash);
    if (i > 0 && LineFor(c->slash) != line) return true;
    std::string_view t = c->text;
    if (t.size() >= 2 && (t[1] == '/' || t.find('\n') != std::string_view::npos)) return true;
  }
  return false;
}

void Printer::Flush(const SrcPos& next, Tok tok, bool* wrote_newline, bool* dropped_ff) {
  if (!frozen_ && CommentBefore(next)) {
    IntersperseComments(next, tok, wrote_newline, dropped_ff);
  } else {
    WriteWhitespace(nws_);
  }
}

void Printer::IntersperseComments(const SrcPos& next, Tok tok, bool* wrote_newline,
                                  bool* dropped_ff) {
  CommentRef last{0, {}};
  bool has_last = false;
  std::vector<CommentRef> rewritten;
  while (CommentBefore(next)) {
    const ast::CommentGroup* g = comment_;
    bool changed = false;
    bool use_rewritten = false;
    const ast::Comment* first = g->list[0];
    const ast::Comment* lastc = g->list.back();
    // The group must end right before next: offsets tell most groups
    // apart without looking up a line.
    const Pos group_end = lastc->slash + static_cast<Pos>(lastc->text.size()) + 1;
    // The group's end lies on next's line, where the line table is; its
    // first comment, further back, is looked up last.
    if (last_tok_ != Tok::IMPORT && lines_->OffsetOrZero(group_end) == next.offset &&
        PosFor(group_end) == next && PosFor(first->slash).column == 1) {
      // An unindented comment that ends right before the next token's
      // line: a top-level doc comment, which gofmt rewrites.
      changed = true;
      // The texts of common groups stay on the stack.
      std::string_view small[16];
      std::vector<std::string_view> large;
      std::string_view* texts = small;
      if (g->list.size() > std::size(small)) {
        large.resize(g->list.size());
        texts = large.data();
      }
      for (size_t i = 0; i < g->list.size(); ++i) texts[i] = g->list[i]->text;
      if (doccomment::Reformat(std::span<const std::string_view>(texts, g->list.size()), &reformatted_)) {
        use_rewritten = true;
        rewritten.clear();
        for (const std::string& t : reformatted_) rewritten.push_back({first->slash, t});
        if (rewritten.empty()) {
          WriteCommentPrefix(PosFor(first->slash), next, has_last ? &last : nullptr, tok);
          SetCur(next);
          last_line_ = next.line;
          last_has_file_ = next.has_file;
          NextComment();
          WriteCommentSuffix(false, wrote_newline, dropped_ff);
          return;
        }
      }
    }
    if (use_rewritten) {
      for (const CommentRef& c : rewritten) {
        const SrcPos pos = PosFor(c.slash);
        WriteCommentPrefix(pos, next, has_last ? &last : nullptr, tok);
        WriteComment(c, pos);
        last = c;
        has_last = true;
      }
    } else {
      for (const ast::Comment* c : g->list) {
        const SrcPos pos = PosFor(c->slash);
        if (has_last && last.text.size() > 1 && last.text[1] == '/' && pos.IsValid() && last_has_file_ &&
            last_line_ > 0 && (nws_ == 0 || wsbuf_[0] == kIgnore) && written_ != 0) {
          // After a line comment, with no whitespace that a comment would
          // write or drop: a formfeed, or two before a later line. This is
          // what WriteCommentPrefix does then.
          WriteBreaks('\f', pos.line - last_line_ >= kMaxNewlines ? kMaxNewlines : 1);
        } else {
          WriteCommentPrefix(pos, next, has_last ? &last : nullptr, tok);
        }
        // Set field by field before it is written, rather than copied
        // whole from a reference built just before: that copy would read
        // back the narrow stores of its fields at once.
        last = CommentRef{c->slash, c->text};
        has_last = true;
        WriteComment(last, pos);
      }
    }
    if (changed) {
      // Continue from where the original comment ended.
      last = CommentRef{lastc->slash, lastc->text};
      SetCur(PosFor(lastc->slash + static_cast<Pos>(lastc->text.size())));
      last_line_ = pos_line_;
      last_has_file_ = pos_has_file_;
    }
    NextComment();
  }

  if (has_last) {
    bool needs_linebreak = false;
    if ((mode_ & kNoExtraBlank) == 0 && last.text.size() > 1 && last.text[1] == '*' &&
        LineFor(last.slash) == next.line && tok != Tok::COMMA &&
        (tok != Tok::RPAREN || prev_real_ == Tok::LPAREN) &&
        (tok != Tok::RBRACK || prev_real_ == Tok::LBRACK)) {
      bool contains_linebreak = false;
      for (int i = 0; i < nws_; ++i)
        if (wsbuf_[i] == kNewline || wsbuf_[i] == kFormfeed) contains_linebreak = true;
      if (contains_linebreak && (mode_ & kNoExtraLinebreak) == 0 && level_ == 0) {
        needs_linebreak = true;
      } else {
        WriteByte(' ', 1);
      }
    }
    // A line comment needs a line break after it, and so does any
    // comment before the end of the file or (usually) a closing brace.
    if ((last.text.size() > 1 && last.text[1] == '/') || tok == Tok::END_OF_FILE ||
        (tok == Tok::RBRACE && (mode_ & kNoExtraLinebreak) == 0)) {
      needs_linebreak = true;
    }
    WriteCommentSuffix(needs_linebreak, wrote_newline, dropped_ff);
  }
}

void Printer::WriteCommentPrefix(const SrcPos& pos, const SrcPos& next, const CommentRef* prev,
                                 Tok tok) {
  if (written_ == 0) return;  // nothing before the first comment
  if (pos.IsValid() && !last_has_file_) {
    WriteBreaks('\f', kMaxNewlines);
    return;
  }
  bool prev_is_line = prev && prev->text.size() > 1 && prev->text[1] == '/';
  // After a declaration without positions the last line is not known:
  // the comment starts a line.
  if (pos.line == last_line_ && !prev_is_line && !after_frozen_) {
    // On the line of the last token: separate by at least a blank.
    bool has_sep = false;
    if (!prev) {
      int j = 0;
      for (int i = 0; i < nws_; ++i) {
        WS ch = wsbuf_[i];
        if (ch == kBlank) {
          wsbuf_[i] = kIgnore;  // blanks before a comment are dropped
          continue;
        }
        if (ch == kVtab) {
          has_sep = true;  // tabs keep commented fields aligned
          continue;
        }
        if (ch == kIndent) continue;
        j = i;
        break;
      }
      WriteWhitespace(j);
    }
    if (!has_sep) {
      // A /*-comment followed by a token on its line gets a blank.
      WriteByte(pos.line == next.line ? ' ' : '\t', 1);
    }
  } else {
    // On a line of its own: at least one line break before it.
    bool dropped_linebreak = false;
    int pending_breaks = 0;
    if (after_frozen_ && !prev) {
      for (int i = 0; i < nws_; ++i)
        if (wsbuf_[i] == kNewline || wsbuf_[i] == kFormfeed) ++pending_breaks;
    }
    int j = 0;
    for (int i = 0; i < nws_; ++i) {
      WS ch = wsbuf_[i];
      if (ch == kBlank || ch == kVtab) {
        wsbuf_[i] = kIgnore;
        continue;
      }
      if (ch == kIndent) continue;
      if (ch == kUnindent) {
        // All but the last unindent belong to the construct just ended;
        // the last one applies when the comment is aligned with the next
        // token, else it closes a block after the comment (comments before
        // a case label belong to the next case).
        if (i + 1 < nws_ && wsbuf_[i + 1] == kUnindent) continue;
        if (tok != Tok::RBRACE && pos.column == next.column) continue;
      }
      if (ch == kNewline || ch == kFormfeed) {
        wsbuf_[i] = kIgnore;
        dropped_linebreak = prev == nullptr;
      }
      j = i;
      break;
    }
    WriteWhitespace(j);

    int n = 0;
    if (pos.IsValid() && last_line_ > 0) {
      n = pos.line - last_line_;
      if (n < 0) n = 0;
    }
    // At top level, keep the blank line before a doc comment whose line
    // break we dropped.
    if (indent_ == 0 && dropped_linebreak) ++n;
    if (n == 0 && prev_is_line) n = 1;
    if (n < pending_breaks) n = pending_breaks;
    if (n > 0) WriteBreaks('\f', std::min(n, kMaxNewlines));
  }
}

inline void Printer::WriteComment(const CommentRef& c, SrcPos pos) {
  const std::string_view text = c.text;
  const bool line_comment = text.size() > 1 && text[1] == '/';
  constexpr std::string_view kLineDirective = "//line ";
  const bool directive = text.size() >= kLineDirective.size() && text[2] == 'l' &&
                         std::memcmp(text.data(), kLineDirective.data(), kLineDirective.size()) == 0 &&
                         (!pos.IsValid() || pos.column == 1);
  if (directive || (!line_comment && text.find('\n') != std::string_view::npos)) {
    WriteCommentSlow(text, pos, directive);
    return;
  }
  // One line: nothing to re-indent.
  if (line_comment && out_ && MaybeBuildLine(text)) NoteBuildLine(text);
  if (!text.empty()) WriteStringInline(pos, TrimRight(text), true);
}

void Printer::NoteBuildLine(std::string_view text) {
  if (IsGoBuild(text)) {
    go_build_.push_back(used_);
  } else if (IsPlusBuild(text)) {
    plus_build_.push_back(used_);
  }
}

void Printer::WriteCommentSlow(std::string_view text, SrcPos pos, bool directive) {
  const int saved_indent = indent_;
  // Indentation would make a line directive invalid.
  if (directive) indent_ = 0;
  const bool line_comment = text.size() > 1 && text[1] == '/';
  if (line_comment || text.find('\n') == std::string_view::npos) {
    // One line: nothing to re-indent.
    if (line_comment && out_ && MaybeBuildLine(text)) NoteBuildLine(text);
    if (!text.empty()) WriteString(pos, TrimRight(text), true);
    indent_ = saved_indent;
    return;
  }
  // A /*-comment is written line by line, so that the lines get the
  // current indentation.
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  if (pos.IsValid() && pos.column == 1 && indent_ > 0) {
    // The comment starts in column 1 but will be indented: indent its other
    // lines as if it had been, so that the result is idempotent.
    for (size_t i = 1; i < lines.size(); ++i) lines[i].insert(0, "   ");
  }
  StripCommonPrefix(&lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      WriteByte('\f', 1);
      pos = CurPos();
    }
    if (!lines[i].empty()) WriteString(pos, TrimRight(lines[i]), true);
  }
  indent_ = saved_indent;
}

void Printer::WriteCommentSuffix(bool needs_linebreak, bool* wrote_newline, bool* dropped_ff) {
  for (int i = 0; i < nws_; ++i) {
    switch (wsbuf_[i]) {
      case kBlank:
      case kVtab:
        wsbuf_[i] = kIgnore;
        break;
      case kIndent:
      case kUnindent:
        break;
      case kNewline:
      case kFormfeed:
        if (needs_linebreak) {
          needs_linebreak = false;
          *wrote_newline = true;
        } else {
          if (wsbuf_[i] == kFormfeed) *dropped_ff = true;
          wsbuf_[i] = kIgnore;
        }
        break;
      default:
        break;
    }
  }
  WriteWhitespace(nws_);
  if (needs_linebreak) {
    WriteBreaks('\n', 1);
    *wrote_newline = true;
  }
}

void Printer::SetComment(const ast::CommentGroup* g) {
  if (!g || !use_node_comments_ || g->list.empty()) return;
  if (comments_ && cindex_ < ncomments_) {
    // Pending comments (should not happen): flush up to g.
    bool a = false, b = false;
    Flush(PosFor(g->list[0]->slash), Tok::ILLEGAL, &a, &b);
  }
  node_comment_ = g;
  comments_ = &node_comment_;
  ncomments_ = 1;
  cindex_ = 0;
  if (comment_offset_ == kInfinity) NextComment();
}

int Printer::DistanceFrom(Pos start, int start_col) const {
  if (start != 0 && pos_line_ > 0 && PosFor(start).line == pos_line_) return out_column_ - start_col;
  return kInfinity;
}

// ---- entry points ----------------------------------------------------------

void Printer::Finish() {
  FinishText();
  if (out_) {
    out_->resize(used_);
    cap_ = used_;
  }
}

size_t Printer::FinishText() {
  implied_semi_ = false;
  SrcPos end;
  end.offset = kInfinity;
  end.line = kInfinity;
  bool a = false, b = false;
  Flush(end, Tok::END_OF_FILE, &a, &b);
  return used_;
}

bool Printer::FixGoBuildLines(std::string_view text, std::string* fixed) const {
  return HasBuildLines() && FixBuildLines(text, go_build_, plus_build_, fixed);
}

namespace {

const token::File* FileOfNode(const token::FileSet& fset, const ast::Node* n) {
  Pos p = ast::Start(n);
  if (p == 0) return nullptr;
  return fset.FileOf(p);
}

}  // namespace

void PrintFile(const token::FileSet& fset, const ast::File* file, std::string* out,
               const Options& options) {
  Shared shared;
  LineTable own;
  if (options.lines) {
    shared.lines = options.lines;
  } else {
    const token::File* tf = file->package ? fset.FileOf(file->package) : nullptr;
    if (!tf && file->file_start) tf = fset.FileOf(file->file_start);
    own = LineTable(tf);
    shared.lines = &own;
  }
  // The printer writes into room kept from one file to the next, so that
  // it is neither allocated nor zero-filled again (a nested call, should
  // there be one, takes room of its own).
  thread_local std::string kept;
  thread_local bool busy = false;
  std::string own_room;
  std::string& raw = busy ? own_room : kept;
  struct Busy {
    bool* b;
    bool was;
    ~Busy() { *b = was; }
  } guard{&busy, busy};
  busy = true;
  // The printed text is about as long as the source.
  size_t hint = static_cast<size_t>(std::max(0, file->file_end - file->file_start));
  const size_t want = hint + hint / 4 + 64;
  // Room a very large file needed goes back after it.
  constexpr size_t kKeep = size_t{4} << 20;
  if (raw.capacity() < want) {
    // Reserved room costs nothing until it is used, which is what makes
    // it room: a quarter of what is kept is reserved at once, so that it
    // is rarely allocated again; past that a file gets just what it needs.
    std::string().swap(raw);
    raw.reserve(std::max(want, kKeep / 4));
  }
  // Only room a file may use is filled (with zeros) and so made room, once
  // in the life of what is reserved.
  if (raw.size() < want) raw.resize(want);
  Printer p(&shared, &raw, options.indent, 0, 0);
  p.SetComments(file->comments.begin(), file->comments.size());
  p.File(file);
  const size_t n = p.FinishText();
  // Build lines that need fixing (they mostly do not) are fixed in a copy
  // of the text: cutting the room to the text would have the next file fill
  // it again.
  std::string fixed;
  const std::string_view printed(raw.data(), n);
  std::string text = Render(p.FixGoBuildLines(printed, &fixed) ? std::string_view(fixed) : printed, options);
  if (raw.capacity() > kKeep) std::string().swap(raw);
  if (out->empty()) {
    out->swap(text);
  } else {
    out->append(text);
  }
}

std::string PrintFile(const token::FileSet& fset, const ast::File* file, const Options& options) {
  std::string out;
  PrintFile(fset, file, &out, options);
  return out;
}

void PrintNode(const token::FileSet& fset, const ast::Node* node, std::string* out,
               const Options& options) {
  Shared shared;
  LineTable own;
  if (options.lines) {
    shared.lines = options.lines;
  } else {
    own = LineTable(FileOfNode(fset, node));
    shared.lines = &own;
  }
  std::string raw;
  Printer p(&shared, &raw, options.indent, 0);
  p.SetComments(nullptr, 0);
  p.Node(node);
  p.Finish();
  out->append(Render(raw));
}

namespace {

template <class T>
void PrintList(const token::FileSet& fset, const std::vector<T*>& list,
               const std::vector<ast::CommentGroup*>& comments, std::string* out,
               const Options& options, bool stmts) {
  if (list.empty()) return;
  Shared shared;
  LineTable own;
  if (options.lines) {
    shared.lines = options.lines;
  } else {
    own = LineTable(FileOfNode(fset, list.front()));
    shared.lines = &own;
  }
  Pos beg = ast::Start(list.front());
  Pos end = ast::End(list.back());
  size_t i = 0;
  while (i < comments.size() && ast::End(comments[i]) < beg) ++i;
  size_t j = i;
  while (j < comments.size() && ast::Start(comments[j]) < end) ++j;
  std::string raw;
  // Statements print as they would inside a function body (one level in,
  // which the base indentation takes back), so that labels can move out
  // and comments are placed as in a body.
  Printer p(&shared, &raw, options.indent - (stmts ? 1 : 0), 0);
  p.SetComments(comments.data() + i, j - i);
  if (stmts) {
    p.set_indent(1);
    p.StmtList(reinterpret_cast<const ast::Stmt* const*>(list.data()), list.size(), 0, false);
  } else {
    p.DeclList(reinterpret_cast<const ast::Decl* const*>(list.data()), list.size());
  }
  p.Finish();
  out->append(Render(raw));
}

}  // namespace

void PrintDecls(const token::FileSet& fset, const std::vector<ast::Decl*>& decls,
                const std::vector<ast::CommentGroup*>& comments, std::string* out,
                const Options& options) {
  PrintList(fset, decls, comments, out, options, false);
}

void PrintStmts(const token::FileSet& fset, const std::vector<ast::Stmt*>& stmts,
                const std::vector<ast::CommentGroup*>& comments, std::string* out,
                const Options& options) {
  PrintList(fset, stmts, comments, out, options, true);
}

}  // namespace gofront::printer
