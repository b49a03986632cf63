// Internals of the printer shared by its source files: the Printer state
// machine (pending whitespace, position tracking, comment interleaving) and
// the node printers built on it.
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gofront/ast/ast.h"
#include "gofront/printer/printer.h"
#include "gofront/token/token.h"

namespace gofront::printer {

using ast::Pos;
using token::Tok;

constexpr int kInfinity = 1 << 30;
constexpr int kMaxNewlines = 2;

// A position in source space. line 0 means invalid; has_file tells whether
// the position came from the file (an estimate made by advancing over
// printed text keeps it).
struct SrcPos {
  int offset = 0;
  int line = 0;
  int column = 0;
  int has_file = 0;  // an int, so that copies are aligned moves
  bool IsValid() const { return line > 0; }
  bool operator==(const SrcPos& o) const {
    return offset == o.offset && line == o.line && column == o.column && has_file == o.has_file;
  }
};

// Copies n bytes. Tokens are short: up to 16 bytes take two overlapping
// loads and stores instead of a loop or a call.
[[gnu::always_inline]] inline void CopyBytes(char* d, const char* s, size_t n) {
  if (n >= 8) {
    if (n > 16) {
      std::memcpy(d, s, n);
      return;
    }
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n > 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

// The bytes of the word x (in memory order, from the low end) that are
// below 13 (tab, newline, vertical tab, form feed and the other control
// bytes) or 0xff (the escape), as their high bits: a byte is one of those
// when one more than it, modulo 256, is below 14. Carries and borrows can
// flag bytes above the first one wrongly, never below: the lowest flag is
// exact, and the mask is zero when no byte is one of those.
inline uint64_t SpecialMask(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t y = x + kOnes;
  return (y - kOnes * 14) & ~y & kHigh;
}

// Whether any of the 8 bytes of x is one of those.
inline bool MaybeSpecialWord(uint64_t x) { return SpecialMask(x) != 0; }

inline bool MaybeSpecial8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return MaybeSpecialWord(x);
}

#if defined(__SSE2__)
// Whether one of the 16 bytes of x may be special: a byte plus 1 is at most
// 13 for the bytes below 13 and for 0xff.
inline bool MaybeSpecial16(__m128i x) {
  const __m128i y = _mm_add_epi8(x, _mm_set1_epi8(1));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(y, _mm_set1_epi8(13)), y)) != 0;
}
#endif

// Whether any of the n bytes at p is one of those: a word at a time, the
// last word overlapping the one before; 4 to 7 bytes make one word of two
// halves that overlap.
[[gnu::always_inline]] inline bool MaybeSpecial(const char* p, size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    // 16 bytes at a time.
    auto any = [](const char* q) { return MaybeSpecial16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))); };
    for (size_t i = 0; i + 16 < n; i += 16)
      if (any(p + i)) return true;
    return any(p + n - 16);
  }
#endif
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (MaybeSpecial8(p + i)) return true;
    return MaybeSpecial8(p + n - 8);
  }
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return MaybeSpecialWord(a | static_cast<uint64_t>(b) << 32);
  }
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 13 || c == 0xFF) return true;
  }
  return false;
}

// MaybeSpecial(p, n) for n >= 16, copying the bytes to d (which has room
// for them) on the way: false means that they are all plain and copied.
inline bool CopyUnlessSpecial(char* d, const char* p, size_t n) {
#if defined(__SSE2__)
  auto copy_any = [&](size_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), x);
    return MaybeSpecial16(x);
  };
  for (size_t i = 0; i + 16 < n; i += 16)
    if (copy_any(i)) return true;
  return copy_any(n - 16);
#else
  if (MaybeSpecial(p, n)) return true;
  std::memcpy(d, p, n);
  return false;
#endif
}

// Whether s holds a line break (a newline or a form feed): text with one
// does not fit on one measured line. Other control bytes (tabs in raw
// strings, say) count as one byte each, as gofmt counts them. Like
// MaybeSpecial, it reads a block at a time, the last block overlapping the
// one before, and never outside s.
inline bool HasLineBreak(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
#if defined(__SSE2__)
  if (n >= 16) {
    auto any = [](const char* q) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\f')));
      return _mm_movemask_epi8(hit) != 0;
    };
    for (size_t i = 0; i + 16 < n; i += 16)
      if (any(p + i)) return true;
    return any(p + n - 16);
  }
#endif
  // A word has a line break when the word xor'ed with one of them has a
  // zero byte; the test for a zero byte is exact in telling whether there
  // is one.
  auto word = [](uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t a = x ^ (kOnes * '\n'), b = x ^ (kOnes * '\f');
    return (((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHigh;
  };
  if (n >= 8) {
    uint64_t a, b;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&a, p + i, 8);
      if (word(a)) return true;
    }
    std::memcpy(&b, p + n - 8, 8);
    return word(b) != 0;
  }
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return word(a | static_cast<uint64_t>(b) << 32) != 0;
  }
  for (size_t i = 0; i < n; ++i)
    if (p[i] == '\n' || p[i] == '\f') return true;
  return false;
}

// Whether a token that starts with next, right after prev, would run
// together with it: the printer puts a blank between the two.
inline bool MayCombine(Tok prev, char next) {
  switch (prev) {
    case Tok::INT:
      return next == '.';
    case Tok::ADD:
      return next == '+';
    case Tok::SUB:
      return next == '-';
    case Tok::QUO:
      return next == '*';
    case Tok::LSS:
      return next == '-' || next == '<';
    case Tok::AND:
      return next == '&' || next == '^';
    default:
      return false;
  }
}

// Whether the colons of a slice expression at the top get blanks around
// them: when more than one of its n indices is given and one of them is a
// binary expression.
inline bool SliceIndicesNeedBlanks(const ast::Expr* const* idx, int n) {
  int count = 0;
  bool binary = false;
  for (int i = 0; i < n; ++i) {
    if (idx[i]) {
      ++count;
      binary = binary || idx[i]->kind == ast::Kind::BinaryExpr;
    }
  }
  return count > 1 && binary;
}

inline int Prec(Tok t) { return token::Precedence(t); }

inline const ast::Expr* StripParensAlways(const ast::Expr* x) {
  while (auto p = ast::As<ast::ParenExpr>(x)) x = p->x;
  return x;
}

// The number of fields of f, counting each name of a field with several.
inline int NumFields(const ast::FieldList* f) {
  if (!f) return 0;
  int n = 0;
  for (const ast::Field* g : f->list) n += g->names.empty() ? 1 : static_cast<int>(g->names.size());
  return n;
}

// The simple statements that print on one line when their tokens lie on
// one, for the one-line sizer and writer (expression statements aside).
inline bool IsSimpleStmt(ast::Kind k) {
  switch (k) {
    case ast::Kind::SendStmt:
    case ast::Kind::IncDecStmt:
    case ast::Kind::AssignStmt:
    case ast::Kind::GoStmt:
    case ast::Kind::DeferStmt:
    case ast::Kind::ReturnStmt:
    case ast::Kind::BranchStmt:
      return true;
    default:
      return false;
  }
}

// What stays on one line: a struct or interface type with one field of at
// most kOneLineFieldSize bytes, and a function body of at most
// kOneLineBodyStmts statements whose header and body together take at most
// kOneLineBodySize bytes.
constexpr int kOneLineFieldSize = 30;
constexpr int kOneLineBodySize = 100;
constexpr size_t kOneLineBodyStmts = 5;

// Token spellings, and whether a line break after the token would end
// the statement. Each spelling lies at the start of kSpellingRoom bytes of
// its own, so that writers copy all of them, whatever the spelling's
// length, without a branch on it.
constexpr size_t kSpellingRoom = 16;
struct Spelling {
  std::string_view text;
  bool implies_semi;
};
struct Spellings {
  static constexpr int kTokens = static_cast<int>(Tok::keyword_end) + 1;
  Spelling of[kTokens];
  char room[kTokens][kSpellingRoom];
  // MayCombine(prev, of[next].text[0]), one bit per pair.
  uint64_t combine[kTokens][(kTokens + 63) / 64];
  Spellings();
  bool Combine(Tok prev, Tok next) const {
    const unsigned n = static_cast<unsigned>(next);
    return (combine[static_cast<int>(prev)][n / 64] >> (n % 64)) & 1;
  }
};
extern const Spellings kSpellings;

// Pending whitespace; the values are the bytes written for them.
enum WS : char {
  kIgnore = 0,
  kBlank = ' ',
  kVtab = '\v',
  kNewline = '\n',
  kFormfeed = '\f',
  kIndent = '>',
  kUnindent = '<',
};

// Printer modes toggled around constructs (composite literal braces).
enum Mode : unsigned {
  kNoExtraBlank = 1,
  kNoExtraLinebreak = 2,
};

// NodeMap memoises a value per node address: open addressing with linear
// probing, at most half full, never shrinks.
template <class Node, class Value>
class NodeMap {
 public:
  bool Find(const Node* n, Value* v) const {
    if (slots_.empty()) return false;
    size_t mask = slots_.size() - 1;
    for (size_t i = Hash(n) & mask;; i = (i + 1) & mask) {
      if (slots_[i].node == n) {
        *v = slots_[i].value;
        return true;
      }
      if (!slots_[i].node) return false;
    }
  }
  void Put(const Node* n, Value v) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 64 : slots_.size() * 2);
    size_t mask = slots_.size() - 1;
    for (size_t i = Hash(n) & mask;; i = (i + 1) & mask) {
      if (slots_[i].node == n) {
        slots_[i].value = v;
        return;
      }
      if (!slots_[i].node) {
        slots_[i] = {n, v};
        ++used_;
        return;
      }
    }
  }

 private:
  struct Slot {
    const Node* node;
    Value value;
  };
  static size_t Hash(const void* p) {
    auto v = reinterpret_cast<uintptr_t>(p);
    v ^= v >> 17;
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(v ^ (v >> 29));
  }
  // Out of line: Put is inlined into recursive walks, whose frames would
  // grow by the vector code on every level of a long operand chain.
  [[gnu::noinline]] void Rehash(size_t cap) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(cap, Slot{nullptr, Value{}});
    used_ = 0;
    for (const Slot& s : old)
      if (s.node) Put(s.node, s.value);
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// Measured single-line sizes of nodes; a value above the limit means "does
// not fit". Only nodes that the one-line sizer cannot take are measured,
// which few files have: the map starts empty.
using SizeCache = NodeMap<ast::Node, int>;

// Facts about a binary expression tree that decide operator spacing;
// memoised because the printer asks for every operand chain again.
struct BinaryFacts {
  bool has4 = false;
  bool has5 = false;
  int max_problem = 0;
};

using BinaryCache = NodeMap<ast::BinaryExpr, BinaryFacts>;

// For tests: when on, every size that NodeSize works out without a
// measuring printer is measured as well, and each disagreement counted.
struct QuickSizeCheck {
  std::atomic<bool> on{false};
  std::atomic<long> quick{0};
  std::atomic<long> mismatches{0};
};
extern QuickSizeCheck quick_size_check;

// Shared between a printer and the measuring printers it starts.
struct Shared {
  const LineTable* lines = nullptr;
  SizeCache sizes;
  BinaryCache binary;
};

// Where the one-line writer stopped: the end of its text in the buffer,
// the source position after its last token, and the printer state its
// tokens leave (the last token, the last two of Token's, whether a line
// break would end a statement).
struct OneLineResult {
  size_t at = 0;
  Pos cur = 0;
  Tok last = Tok::ILLEGAL;
  Tok last_real = Tok::ILLEGAL;
  Tok prev_real = Tok::ILLEGAL;
  bool implied_semi = false;
};
// Stand-ins, in text written ahead, for the tokens before it.
constexpr Tok kLastRealBefore = Tok::END_OF_FILE;
constexpr Tok kPrevRealBefore = Tok::COMMENT;

// One comment to write: the rewritten doc comments are not tree nodes.
struct CommentRef {
  Pos slash;
  std::string_view text;
};

class Printer {
 public:
  // A printer that appends tabwriter input to *out; out null makes a
  // measuring printer that only counts the bytes of a single line and
  // stops once they exceed limit. With used given, the text starts there
  // instead, and the bytes of *out after it are room to write over.
  static constexpr size_t kAppend = SIZE_MAX;
  Printer(Shared* shared, std::string* out, int base_indent, int limit, size_t used = kAppend);

  // Entry points.
  void File(const ast::File* f);
  void Node(const ast::Node* n);
  void DeclList(const ast::Decl* const* decls, size_t n);
  void StmtList(const ast::Stmt* const* stmts, size_t n, int nindent, bool next_is_rbrace);
  void SetComments(const ast::CommentGroup* const* groups, size_t n);
  // Finish ends the text and cuts *out to it; FinishText ends it and
  // returns its length, leaving the room after it.
  void Finish();
  size_t FinishText();
  bool HasBuildLines() const { return !go_build_.empty() || !plus_build_.empty(); }
  // Brings the //go:build and // +build lines of text, this printer's
  // text, in line with each other: false when they are, else *fixed holds
  // the text with the lines fixed.
  bool FixGoBuildLines(std::string_view text, std::string* fixed) const;

  // Result of a measuring printer: the size or a value above the limit.
  int MeasuredSize() const;

  bool StartsWithLabel(const ast::Stmt* s) const;
  void set_indent(int i) { indent_ = i; }

 private:
  // ---- output ---------------------------------------------------------
  // The indentation at the start of a line; up to 8 tabs inline.
  void WriteIndent() {
    const int n = base_indent_ + indent_;
    if (n > 0 && n <= 8 && out_ && cap_ - used_ >= 8) {
      constexpr uint64_t kTabs = 0x0909090909090909ull;
      std::memcpy(out_->data() + used_, &kTabs, 8);  // a word of tabs, of which n count
      used_ += static_cast<size_t>(n);
      written_ += n;
      if (!frozen_) pos_offset_ += n;
      pos_column_ += n;
      out_column_ += n;
      return;
    }
    WriteIndentSlow();
  }
  void WriteIndentSlow();
  // The indentation of a line that stays empty: it moves the positions as
  // if written, but is not, as blanks at the end of a line are dropped.
  void SkipIndent() {
    const int n = base_indent_ + indent_;
    if (n > 0) written_ += n;
    if (!frozen_) pos_offset_ += n;
    pos_column_ += n;
    out_column_ += n;
  }
  void WriteByte(char ch, int n);
  void WriteString(const SrcPos& pos, std::string_view s, bool is_lit);
  // WriteString's body, inlined where comments are written.
  [[gnu::always_inline]] void WriteStringInline(const SrcPos& pos, std::string_view s, bool is_lit);
  // WriteString for identifiers and tokens: no line breaks, no escapes.
  void WriteToken(const SrcPos& pos, std::string_view s) {
    if (out_column_ == 1) WriteIndent();
    if (pos.line > 0) SetCur(pos);
    size_t n = s.size();
    if (out_) {
      CopyBytes(Room(n), s.data(), n);
      used_ += n;
    } else {
      MeasureText(s);
    }
    written_ += static_cast<int>(n);
    if (!frozen_) pos_offset_ += static_cast<int>(n);
    pos_column_ += static_cast<int>(n);
    out_column_ += static_cast<int>(n);
    last_line_ = pos_line_;
    last_has_file_ = pos_has_file_;
  }
  // WriteByte(' ', 1), inline.
  void WriteBlank() {
    if (out_column_ == 1) WriteIndent();
    if (out_) {
      *Room(1) = ' ';
      ++used_;
    } else {
      ++pending_spaces_;
    }
    ++written_;
    if (!frozen_) ++pos_offset_;
    ++pos_column_;
    ++out_column_;
  }
  // WriteByte(ch, n) for a line break ch (a newline or a formfeed) and n
  // of 1 or 2, inline.
  void WriteBreaks(char ch, int n) {
    if (end_alignment_) {
      ch = '\f';
      end_alignment_ = false;
    }
    if (out_column_ == 1) {
      if (out_) {
        SkipIndent();
      } else {
        WriteIndent();
      }
    }
    if (out_) {
      char* d = Room(2);
      d[0] = ch;
      d[n - 1] = ch;
      used_ += static_cast<size_t>(n);
    } else {
      overflow_ = true;
    }
    written_ += n;
    if (!frozen_) {
      pos_offset_ += n;
      pos_line_ += n;
    }
    out_line_ += n;
    pos_column_ = 1;
    out_column_ = 1;
  }
  void WriteWhitespace(int n);
  void MeasureText(std::string_view s);

  // ---- printing items -------------------------------------------------
  void Ws(WS w) {
    if (w == kIgnore) return;
    if (nws_ == static_cast<int>(sizeof(wsbuf_) / sizeof(wsbuf_[0]))) WriteWhitespace(nws_);
    wsbuf_[nws_++] = w;
    if (w == kNewline || w == kFormfeed) implied_semi_ = false;
    last_tok_ = Tok::ILLEGAL;
  }
  void Ws2(WS a, WS b) {
    Ws(a);
    Ws(b);
  }
  void ToggleMode(unsigned m) {
    mode_ ^= m;
  }
  void SetPos(Pos p) {
    if (p != 0) SetCur(PosFor(p));
  }
  void Token(Tok t);
  // Token for a token that starts a line (a block's closing brace, a case
  // label): the short path would not take it, so it is not tried.
  void LineToken(Tok t);
  // The same at position p (SetPos(p) first), in one call.
  void TokenAt(Pos p, Tok t);
  void LineTokenAt(Pos p, Tok t);
  template <bool kShortPath>
  [[gnu::always_inline]] void SpelledToken(Tok t);
  // A name, at its position.
  void Ident(const ast::Ident* id);
  // The common case of a token or name of n bytes: a normal printer,
  // mid-line at a source position, no comment due, no line to record and
  // room for a blank and the text. The pending whitespace must also be
  // none or a blank (QuickBlank).
  bool QuickReady(size_t n) const {
    return out_column_ != 1 && pos_line_ > 0 && pos_offset_ <= quick_stop_ && cap_ - used_ > n;
  }
  bool QuickBlank() const { return (nws_ == 0) | ((nws_ == 1) & (wsbuf_[0] == kBlank)); }
  // Tokens and names also take the short path after a single vertical tab
  // (the cells of aligned fields and specs), unless alignment is ending
  // (which would turn it into a blank).
  bool QuickSep() const {
    return (nws_ == 0) | ((nws_ == 1) & ((wsbuf_[0] == kBlank) | ((wsbuf_[0] == kVtab) & !end_alignment_)));
  }
  // The byte written before the text, when there is one: the pending blank
  // or tab.
  char QuickSepByte() const { return static_cast<char>(wsbuf_[0]); }
  // What Item does in that case: the separator sep (which does not move the
  // source position) and the text; for a spelling (kSpelling), a copy of
  // its whole room.
  template <bool kSpelling = false>
  void QuickWrite(std::string_view text, bool blank, bool implied_semi, char sep = ' ') {
    char* d = out_->data() + used_;
    *d = sep;  // overwritten by the text when there is no separator
    d += blank;
    if constexpr (kSpelling) {
      std::memcpy(d, text.data(), kSpellingRoom);
    } else {
      CopyBytes(d, text.data(), text.size());
    }
    int n = static_cast<int>(text.size());
    used_ += static_cast<size_t>(n) + blank;
    written_ += n + blank;
    pos_offset_ += n;
    pos_column_ += n;
    out_column_ += n + blank;
    nws_ = 0;
    last_line_ = pos_line_;
    last_has_file_ = pos_has_file_;
    implied_semi_ = implied_semi;
    after_frozen_ = false;
  }
  [[gnu::noinline]] void SlowItem(std::string_view data, bool is_lit, bool implied_semi);
  // SlowItem for a spelling (which lies at the start of its room).
  [[gnu::noinline]] void SlowSpelling(std::string_view text, bool implied_semi);
  [[gnu::noinline]] void SlowItemGeneral(std::string_view data, bool is_lit, bool implied_semi);
  // For a spelling (kSpelling), the copy takes its whole room.
  template <bool kSpelling = false>
  bool LineStart(std::string_view data, bool implied_semi);
  [[gnu::noinline]] void LineStartSlow(std::string_view data, bool implied_semi, int i);
  [[gnu::always_inline]] void EndLineStart(bool implied_semi);
  // Whether the pending whitespace is one to four items, a few indentation
  // changes and then line breaks only: *first is then the index of the
  // first line break and *indent the indentation after the changes, which
  // are not yet made.
  [[gnu::always_inline]] bool PendingLineBreaks(int* first, int* indent) const {
    const int nws = nws_;
    if (static_cast<unsigned>(nws - 1) > 3) return false;
    int i = 0;
    int in = indent_;
    // A single line break, the most common case, without the loops.
    if (nws != 1 || (wsbuf_[0] != kNewline && wsbuf_[0] != kFormfeed)) {
      while (i < nws && (wsbuf_[i] == kIndent || wsbuf_[i] == kUnindent)) ++i;
      if (i == nws) return false;
      for (int j = i; j < nws; ++j)
        if (wsbuf_[j] != kNewline && wsbuf_[j] != kFormfeed) return false;
      // Indents and unindents mix from one line to the next: no branch on
      // which.
      for (int j = 0; j < i; ++j) in = std::max(in + (wsbuf_[j] == kIndent ? 1 : -1), 0);
    }
    *first = i;
    *indent = in;
    return true;
  }
  // Writes the pending line breaks from wsbuf_[first] on at d, and the
  // tabs of the line after them, and returns where they end. Lines that
  // stay empty get no tabs. The tabs are written as a word of 8 (tabs is at
  // most 8), so the room must hold 8 bytes after the line breaks.
  [[gnu::always_inline]] char* WriteLineBreaks(char* d, int first, int tabs) {
    constexpr uint64_t kTabs = 0x0909090909090909ull;
    char ch = wsbuf_[first];
    if (end_alignment_) {
      ch = '\f';
      end_alignment_ = false;
    }
    *d++ = ch;
    for (int j = first + 1; j < nws_; ++j) *d++ = wsbuf_[j];
    std::memcpy(d, &kTabs, 8);
    return d + tabs;
  }
  void Lit(Tok kind, std::string_view value);
  void Text(std::string_view s);  // error placeholders for bad trees
  [[gnu::always_inline]] void Item(std::string_view data, bool is_lit, bool implied_semi);
  void ItemAfterComments(const SrcPos& next, std::string_view data, bool is_lit, bool implied_semi);
  [[gnu::always_inline]] void EndItem(const SrcPos& next, std::string_view data, bool is_lit, bool implied_semi,
               bool wrote_newline, bool dropped_ff);

  // ---- positions ------------------------------------------------------
  [[gnu::always_inline]] SrcPos PosFor(Pos p) const {
    const LineTable* lt = lines_;
    int line, column;
    if (!lt->LineColumn(p, &line, &column)) return SrcPos{};
    return SrcPos{lt->Offset(p), line, column, 1};
  }
  int LineFor(Pos p) {
    if (p != cached_pos_) {
      cached_pos_ = p;
      cached_line_ = lines_->Line(p);
    }
    return cached_line_;
  }
  // LineFor(a) == LineFor(b), with a single look-up when both lie in the
  // file: b's line is not searched, and the line table stays at a's.
  bool SameLine(Pos a, Pos b) {
    const LineTable* lt = lines_;
    if (!lt->Contains(a) || !lt->Contains(b)) return LineFor(a) == LineFor(b);
    lt->Line(a);
    return lt->OnLastLine(b);
  }
  // LineFor(b) > LineFor(a), the same way.
  bool LaterLine(Pos a, Pos b) {
    const LineTable* lt = lines_;
    if (!lt->Contains(a) || !lt->Contains(b)) return LineFor(b) > LineFor(a);
    lt->Line(a);
    return b > a && !lt->OnLastLine(b);
  }
  int LinesFrom(int line) const { return out_line_ - line; }
  void RecordLine(int* line) {
    line_ptr_ = line;
    quick_stop_ = kNoQuick;
  }
  // Forgets a recorded line that no token claimed before its variable
  // goes out of scope.
  struct LineSlot {
    Printer* p;
    int* line;
    LineSlot(Printer* printer, int* l) : p(printer), line(l) {}
    ~LineSlot() {
      if (p->line_ptr_ == line) {
        p->line_ptr_ = nullptr;
        p->UpdateQuickStop();
      }
    }
  };
  int Linebreak(int line, int min, WS ws, bool new_section);
  // Linebreak(line, 1, kIgnore, new_section), inline: one line break, or
  // two before a later line, without a branch on which while the buffer has
  // room for both.
  void LinebreakBefore(int line, bool new_section) {
    constexpr int kRoom = static_cast<int>(sizeof(wsbuf_) / sizeof(wsbuf_[0]));
    if (nws_ > kRoom - 2) [[unlikely]] {
      Linebreak(line, 1, kIgnore, new_section);
      return;
    }
    wsbuf_[nws_] = new_section ? kFormfeed : kNewline;
    wsbuf_[nws_ + 1] = kNewline;
    nws_ += line - pos_line_ >= kMaxNewlines ? kMaxNewlines : 1;
    implied_semi_ = false;
    last_tok_ = Tok::ILLEGAL;
  }

  // ---- comments -------------------------------------------------------
  void NextComment();
  bool CommentBefore(const SrcPos& next) const { return CommentBefore(next.offset); }
  bool CommentBefore(int next_offset) const {
    return comment_offset_ < next_offset && (!implied_semi_ || !comment_newline_);
  }
  // CommentBefore(PosFor(p)), which needs only p's offset.
  bool CommentBeforePos(Pos p) const { return CommentBefore(lines_->OffsetOrZero(p)); }
  int CommentSizeBefore(int next_offset);
  bool CommentsHaveNewline(const ast::CommentGroup* g);
  void Flush(const SrcPos& next, Tok tok, bool* wrote_newline, bool* dropped_ff);
  void IntersperseComments(const SrcPos& next, Tok tok, bool* wrote_newline, bool* dropped_ff);
  void WriteCommentPrefix(const SrcPos& pos, const SrcPos& next, const CommentRef* prev, Tok tok);
  // pos is PosFor(c.slash).
  [[gnu::always_inline]] void WriteComment(const CommentRef& c, SrcPos pos);
  // Line directives and /*-comments with line breaks.
  [[gnu::noinline]] void WriteCommentSlow(std::string_view text, SrcPos pos, bool directive);
  [[gnu::noinline]] void NoteBuildLine(std::string_view text);
  void WriteCommentSuffix(bool needs_linebreak, bool* wrote_newline, bool* dropped_ff);
  void SetComment(const ast::CommentGroup* g);

  // ---- sizes ----------------------------------------------------------
  // start, when not 0, is ast::Start(n), known to the caller.
  int NodeSize(const ast::Node* n, int max_size, Pos start = 0);
  // For tests: measures n as well when quick_size_check is on.
  void CheckQuickSize(const ast::Node* n, int size, int max_size);
  int BodySize(const ast::BlockStmt* b, int max_size);
  int DistanceFrom(Pos start, int start_col) const;
  bool IsOneLineFieldList(const ast::FieldList* fl);

  // ---- nodes ----------------------------------------------------------
  enum ListMode : unsigned { kCommaTerm = 1, kNoIndent = 2 };
  enum ParamMode { kFuncParam, kFuncTParam, kTypeTParam };
  template <class E>
  void ExprList(Pos prev0, E* const* list, size_t n, int depth, unsigned mode, Pos next0,
                bool incomplete);
  void IdentList(const ast::List<ast::Ident*>& list, bool indent);
  void Parameters(const ast::FieldList* fields, ParamMode mode);
  void Signature(const ast::FuncType* sig);
  void FieldList(const ast::FieldList* fields, bool is_struct, bool incomplete);
  void BinaryExpr(const ast::BinaryExpr* x, int prec1, int cutoff, int depth);
  BinaryFacts WalkBinary(const ast::BinaryExpr* e);
  int Cutoff(const ast::BinaryExpr* e, int depth);
  bool SelectorExpr(const ast::SelectorExpr* x, int depth, bool is_method);
  bool PossibleSelectorExpr(const ast::Expr* x, int prec1, int depth);
  // Names, the most common expressions, print without a call of their own.
  void Expr1(const ast::Expr* x, int prec1, int depth) {
    if (x->kind == ast::Kind::Ident && !overflow_) {
      Ident(static_cast<const ast::Ident*>(x));
      return;
    }
    ExprSlow(x, prec1, depth);
  }
  void ExprSlow(const ast::Expr* x, int prec1, int depth);
  // ExprSlow past the one-line writer, apart so that the writer's case
  // does not set up its frame.
  [[gnu::noinline]] void ExprGeneral(const ast::Expr* x, int prec1, int depth);
  // Writes expression x (at prec1 and depth) or simple statement x
  // straight from the tree when all its tokens lie on one source line, with
  // no comment among them: every token would take the short path then.
  // False (with nothing written) when x does not qualify.
  bool TryOneLine(const ast::Node* x, int prec1, int depth);
  // Whether the writer may be tried: in a normal printer, outside frozen
  // declarations, until a file's budget for failed attempts is spent.
  bool OneLineOn() const { return out_ && !frozen_ && !oneline_off_; }
  // The same for the parameters and results of sig, without "func".
  bool TryOneLineSignature(const ast::FuncType* sig);
  bool OneLine(const ast::Node* x, Pos start, int prec1, int depth, bool signature);
  [[gnu::always_inline]] bool OneLineStart(Pos start, int line, Pos lo);
  [[gnu::always_inline]] bool OneLineBreak(Pos start, int line, Pos lo);
  [[gnu::always_inline]] void OneLineCommit(const OneLineResult& r, int line, Pos lo);
  // The binary facts that the one-line sizer and writer space operators by.
  auto BinaryWalk() {
    return [this](const ast::BinaryExpr* b) { return WalkBinary(b); };
  }
  void NoteWasted(long steps);
  // Writes list element x (printed at depth 1, from start) ahead into
  // prewrite_ and returns its size, which is what NodeSize would find; -1
  // when the writer cannot. TryOneLine then copies the text for x. Only
  // when OneLineOn().
  int Prewrite(const ast::Expr* x, Pos start);
  void Expr0(const ast::Expr* x, int depth) { Expr1(x, token::kLowestPrec, depth); }
  void Expr(const ast::Expr* x) { Expr1(x, token::kLowestPrec, 1); }
  // Simple statements on one line print as their expressions do (the
  // writer takes every statement kind, as TryOneLine would; it moves to the
  // statement's start itself). That case is inlined into the statement
  // lists, without StmtAt's frame.
  [[gnu::always_inline]] void Stmt(const ast::Stmt* s, bool next_is_rbrace) {
    StmtFrom(s, ast::Start(s), next_is_rbrace);
  }
  // Stmt for s starting at start, ast::Start(s).
  [[gnu::always_inline]] void StmtFrom(const ast::Stmt* s, Pos start, bool next_is_rbrace) {
    if (overflow_) return;
    if (IsSimpleStmt(s->kind) && OneLineOn() && OneLine(s, start, 0, 0, false)) return;
    StmtAt(s, start, next_is_rbrace);
  }
  void StmtAt(const ast::Stmt* s, Pos start, bool next_is_rbrace);
  void Block(const ast::BlockStmt* b, int nindent);
  void ControlClause(bool is_for, const ast::Stmt* init, const ast::Expr* expr, const ast::Stmt* post);
  bool IndentList(const ast::List<ast::Expr*>& list);
  void FuncBody(int header_size, WS sep, const ast::BlockStmt* b);
  void Decl(const ast::Decl* d);
  void GenDecl(const ast::GenDecl* d);
  void FuncDecl(const ast::FuncDecl* d);
  void Spec(const ast::Spec* s, size_t n, bool do_indent);
  void ValueSpec(const ast::ValueSpec* s, bool keep_type);
  void ImportPath(const ast::BasicLit* lit);

  bool Aborted() const { return overflow_; }

  // Room for n more bytes of output.
  char* Room(size_t n) {
    if (used_ + n > cap_) GrowOut(n);
    return out_->data() + used_;
  }
  void GrowOut(size_t n);

  Shared* shared_;
  const LineTable* lines_;  // shared_->lines, read on every position look-up
  std::string* out_;  // null when measuring; sized ahead, used_ bytes valid
  size_t used_ = 0;
  size_t cap_ = 0;
  int base_indent_;
  int limit_;

  // Measuring state.
  int measured_ = 0;
  int written_ = 0;  // bytes written so far, whitespace included
  int pending_spaces_ = 0;
  bool pending_tab_ = false;
  bool overflow_ = false;

  int indent_ = 0;
  int level_ = 0;
  unsigned mode_ = 0;
  bool end_alignment_ = false;
  bool implied_semi_ = false;
  Tok last_tok_ = Tok::ILLEGAL;  // of the last item; ILLEGAL after whitespace
  // The last two tokens printed, whitespace aside: a comment before a
  // closing parenthesis or bracket is spaced by whether the token before
  // that opened it.
  Tok last_real_ = Tok::ILLEGAL;
  Tok prev_real_ = Tok::ILLEGAL;
  WS wsbuf_[16];
  int nws_ = 0;

  // The current position in source space, kept field by field: the printer
  // updates single fields all the time, and copying a struct right after
  // would stall on store forwarding.
  int pos_offset_ = 0;
  int out_line_ = 1;
  int pos_line_ = 1;
  int out_column_ = 1;
  int pos_column_ = 1;
  int last_line_ = 0;
  int pos_has_file_ = 0;
  int last_has_file_ = 0;
  SrcPos CurPos() const { return SrcPos{pos_offset_, pos_line_, pos_column_, pos_has_file_}; }
  void SetCur(const SrcPos& p) {
    pos_offset_ = p.offset;
    pos_line_ = p.line;
    pos_column_ = p.column;
    pos_has_file_ = p.has_file;
  }
  // Set while printing a declaration that has no position (one a program
  // added): its text does not move the source position, so the comments
  // around it stay with the declarations they were written next to.
  bool frozen_ = false;
  // Set after such a declaration until the next token: a comment printed
  // then keeps the line breaks that separate declarations.
  bool after_frozen_ = false;
  int* line_ptr_ = nullptr;
  int line_sink_ = 0;  // takes the line when none is recorded

  // Tokens take the short path (QuickReady) while the source offset is at
  // most quick_stop_: up to the next comment, and never in a measuring
  // printer, a frozen declaration or with a line to record.
  static constexpr int kNoQuick = INT_MIN;
  int quick_stop_ = kNoQuick;
  // The same for tokens that start a line (LineStart), which may record
  // the line.
  int line_stop_ = kNoQuick;
  void UpdateQuickStop() {
    line_stop_ = out_ && !frozen_ ? comment_offset_ : kNoQuick;
    quick_stop_ = line_ptr_ ? kNoQuick : line_stop_;
  }
  void SetFrozen(bool f) {
    frozen_ = f;
    UpdateQuickStop();
  }

  // Comments: the file's groups, or one node comment at a time.
  const ast::CommentGroup* const* comments_ = nullptr;
  size_t ncomments_ = 0;
  size_t cindex_ = 0;
  const ast::CommentGroup* comment_ = nullptr;
  int comment_offset_ = kInfinity;
  bool comment_newline_ = false;
  bool use_node_comments_ = false;
  const ast::CommentGroup* node_comment_ = nullptr;  // storage for SetComment

  // Work spent on TryOneLine attempts that failed, in nodes walked; past
  // a budget that grows with the output the attempts stop, so that deep
  // trees that break lines low down are not walked again and again.
  long oneline_wasted_ = 0;
  bool oneline_off_ = false;
  struct Prewritten {
    const ast::Node* node = nullptr;
    OneLineResult result;
  };
  Prewritten prewritten_;
  std::string prewrite_;

  Pos cached_pos_ = -1;
  int cached_line_ = 0;

  std::vector<size_t> go_build_;
  std::vector<size_t> plus_build_;

  std::string scratch_;  // normalised literals and sanitised import paths
  std::vector<std::string> reformatted_;  // rewritten doc comment lines
};

// The output filter: runs the printer's output through the tabwriter and
// the trimmer. With options.same set, it compares the output with
// options.expected and returns it only if it differs (else nothing).
std::string Render(std::string_view raw, const Options& options = {});
// For tests: when set, Render copies plain text as on processors without
// AVX2.
extern std::atomic<bool> render_without_avx2;
extern std::atomic<bool> render_without_simple_align;  // and aligns all with the tabwriter

// Number literal in gofmt's normal form (lower-case prefixes and exponent
// letters, integer imaginaries without leading zeros); returns lit itself
// when nothing changes, else a view of *buf.
std::string_view NormalizeNumberSlow(Tok kind, std::string_view lit, std::string* buf);
inline std::string_view NormalizeNumber(Tok kind, std::string_view lit, std::string* buf) {
  // Strings and characters stand as they are, and so do integers but for
  // the upper-case prefixes 0X, 0O and 0B.
  if (kind == Tok::STRING || kind == Tok::CHAR) return lit;
  if (kind == Tok::INT && (lit.size() < 2 || lit[0] != '0' || (lit[1] != 'X' && lit[1] != 'O' && lit[1] != 'B')))
    return lit;
  return NormalizeNumberSlow(kind, lit, buf);
}

// Rewrites //go:build and // +build lines of tabwriter input as gofmt does;
// go_build and plus_build are the offsets of those comments in text. False
// when the text stays as it is (the usual case); else *fixed holds the new
// text.
bool FixBuildLines(std::string_view text, const std::vector<size_t>& go_build,
                   const std::vector<size_t>& plus_build, std::string* fixed);
bool IsGoBuild(std::string_view line);
bool IsPlusBuild(std::string_view line);

// stripCommonPrefix of /*-style comment lines.
void StripCommonPrefix(std::vector<std::string>* lines);

}  // namespace gofront::printer
