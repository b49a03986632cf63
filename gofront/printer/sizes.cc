// Single-line sizes of nodes, which decide where lists break: worked out
// from the tokens where that is safe, measured by a printer that only
// counts otherwise.
#include <algorithm>
#include <string>

#include "gofront/printer/printer_impl.h"

namespace gofront::printer {

using ast::Kind;

namespace {

// Copies the n bytes at p to d, which has room for them, unless one of
// them needs the printer's escapes (MaybeSpecial): true then, and the bytes
// at d are undefined. Short texts take two overlapping words, or three
// bytes, whose test is one of a word.
inline bool CopyPlain(char* d, const char* p, size_t n) {
  if (n >= 16) return CopyUnlessSpecial(d, p, n);
  if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
    return (SpecialMask(a) | SpecialMask(b)) != 0;
  }
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
    return MaybeSpecialWord(a | static_cast<uint64_t>(b) << 32);
  }
  if (n == 0) return false;
  const unsigned char a = p[0], b = p[n / 2], c = p[n - 1];
  d[0] = static_cast<char>(a);
  d[n / 2] = static_cast<char>(b);
  d[n - 1] = static_cast<char>(c);
  // The other five bytes of the word are plain letters.
  return MaybeSpecialWord(a | b << 8 | c << 16 | 0x6161616161000000ull);
}

// The length of the spelling of each token that the walk names, 0 for the
// others, and whether a line break after it ends a statement: what
// kSpellings has, as constants for the compiler.
constexpr size_t NamedLength(Tok t) {
  switch (t) {
    case Tok::LPAREN:
    case Tok::RPAREN:
    case Tok::LBRACK:
    case Tok::RBRACK:
    case Tok::LBRACE:
    case Tok::RBRACE:
    case Tok::PERIOD:
    case Tok::COLON:
    case Tok::COMMA:
    case Tok::MUL:
      return 1;
    case Tok::ARROW:
      return 2;
    case Tok::ELLIPSIS:
    case Tok::MAP:
      return 3;
    case Tok::FUNC:
    case Tok::CHAN:
    case Tok::TYPE:
      return 4;
    case Tok::STRUCT:
    case Tok::RETURN:
      return 6;
    case Tok::INTERFACE:
      return 9;
    default:
      return 0;
  }
}
// Whether some token before it may run into it (MayCombine): only those
// that start with '.', '*' or '<'.
constexpr bool NamedMayCombine(Tok t) {
  return t == Tok::PERIOD || t == Tok::ELLIPSIS || t == Tok::MUL || t == Tok::ARROW;
}
// Whether a line break after token t would end a statement: after names
// and literals, and after the tokens whose spellings say so.
inline bool EndsStatement(Tok t) { return token::IsLiteral(t) || kSpellings.of[static_cast<int>(t)].implies_semi; }

// OneLineSizer works out, without printing, what a measuring printer finds
// for a node whose tokens lie on one line of the source (from lo to hi):
// it prints on one line, as its tokens with the blanks the printer puts
// between them, which the sizer follows token by token (blanks that keep
// operators apart included). Binary expressions are spaced by the facts
// about their operand trees that walk returns, as the printer spaces them.
//
// Some layouts break the line for certain, so that a measuring printer
// gives up wherever it stands: a list whose next element starts on a later
// line, an operand on the line after its operator, a literal's or
// function's body that ends on another line. Then the sizer reports a size
// past the limit. Anything it does not know for sure makes it give up
// (false), and the caller measures.
//
// With kWrite the same walk writes the tokens and blanks instead (see
// Printer::TryOneLine), following the source position as the printer
// would: tokens that the printer places get their own position, the others
// follow the token before. There, a layout that would break the line is a
// failure like any other, and so is a token at or past hi.
template <class WalkFn, bool kWrite = false>
class OneLineSizer {
 public:
  OneLineSizer(Pos lo, Pos hi, int limit, std::string* scratch, const WalkFn& walk)
      : lo_(lo), hi_(hi), span_(static_cast<unsigned>(hi - lo)), limit_(limit), scratch_(scratch), walk_(walk) {}
  // The writer, whose output goes to out from out[at] on, after the tokens
  // last, last_real and prev_real.
  OneLineSizer(Pos lo, Pos hi, std::string* scratch, const WalkFn& walk, std::string* out, size_t at, Tok last,
               Tok last_real, Tok prev_real)
      : lo_(lo),
        hi_(hi),
        span_(static_cast<unsigned>(hi - lo)),
        limit_(INT_MAX),
        last_(last),
        scratch_(scratch),
        walk_(walk),
        out_(out),
        data_(out->data()),
        room_(out->size()),
        at_(at),
        last_real_(last_real),
        prev_real_(prev_real) {
    static_assert(kWrite);
  }

  // Adds the size of x printed at precedence prec1 and binary depth depth,
  // or of statement s; false to give up. Inlined, so that the walk's
  // compound nodes take one call, to Compound, not two. The writer's steps
  // count the nodes other than names, which are leaves.
  [[gnu::always_inline]] bool Expr(const ast::Expr* x, int prec1, int depth) {
    // Names, the most common case, without a call.
    if (x->kind == Kind::Ident) return Ident(static_cast<const ast::Ident*>(x));
    return Compound(x, prec1, depth);
  }
  bool Stmt(const ast::Stmt* s);
  bool Signature(const ast::FuncType* sig);
  [[gnu::always_inline]] void Blank() {
    if constexpr (kWrite) {
      *Room(0) = ' ';
      ++at_;
    } else {
      ++size_;
    }
    last_ = Tok::ILLEGAL;
  }
  // Past the limit the exact size no longer matters.
  int size() const { return size_; }

  bool failed() const { return failed_; }
  size_t at() const { return at_; }
  // For the writer after the walk, whether its last token ends on the line
  // (its last byte lies there: tokens do not span lines, and those that
  // could, raw strings, the writer leaves to the printer).
  bool EndsOnLine() const { return OnLine(cur_ - 1); }
  // Where the writer stands after the walk: the end of its output, the
  // source position after the last token, the last two tokens and whether
  // a line break after the last would end a statement, which follows from
  // the last (the walk writes one token at least).
  OneLineResult result() const { return {at_, cur_, last_, last_real_, prev_real_, EndsStatement(last_real_)}; }
  long steps() const { return steps_; }

 private:
  // Whether p lies on the line; past the limit anything goes, as the
  // measurement has ended. The writer's tokens lie on the line when its
  // first and last do, as tokens come in source order: it checks neither
  // here, but the last after the walk (EndsOnLine), and its first is where
  // the line was found.
  bool On(Pos p) const {
    if constexpr (kWrite) return true;
    return OnLine(p) || Past();
  }
  bool OnLine(Pos p) const { return static_cast<unsigned>(p) - static_cast<unsigned>(lo_) < span_; }
  // For the writer, whether the token at p, which the walk would reach
  // late, is off the line: then the walk fails however it goes, and had
  // better give up before it starts. The sizer may not: a line break there
  // is a size past the limit.
  bool EndsOff([[maybe_unused]] Pos p) const {
    if constexpr (kWrite) return !OnLine(p);
    return false;
  }
  // Whether the token at p, which the walk skips, lies on the line; the
  // writer's check at the end covers only the tokens it writes.
  bool SkippedOn(Pos p) const { return OnLine(p) || Past(); }
  // Whether the size went past the limit, which the writer has none of.
  bool Past() const { return !kWrite && size_ > limit_; }
  // Whether x, which the sizer gave up on, starts on a later line.
  bool Below(const ast::Node* x) const { return ast::Start(x) >= hi_; }
  bool Broken() {
    if constexpr (kWrite) {
      failed_ = true;
      return false;
    }
    size_ = limit_ + 1;
    return true;
  }
  // Room for n more bytes and a blank.
  [[gnu::always_inline]] char* Room(size_t n) {
    if (at_ + n + 1 > room_) [[unlikely]] Grow(n);
    return data_ + at_;
  }
  [[gnu::noinline]] void Grow(size_t n) {
    out_->resize(std::max(out_->size() * 2, at_ + n + 256));
    room_ = out_->size();
    data_ = out_->data();
  }
  // The writer's token t, copied with the whole room of its spelling, with
  // a blank before it when it would run into the one before. The tokens
  // that the walk names have their spelling's facts as constants. With
  // kThenBlank, a blank follows it, in the same room; kAfterName tells that
  // the token before is a name, which no named token runs into.
  template <bool kThenBlank = false, bool kAfterName = false>
  [[gnu::always_inline]] void PutToken(Tok t) {
    const int i = static_cast<int>(t);
    bool blank;
    size_t n;
    if (__builtin_constant_p(t) && NamedLength(t) != 0) {
      blank = !kAfterName && NamedMayCombine(t) && kSpellings.Combine(last_, t);
      n = NamedLength(t);
    } else {
      blank = kSpellings.Combine(last_, t);
      n = kSpellings.of[i].text.size();
    }
    char* d = Room(kSpellingRoom);
    *d = ' ';  // overwritten by the text when there is no blank
    std::memcpy(d + blank, kSpellings.room[i], kSpellingRoom);
    if constexpr (kThenBlank) d[blank + n] = ' ';
    at_ += n + blank + kThenBlank;
    cur_ += static_cast<int>(n);
    last_ = kThenBlank ? Tok::ILLEGAL : t;
    prev_real_ = last_real_;
    last_real_ = t;
  }
  // A token that follows the one before.
  [[gnu::always_inline]] void Token(Tok t) {
    if constexpr (kWrite) {
      PutToken(t);
    } else {
      size_ += static_cast<int>(kSpellings.of[static_cast<int>(t)].text.size()) + kSpellings.Combine(last_, t);
      last_ = t;
    }
  }
  // A token at p, the position the printer gives it, which the caller has
  // found on the line.
  [[gnu::always_inline]] void Token(Tok t, [[maybe_unused]] Pos p) {
    if constexpr (kWrite) {
      cur_ = p;
      PutToken(t);
    } else {
      Token(t);
    }
  }
  // Token(t, p) and Blank() with one check for room.
  [[gnu::always_inline]] void TokenBlank(Tok t, [[maybe_unused]] Pos p) {
    if constexpr (kWrite) {
      cur_ = p;
      PutToken<true>(t);
    } else {
      Token(t);
      Blank();
    }
  }
  // Blank(), Token(t, p), Blank() with one check for room: after a blank,
  // no token runs into the one before.
  [[gnu::always_inline]] void SpacedToken(Tok t, [[maybe_unused]] Pos p) {
    if constexpr (kWrite) {
      const int i = static_cast<int>(t);
      const size_t n = kSpellings.of[i].text.size();
      char* d = Room(kSpellingRoom + 1);
      d[0] = ' ';
      std::memcpy(d + 1, kSpellings.room[i], kSpellingRoom);
      d[1 + n] = ' ';
      at_ += n + 2;
      cur_ = p + static_cast<int>(n);
      prev_real_ = last_real_;
      last_real_ = t;
      last_ = Tok::ILLEGAL;
    } else {
      Blank();
      Token(t);
      Blank();
    }
  }
  void Name(const ast::Ident* id) {
    if constexpr (kWrite) {
      // Names of up to kSpellingRoom bytes, nearly all, without a frame:
      // the rest and a buffer to grow take a call.
      const size_t n = id->name.size();
      if (n - 1 >= kSpellingRoom || at_ + kSpellingRoom + 1 > room_) [[unlikely]] return LongName(id);
      CopyBytes(data_ + at_, id->name.data(), n);
      at_ += n;
      cur_ = id->name_pos + static_cast<int>(n);
      last_ = Tok::IDENT;
      last_real_ = Tok::IDENT;
    } else {
      size_ += static_cast<int>(id->name.size());
      last_ = Tok::IDENT;
    }
  }
  [[gnu::noinline]] void LongName(const ast::Ident* id) {
    const size_t n = id->name.size();
    CopyBytes(Room(n), id->name.data(), n);
    at_ += n;
    cur_ = id->name_pos + static_cast<int>(n);
    last_ = Tok::IDENT;
    last_real_ = Tok::IDENT;
  }
  bool Ident(const ast::Ident* id) {
    if (!On(id->name_pos)) return false;
    Name(id);
    return true;
  }
  // A list's comma and the blank after it (the comma never runs into the
  // token before). The printer gives the comma the position of the element
  // after it, whose first token, at its own position, the walk writes and
  // checks next: the writer's position after the comma does not matter.
  [[gnu::always_inline]] void Comma() {
    if constexpr (kWrite) {
      char* d = Room(2);
      d[0] = ',';
      d[1] = ' ';
      at_ += 2;
      prev_real_ = last_real_;
      last_real_ = Tok::COMMA;
    } else {
      size_ += 2;
    }
    last_ = Tok::ILLEGAL;
  }
  bool Compound(const ast::Expr* x, int prec1, int depth);
  [[gnu::noinline]] bool Lit(const ast::BasicLit* x);
  [[gnu::noinline]] bool LongLit(const ast::BasicLit* x);
  bool PutLit(const ast::BasicLit* x, std::string_view text, char* d);
  [[gnu::noinline]] bool Selector(const ast::SelectorExpr* x, int depth);
  // Selector, with the writer's common case of a name's selector (a
  // package's name or a field), both names short and on the line, inline:
  // one check for room and no frame.
  [[gnu::always_inline]] bool Selection(const ast::SelectorExpr* x, int depth) {
    if constexpr (kWrite) {
      if (x->x->kind == Kind::Ident && PutQualified(static_cast<const ast::Ident*>(x->x), x->sel)) return true;
    }
    return Selector(x, depth);
  }
  // Writes "a.b" as Selector would; false, with nothing written, unless
  // both are short and on the line.
  [[gnu::always_inline]] bool PutQualified(const ast::Ident* a, const ast::Ident* b) {
    const size_t na = a->name.size(), nb = b->name.size();
    if ((na - 1 >= kSpellingRoom) | (nb - 1 >= kSpellingRoom) || at_ + 2 * kSpellingRoom + 2 > room_ ||
        !On(a->name_pos) || !On(b->name_pos)) {
      return false;
    }
    char* d = data_ + at_;
    CopyBytes(d, a->name.data(), na);
    d[na] = '.';
    CopyBytes(d + na + 1, b->name.data(), nb);
    at_ += na + 1 + nb;
    cur_ = b->name_pos + static_cast<int>(nb);
    last_ = Tok::IDENT;
    last_real_ = Tok::IDENT;
    prev_real_ = Tok::IDENT;  // a, which the period moved there
    return true;
  }
  [[gnu::noinline]] bool Call(const ast::CallExpr* x, int depth);
  [[gnu::noinline]] bool Composite(const ast::CompositeLit* x, int depth);
  [[gnu::noinline]] bool KeyValue(const ast::KeyValueExpr* x);
  [[gnu::noinline]] bool Star(const ast::StarExpr* x, int prec1);
  [[gnu::noinline]] bool Unary(const ast::UnaryExpr* x, int prec1, int depth);
  [[gnu::noinline]] bool Index(const ast::IndexExpr* x, int depth);
  [[gnu::noinline]] bool Other(const ast::Expr* x, int depth);
  bool Binary(const ast::BinaryExpr* x, int prec1, int depth, bool plain);
  bool List(const ast::Expr* const* list, size_t n, int depth);
  bool Parameters(const ast::FieldList* fields);
  bool FieldList(const ast::FieldList* fields, bool is_struct);
  bool Body(const ast::BlockStmt* b, int header);
  int Nested(const ast::Node* n, int limit);

  Pos lo_, hi_;
  unsigned span_;  // hi_ - lo_, never negative
  int limit_;
  int size_ = 0;
  Tok last_ = Tok::ILLEGAL;
  std::string* scratch_;
  const WalkFn& walk_;

  // The writer's state.
  std::string* out_ = nullptr;
  char* data_ = nullptr;  // out_->data(), which only Grow moves
  size_t room_ = 0;  // out_->size()
  size_t at_ = 0;
  Pos cur_ = 0;
  // Apart, so that the printer's copy of the two, which lie side by side
  // there, reads each on its own: a read of both at once would wait for
  // the writer's two stores to reach the cache.
  Tok last_real_ = Tok::ILLEGAL;
  bool failed_ = false;
  Tok prev_real_ = Tok::ILLEGAL;
  long steps_ = 0;
};

// The elements of a list after its opening token (on the line), at the
// given depth. An element that starts on a later line than the opening
// token or than the end of the element before gets a line break.
template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::List(const ast::Expr* const* list, size_t n, int depth) {
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      Comma();
    }
    if (!Expr(list[i], token::kLowestPrec, depth)) {
      return Below(list[i]) && (i == 0 || ast::End(list[i - 1]) < hi_) && Broken();
    }
  }
  return true;
}

// A measurement of n on its own, as NodeSize(n, limit) finds it: its size,
// limit + 1 past the limit, or -1 when the sizer gives up.
template <class WalkFn, bool kWrite>
int OneLineSizer<WalkFn, kWrite>::Nested(const ast::Node* n, int limit) {
  OneLineSizer<WalkFn> sizer(lo_, hi_, limit, scratch_, walk_);
  bool ok = ast::Kind::BadStmt <= n->kind ? sizer.Stmt(static_cast<const ast::Stmt*>(n))
                                          : sizer.Expr(static_cast<const ast::Expr*>(n), token::kLowestPrec, 1);
  if (!ok) return -1;
  return sizer.size() <= limit ? sizer.size() : limit + 1;
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Parameters(const ast::FieldList* fields) {
  if (!On(fields->opening) || !On(fields->closing) || EndsOff(fields->closing)) return false;
  Token(Tok::LPAREN, fields->opening);
  for (size_t i = 0; i < fields->list.size(); ++i) {
    const ast::Field* par = fields->list[i];
    if (!par->type) return false;
    if (i > 0) {
      Comma();
    }
    if (!par->names.empty()) {
      for (size_t j = 0; j < par->names.size(); ++j) {
        if (j > 0) {
          Comma();
        }
        if (!Ident(par->names[j])) return false;
      }
      Blank();
    }
    if (!Expr(StripParensAlways(par->type), token::kLowestPrec, 1)) return false;
  }
  Token(Tok::RPAREN, fields->closing);
  return true;
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Signature(const ast::FuncType* sig) {
  if (sig->type_params || !sig->params) return false;
  if (!Parameters(sig->params)) return false;
  const ast::FieldList* res = sig->results;
  int n = NumFields(res);
  if (n == 0) return true;
  Blank();
  if (n == 1 && res->list[0]->names.empty()) {
    return Expr(StripParensAlways(res->list[0]->type), token::kLowestPrec, 1);
  }
  return Parameters(res);
}

// The braces of a struct or interface type and what is between them.
template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::FieldList(const ast::FieldList* fields, bool is_struct) {
  if (!fields || !On(fields->opening) || fields->closing == 0) return false;
  // Over several lines the fields go on lines of their own.
  if (!On(fields->closing) || EndsOff(fields->closing)) return Broken();
  const auto& list = fields->list;
  if (list.empty()) {
    Token(Tok::LBRACE, fields->opening);
    Token(Tok::RBRACE, fields->closing);
    return true;
  }
  // One short field without tag or comment stays on the line.
  constexpr int kMaxSize = kOneLineFieldSize;
  if (list.size() > 1) return Broken();
  const ast::Field* f = list[0];
  if (f->tag || f->comment) return Broken();
  if (!f->type) return false;
  int type_size = Nested(f->type, kMaxSize);
  if (type_size < 0) return false;
  if ((f->names.empty() ? 0 : 1) + type_size > kMaxSize) return Broken();
  Token(Tok::LBRACE, fields->opening);
  Blank();
  if (is_struct) {
    for (size_t i = 0; i < f->names.size(); ++i) {
      if (i > 0) {
        Token(Tok::COMMA);
        Blank();
      }
      if (!Ident(f->names[i])) return false;
    }
    if (!f->names.empty()) Blank();
    if (!Expr(f->type, token::kLowestPrec, 1)) return false;
  } else if (!f->names.empty() && f->type->kind == Kind::FuncType) {
    if (!Ident(f->names[0]) || !Signature(static_cast<const ast::FuncType*>(f->type))) return false;
  } else if (!Expr(f->type, token::kLowestPrec, 1)) {
    return false;
  }
  Blank();
  if (!On(fields->closing)) return false;
  Token(Tok::RBRACE, fields->closing);
  return true;
}

// A function literal's body after a header of the given size: on the
// line when it is short, with few statements, else on lines of its own.
template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Body(const ast::BlockStmt* b, int header) {
  // The writer leaves function literals to the printer.
  if (kWrite || !b || !On(b->lbrace) || b->rbrace == 0) return false;
  if (!On(b->rbrace)) return Broken();
  constexpr int kMaxSize = kOneLineBodySize;
  if (b->list.size() > kOneLineBodyStmts) return Broken();
  int body = 0;
  for (size_t i = 0; i < b->list.size(); ++i) {
    if (body > kMaxSize) break;
    if (i > 0) body += 2;  // "; "
    int s = Nested(b->list[i], kMaxSize);
    if (s < 0) return false;
    body += s;
  }
  if (header + body > kMaxSize) return Broken();
  // " {", the statements between blanks, "}".
  size_ += 3 + (b->list.empty() ? 0 : body + 2);
  last_ = Tok::RBRACE;
  return true;
}

// The common kinds have functions of their own, so that the dispatch
// passes them on without setting up a frame that only the others need.
template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Compound(const ast::Expr* e, int prec1, int depth) {
  if constexpr (kWrite) ++steps_;
  if (Past()) return true;
  switch (e->kind) {
    case Kind::BasicLit:
      return Lit(static_cast<const ast::BasicLit*>(e));
    case Kind::SelectorExpr:
      return Selection(static_cast<const ast::SelectorExpr*>(e), depth);
    case Kind::CallExpr:
      return Call(static_cast<const ast::CallExpr*>(e), depth);
    case Kind::BinaryExpr:
      return Binary(static_cast<const ast::BinaryExpr*>(e), prec1, depth, false);
    case Kind::CompositeLit:
      return Composite(static_cast<const ast::CompositeLit*>(e), depth);
    case Kind::UnaryExpr:
      return Unary(static_cast<const ast::UnaryExpr*>(e), prec1, depth);
    case Kind::IndexExpr:
      return Index(static_cast<const ast::IndexExpr*>(e), depth);
    case Kind::StarExpr:
      return Star(static_cast<const ast::StarExpr*>(e), prec1);
    case Kind::KeyValueExpr:
      return KeyValue(static_cast<const ast::KeyValueExpr*>(e));
    default:
      return Other(e, depth);
  }
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Lit(const ast::BasicLit* x) {
  if (!On(x->value_pos)) return false;
  if constexpr (kWrite) {
    // Short strings, characters and decimal integers, which NormalizeNumber
    // leaves as they are, without a frame: the rest and a buffer to grow
    // take a call.
    const Tok kind = x->lit_kind;
    const std::string_view text = x->value;
    const bool as_is =
        kind == Tok::STRING || kind == Tok::CHAR || (kind == Tok::INT && (text.size() < 2 || text[0] != '0'));
    if (!as_is || text.size() >= kSpellingRoom || at_ + kSpellingRoom + 1 > room_) [[unlikely]] return LongLit(x);
    return PutLit(x, text, data_ + at_);
  }
  std::string_view text = NormalizeNumber(x->lit_kind, x->value, scratch_);
  // Line breaks (raw strings over lines) end a measurement.
  if (HasLineBreak(text)) return Broken();
  size_ += static_cast<int>(text.size());
  last_ = x->lit_kind;
  return true;
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::LongLit(const ast::BasicLit* x) {
  const std::string_view text = NormalizeNumber(x->lit_kind, x->value, scratch_);
  return PutLit(x, text, Room(text.size()));
}

// Writes literal x as text at d, unless the text has bytes that need the
// printer's escapes (line breaks, tabs and the tabwriter's escape byte):
// other bytes print as they are. The check and the copy take one pass.
template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::PutLit(const ast::BasicLit* x, std::string_view text, char* d) {
  const size_t n = text.size();
  if (CopyPlain(d, text.data(), n)) return false;
  at_ += n;
  cur_ = x->value_pos + static_cast<int>(n);
  last_ = x->lit_kind;
  last_real_ = x->lit_kind;
  return true;
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Composite(const ast::CompositeLit* x, int depth) {
  if (x->incomplete || EndsOff(x->rbrace)) return false;
  if (x->type && !Expr(x->type, token::kHighestPrec, depth)) return false;
  if (!On(x->lbrace)) return false;
  Token(Tok::LBRACE, x->lbrace);
  if (!List(x->elts.begin(), x->elts.size(), 1)) return false;
  if (Past()) return true;
  if (!On(x->rbrace)) return false;
  last_ = Tok::ILLEGAL;  // after the indent and unindent, which write nothing
  Token(Tok::RBRACE, x->rbrace);
  return true;
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Call(const ast::CallExpr* x, int depth) {
  if (x->fun->kind == Kind::FuncType || EndsOff(x->rparen)) return false;
  if (x->args.size() > 1) ++depth;
  // Most functions are a name or a selector, which the writer takes
  // without the dispatch (Compound's step counted).
  const ast::Expr* fun = x->fun;
  if (kWrite && fun->kind == Kind::SelectorExpr) {
    ++steps_;
    if (!Selection(static_cast<const ast::SelectorExpr*>(fun), depth)) return false;
  } else if (!Expr(fun, token::kHighestPrec, depth)) {
    return false;
  }
  if (!On(x->lparen)) return false;
  Token(Tok::LPAREN, x->lparen);
  if (!List(x->args.begin(), x->args.size(), depth)) return false;
  if (Past()) return true;
  if (x->ellipsis) {
    if (!On(x->ellipsis)) return false;
    Token(Tok::ELLIPSIS, x->ellipsis);
  }
  if (!On(x->rparen)) return false;
  Token(Tok::RPAREN, x->rparen);
  return true;
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Selector(const ast::SelectorExpr* x, int depth) {
  if (!Expr(x->x, token::kHighestPrec, depth)) return false;
  if constexpr (kWrite) {
    if (x->x->kind == Kind::Ident) {
      PutToken<false, true>(Tok::PERIOD);
    } else {
      PutToken(Tok::PERIOD);
    }
  } else {
    Token(Tok::PERIOD);
  }
  // A name on a later line goes there.
  return Ident(x->sel) || (x->sel->name_pos >= hi_ && Broken());
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::KeyValue(const ast::KeyValueExpr* x) {
  if (!Expr(x->key, token::kLowestPrec, 1) || !On(x->colon)) return false;
  TokenBlank(Tok::COLON, x->colon);
  return Expr(x->value, token::kLowestPrec, 1);
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Star(const ast::StarExpr* x, int prec1) {
  if (!On(x->star)) return false;
  bool parens = token::kUnaryPrec < prec1;
  if (parens) {
    Token(Tok::LPAREN, x->star);
    Token(Tok::MUL);
  } else {
    Token(Tok::MUL, x->star);
  }
  if (!Expr(x->x, token::kLowestPrec, 1)) return false;
  if (parens) Token(Tok::RPAREN);
  return true;
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Unary(const ast::UnaryExpr* x, int prec1, int depth) {
  if (!On(x->op_pos)) return false;
  if (token::kUnaryPrec < prec1) {
    Token(Tok::LPAREN, x->op_pos);
    if (!Expr(x, token::kLowestPrec, 1)) return false;
    Token(Tok::RPAREN);
    return true;
  }
  Token(x->op, x->op_pos);
  if (x->op == Tok::RANGE) Blank();
  return Expr(x->x, token::kUnaryPrec, depth);
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Index(const ast::IndexExpr* x, int depth) {
  if (!Expr(x->x, token::kHighestPrec, 1) || !On(x->lbrack)) return false;
  Token(Tok::LBRACK, x->lbrack);
  if (!Expr(x->index, token::kLowestPrec, depth + 1) || !On(x->rbrack)) return false;
  Token(Tok::RBRACK, x->rbrack);
  return true;
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Other(const ast::Expr* e, int depth) {
  switch (e->kind) {
    case Kind::ParenExpr: {
      auto x = static_cast<const ast::ParenExpr*>(e);
      if (!On(x->lparen)) return false;
      // No double parentheses.
      if (x->x->kind == Kind::ParenExpr) return Expr(x->x, token::kLowestPrec, depth) && SkippedOn(x->rparen);
      Token(Tok::LPAREN, x->lparen);
      if (!Expr(x->x, token::kLowestPrec, depth > 1 ? depth - 1 : 1) || !On(x->rparen)) return false;
      Token(Tok::RPAREN, x->rparen);
      return true;
    }
    case Kind::IndexListExpr: {
      auto x = static_cast<const ast::IndexListExpr*>(e);
      if (x->indices.empty() || !Expr(x->x, token::kHighestPrec, 1) || !On(x->lbrack)) return false;
      Token(Tok::LBRACK, x->lbrack);
      for (size_t i = 0; i < x->indices.size(); ++i) {
        if (i > 0) {
          Comma();
        }
        if (!Expr(x->indices[i], token::kLowestPrec, depth + 1)) return false;
      }
      if (!On(x->rbrack)) return false;
      Token(Tok::RBRACK, x->rbrack);
      return true;
    }
    case Kind::SliceExpr: {
      auto x = static_cast<const ast::SliceExpr*>(e);
      if (!Expr(x->x, token::kHighestPrec, 1) || !On(x->lbrack)) return false;
      Token(Tok::LBRACK, x->lbrack);
      const ast::Expr* idx[3] = {x->low, x->high, x->max};
      const int n = x->max ? 3 : 2;
      // At the top, indices that are binary expressions get blanks
      // around the colons.
      const bool blanks = depth <= 1 && SliceIndicesNeedBlanks(idx, n);
      for (int i = 0; i < n; ++i) {
        if (i > 0) {
          if (idx[i - 1] && blanks) Blank();
          Token(Tok::COLON);
          if (idx[i] && blanks) Blank();
        }
        if (idx[i] && !Expr(idx[i], token::kLowestPrec, depth + 1)) return false;
      }
      if (!On(x->rbrack)) return false;
      Token(Tok::RBRACK, x->rbrack);
      return true;
    }
    case Kind::TypeAssertExpr: {
      auto x = static_cast<const ast::TypeAssertExpr*>(e);
      if (!Expr(x->x, token::kHighestPrec, depth) || !On(x->lparen)) return false;
      Token(Tok::PERIOD);
      Token(Tok::LPAREN, x->lparen);
      if (x->type) {
        if (!Expr(x->type, token::kLowestPrec, 1)) return false;
      } else {
        Token(Tok::TYPE);
      }
      if (!On(x->rparen)) return false;
      Token(Tok::RPAREN, x->rparen);
      return true;
    }
    case Kind::Ellipsis: {
      auto x = static_cast<const ast::Ellipsis*>(e);
      if (!On(x->ellipsis)) return false;
      Token(Tok::ELLIPSIS, x->ellipsis);
      return !x->elt || Expr(x->elt, token::kLowestPrec, 1);
    }
    case Kind::ArrayType: {
      auto x = static_cast<const ast::ArrayType*>(e);
      if (!On(x->lbrack)) return false;
      Token(Tok::LBRACK, x->lbrack);
      if (x->len && !Expr(x->len, token::kLowestPrec, 1)) return false;
      Token(Tok::RBRACK);
      return Expr(x->elt, token::kLowestPrec, 1);
    }
    case Kind::MapType: {
      auto x = static_cast<const ast::MapType*>(e);
      if (!On(x->map_pos)) return false;
      Token(Tok::MAP, x->map_pos);
      Token(Tok::LBRACK);
      if (!Expr(x->key, token::kLowestPrec, 1)) return false;
      Token(Tok::RBRACK);
      return Expr(x->value, token::kLowestPrec, 1);
    }
    case Kind::ChanType: {
      auto x = static_cast<const ast::ChanType*>(e);
      if (!On(x->begin)) return false;
      if (x->dir == (ast::kSend | ast::kRecv)) {
        Token(Tok::CHAN, x->begin);
      } else if (x->dir == ast::kRecv) {
        Token(Tok::ARROW, x->begin);
        Token(Tok::CHAN);
      } else {
        if (!On(x->arrow)) return false;
        Token(Tok::CHAN, x->begin);
        Token(Tok::ARROW, x->arrow);
      }
      Blank();
      return Expr(x->value, token::kLowestPrec, 1);
    }
    case Kind::FuncType: {
      auto x = static_cast<const ast::FuncType*>(e);
      // A method's type has no "func" in the source, but gets one here.
      const Pos func = x->func_pos ? x->func_pos : x->params ? x->params->opening : 0;
      if (!On(func)) return false;
      Token(Tok::FUNC, func);
      return Signature(x);
    }
    case Kind::StructType: {
      auto x = static_cast<const ast::StructType*>(e);
      if (x->incomplete || !On(x->struct_pos)) return false;
      Token(Tok::STRUCT, x->struct_pos);
      return FieldList(x->fields, true);
    }
    case Kind::InterfaceType: {
      auto x = static_cast<const ast::InterfaceType*>(e);
      if (x->incomplete || !On(x->interface_pos)) return false;
      Token(Tok::INTERFACE, x->interface_pos);
      return FieldList(x->methods, false);
    }
    case Kind::FuncLit: {
      auto x = static_cast<const ast::FuncLit*>(e);
      if (kWrite || !x->type || !On(x->type->func_pos)) return false;
      const int start = size_;
      Token(Tok::FUNC);
      if (!Signature(x->type)) return false;
      if (Past()) return true;
      return Body(x->body, size_ - start);
    }
    default:
      return false;
  }
}

// Whether the tree of binary expression x, of precedence prec, is plain
// by its shape alone: a chain down the left of operators of that one
// precedence, whose right operands are neither binary nor unary (nor star)
// expressions, which alone add facts to those of the operators. Long chains
// are left to the walk, which remembers what it found.
bool PlainChain(const ast::BinaryExpr* x, int prec) {
  static_assert(static_cast<int>(Kind::UnaryExpr) == static_cast<int>(Kind::StarExpr) + 1 &&
                static_cast<int>(Kind::BinaryExpr) == static_cast<int>(Kind::StarExpr) + 2);
  constexpr int kMaxChain = 8;
  for (int i = 0; i < kMaxChain; ++i) {
    if (static_cast<unsigned>(x->y->kind) - static_cast<unsigned>(Kind::StarExpr) <= 2) return false;
    if (x->x->kind != Kind::BinaryExpr) return true;
    x = static_cast<const ast::BinaryExpr*>(x->x);
    if (Prec(x->op) != prec) return false;
  }
  return false;
}

// Binary expression x; plain tells that the tree it belongs to has neither
// operators that need blanks to stay apart nor both of the precedences 4
// and 5, and so neither has x.
template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Binary(const ast::BinaryExpr* x, int prec1, int depth, bool plain) {
  if constexpr (kWrite) ++steps_;
  if (Past()) return true;
  if (depth < 1) depth = 1;
  const int prec = Prec(x->op);
  // Only trees not made by the parser lack the parentheses. The writer
  // fails at once on a right operand on a later line, where the walk would
  // fail last.
  if (prec < prec1 || EndsOff(ast::Start(x->y))) return false;
  // The printer puts blanks around operators below a cutoff, which is 4 at
  // least.
  bool blank = true;
  if (prec >= 4) {
    if (!plain) plain = PlainChain(x, prec);
    int cutoff;
    if (plain) {
      cutoff = depth == 1 ? 6 : 4;
    } else {
      BinaryFacts f = walk_(x);
      if (f.max_problem > 0) {
        cutoff = f.max_problem + 1;
      } else if (f.has4 && f.has5) {
        cutoff = depth == 1 ? 5 : 4;
      } else {
        plain = true;
        cutoff = depth == 1 ? 6 : 4;
      }
    }
    blank = prec < cutoff;
  }
  // The operands of the walked tree have no more facts than it.
  if (auto l = ast::As<ast::BinaryExpr>(x->x)) {
    if (!Binary(l, prec, depth + (Prec(l->op) == prec ? 0 : 1), plain)) return false;
  } else if (!Expr(x->x, prec, depth + 1)) {
    return false;
  }
  if (!On(x->op_pos)) return false;
  if (blank) {
    SpacedToken(x->op, x->op_pos);
  } else {
    Token(x->op, x->op_pos);
  }
  auto r = ast::As<ast::BinaryExpr>(x->y);
  if (r ? Binary(r, prec + 1, depth + 1, plain) : Expr(x->y, prec + 1, depth + 1)) return true;
  // An operand on a later line goes on a line of its own.
  return Below(x->y) && Broken();
}

template <class WalkFn, bool kWrite>
bool OneLineSizer<WalkFn, kWrite>::Stmt(const ast::Stmt* st) {
  switch (st->kind) {
    case Kind::ExprStmt:
      return Expr(static_cast<const ast::ExprStmt*>(st)->x, token::kLowestPrec, 1);
    case Kind::SendStmt: {
      auto s = static_cast<const ast::SendStmt*>(st);
      if (!Expr(s->chan, token::kLowestPrec, 1) || !On(s->arrow)) return false;
      SpacedToken(Tok::ARROW, s->arrow);
      return Expr(s->value, token::kLowestPrec, 1);
    }
    case Kind::IncDecStmt: {
      auto s = static_cast<const ast::IncDecStmt*>(st);
      if (!Expr(s->x, token::kLowestPrec, 2) || !On(s->tok_pos)) return false;
      Token(s->tok, s->tok_pos);
      return true;
    }
    case Kind::AssignStmt: {
      auto s = static_cast<const ast::AssignStmt*>(st);
      if (s->lhs.empty() || s->rhs.empty()) return false;
      const int depth = s->lhs.size() > 1 && s->rhs.size() > 1 ? 2 : 1;
      for (size_t i = 0; i < s->lhs.size(); ++i) {
        if (i > 0) {
          Comma();
        }
        if (!Expr(s->lhs[i], token::kLowestPrec, depth)) return false;
      }
      if (!On(s->tok_pos)) return false;
      SpacedToken(s->tok, s->tok_pos);
      for (size_t i = 0; i < s->rhs.size(); ++i) {
        if (i > 0) {
          Comma();
        }
        if (!Expr(s->rhs[i], token::kLowestPrec, depth)) return false;
      }
      return true;
    }
    case Kind::GoStmt:
    case Kind::DeferStmt: {
      bool go = st->kind == Kind::GoStmt;
      Pos p = go ? static_cast<const ast::GoStmt*>(st)->go : static_cast<const ast::DeferStmt*>(st)->defer;
      const ast::CallExpr* call =
          go ? static_cast<const ast::GoStmt*>(st)->call : static_cast<const ast::DeferStmt*>(st)->call;
      if (!On(p) || !call) return false;
      TokenBlank(go ? Tok::GO : Tok::DEFER, p);
      return Expr(call, token::kLowestPrec, 1);
    }
    case Kind::ReturnStmt: {
      auto s = static_cast<const ast::ReturnStmt*>(st);
      if (!On(s->return_pos)) return false;
      if (s->results.empty()) {
        Token(Tok::RETURN, s->return_pos);
        return true;
      }
      TokenBlank(Tok::RETURN, s->return_pos);
      for (size_t i = 0; i < s->results.size(); ++i) {
        if (i > 0) {
          Comma();
        }
        if (!Expr(s->results[i], token::kLowestPrec, 1)) return false;
      }
      return true;
    }
    case Kind::BranchStmt: {
      auto s = static_cast<const ast::BranchStmt*>(st);
      if (!On(s->tok_pos)) return false;
      Token(s->tok, s->tok_pos);
      if (!s->label) return true;
      Blank();
      return Ident(s->label);
    }
    default:
      return false;
  }
}

// The kinds OneLineSizer may size.
bool IsQuickSizeKind(Kind k) {
  switch (k) {
    case Kind::BadExpr:
    case Kind::Ident:
    case Kind::BasicLit:
      return false;
    case Kind::ExprStmt:
      return true;
    default:
      return IsSimpleStmt(k) || (Kind::BadExpr < k && k <= Kind::ChanType);
  }
}

// Nodes the writer leaves to the printer: a lone literal has a short path
// of its own, function literals have bodies, and for a statement of a
// keyword and at most a name the printer's own way costs less than setting
// up the writer and taking over its state.
bool WriterSkips(const ast::Node* x) {
  switch (x->kind) {
    case Kind::BasicLit:
    case Kind::FuncLit:
    case Kind::BadExpr:
    case Kind::BranchStmt:
      return true;
    case Kind::ReturnStmt: {
      const auto& results = static_cast<const ast::ReturnStmt*>(x)->results;
      return results.empty() || (results.size() == 1 && results[0]->kind == Kind::Ident);
    }
    default:
      return false;
  }
}

}  // namespace

QuickSizeCheck quick_size_check;

void Printer::CheckQuickSize(const ast::Node* n, int size, int max_size) {
  if (!quick_size_check.on.load(std::memory_order_relaxed)) return;
  Printer m(shared_, nullptr, 0, max_size);
  m.Node(n);
  quick_size_check.quick.fetch_add(1, std::memory_order_relaxed);
  if (m.MeasuredSize() != size) quick_size_check.mismatches.fetch_add(1, std::memory_order_relaxed);
}

int Printer::NodeSize(const ast::Node* n, int max_size, Pos start) {
  // Sizes found without a measuring printer are cheap and depend on the
  // node alone, so they are not remembered; measured ones are.
  int size;
  if (n->kind == ast::Kind::Ident || n->kind == ast::Kind::BasicLit) {
    // A lone name or literal is one token: its text is its size, unless
    // it would break the line (which a name, of letters and digits, never
    // does). A measuring printer comes to the same.
    if (n->kind == ast::Kind::Ident) {
      const int name_size = static_cast<int>(static_cast<const ast::Ident*>(n)->name.size());
      return name_size <= max_size ? name_size : max_size + 1;
    }
    auto lit = static_cast<const ast::BasicLit*>(n);
    std::string_view text = NormalizeNumber(lit->lit_kind, lit->value, &scratch_);
    bool fits = static_cast<int>(text.size()) <= max_size && !HasLineBreak(text);
    return fits ? static_cast<int>(text.size()) : max_size + 1;
  }
  if (IsQuickSizeKind(n->kind)) {
    const LineTable& lt = *lines_;
    if (start == 0) start = ast::Start(n);
    if (lt.Contains(start)) {
      Pos lo, hi;
      lt.LineExtent(start, &lo, &hi);
      auto walk = BinaryWalk();
      OneLineSizer sizer(lo, hi, max_size, &scratch_, walk);
      bool ok = ast::Kind::BadStmt <= n->kind ? sizer.Stmt(static_cast<const ast::Stmt*>(n))
                                              : sizer.Expr(static_cast<const ast::Expr*>(n), token::kLowestPrec, 1);
      if (ok) {
        size = sizer.size() <= max_size ? sizer.size() : max_size + 1;
        CheckQuickSize(n, size, max_size);
        return size;
      }
    }
  }
  if (shared_->sizes.Find(n, &size)) return size;
  size = max_size + 1;
  shared_->sizes.Put(n, size);
  Printer m(shared_, nullptr, 0, max_size);
  m.Node(n);
  int s = m.MeasuredSize();
  if (s <= max_size) {
    size = s;
    shared_->sizes.Put(n, size);
  }
  return size;
}

// What the printer does before the first token of something the writer is
// about to write at start, on the given line, which begins at lo, when that
// token would not take the short path (at the start of a line, say): the
// comments before it, the pending whitespace, the line to record, as if for
// a token of no bytes. Should the writer then fail, the first token prints
// as it would have, with nothing left pending. The upcoming token matters to
// comments only when it closes a list, which a first token does not; a token
// that would run into the one before is left to the printer. False when the
// writer may not go on.
inline bool Printer::OneLineStart(Pos start, int line, Pos lo) {
  if (out_column_ != 1 && QuickBlank() && !line_ptr_) return true;
  if (nws_ == 0 && last_tok_ != Tok::ILLEGAL) return false;
  if (OneLineBreak(start, line, lo)) return out_column_ != 1;
  SetPos(start);
  last_tok_ = Tok::IDENT;
  SlowItem({}, false, false);
  last_tok_ = Tok::ILLEGAL;
  return out_column_ != 1 && nws_ == 0 && !line_ptr_;
}

// The usual case of that, where no comment is due before start and the
// pending whitespace is a few indentation changes and then line breaks:
// what SlowItem does for a token of no bytes that starts a line (see
// LineStart), without the token, its call or a look-up of start's line.
// False, with nothing changed, for any other case.
inline bool Printer::OneLineBreak(Pos start, int line, Pos lo) {
  const int offset = lines_->Offset(start);
  int i, indent;
  if (comment_offset_ < offset || !PendingLineBreaks(&i, &indent)) return false;
  const int nws = nws_;
  const int tabs = base_indent_ + indent;
  // Each line break, and the place of the token, has at most 8 tabs before
  // it, written a word at a time, in the room that LineStart asks for.
  if (static_cast<unsigned>(tabs) > 8 || cap_ - used_ < 9 * 5 + 16) return false;
  indent_ = indent;
  char* const d0 = out_->data() + used_;
  char* d = WriteLineBreaks(d0, i, tabs);
  const int k = static_cast<int>(d - d0);
  used_ += static_cast<size_t>(k);
  written_ += k;
  out_line_ += nws - i;
  nws_ = 0;
  out_column_ = 1 + tabs;
  pos_offset_ = offset;
  pos_line_ = line;
  pos_column_ = start - lo + 1;
  pos_has_file_ = 1;
  last_line_ = line;
  last_has_file_ = 1;
  *(line_ptr_ ? line_ptr_ : &line_sink_) = out_line_;
  line_ptr_ = nullptr;
  quick_stop_ = comment_offset_;
  implied_semi_ = false;
  after_frozen_ = false;
  last_tok_ = Tok::ILLEGAL;
  return true;
}

// Takes over the state that the writer's tokens, written up to r.at and
// starting on the given line, which begins at lo, leave behind.
inline void Printer::OneLineCommit(const OneLineResult& r, int line, Pos lo) {
  const LineTable& lt = *lines_;
  const int n = static_cast<int>(r.at - used_);
  used_ = r.at;
  cap_ = out_->size();
  written_ += n;
  out_column_ += n;
  nws_ = 0;
  pos_offset_ = lt.Offset(r.cur);
  pos_line_ = line;
  pos_column_ = r.cur - lo + 1;
  pos_has_file_ = 1;
  last_line_ = pos_line_;
  last_has_file_ = 1;
  implied_semi_ = r.implied_semi;
  after_frozen_ = false;
  last_tok_ = r.last;
  last_real_ = r.last_real;
  prev_real_ = r.prev_real;
}

bool Printer::TryOneLine(const ast::Node* x, int prec1, int depth) {
  if (WriterSkips(x)) return false;
  return OneLine(x, ast::Start(x), prec1, depth, false);
}

bool Printer::TryOneLineSignature(const ast::FuncType* sig) {
  if (sig->type_params || !sig->params || !sig->params->opening) return false;
  return OneLine(sig, sig->params->opening, 0, 0, true);
}

bool Printer::OneLine(const ast::Node* x, Pos start, int prec1, int depth, bool signature) {
  const LineTable& lt = *lines_;
  if (pos_line_ <= 0) return false;
  // Line is 0 for a position outside the file, which has no extent: the
  // look-up tells it without a test of its own.
  Pos lo, hi;
  const int line = lt.LineExtent(start, &lo, &hi);
  if (line == 0 || !OneLineStart(start, line, lo)) return false;
  if (prewritten_.node == x) {
    // Written ahead while its list measured it: usable unless a comment
    // lies among its tokens (the last starts before r.cur).
    prewritten_.node = nullptr;
    const OneLineResult& r = prewritten_.result;
    if (last_tok_ == Tok::ILLEGAL && lt.Offset(r.cur) - 1 <= comment_offset_) {
      const bool blank = nws_ == 1;
      char* d = Room(r.at + 1);
      *d = ' ';
      CopyBytes(d + blank, prewrite_.data(), r.at);
      OneLineResult moved = r;
      moved.at = used_ + blank + r.at;
      // It began with stand-ins for the tokens before it.
      auto real = [&](Tok t) { return t == kLastRealBefore ? last_real_ : t == kPrevRealBefore ? prev_real_ : t; };
      moved.last_real = real(r.last_real);
      moved.prev_real = real(r.prev_real);
      OneLineCommit(moved, line, lo);
      return true;
    }
  }
  // Tokens from the next comment on take the printer's long way.
  const int room = comment_offset_ + 1 - lt.Offset(lo);
  if (room < hi - lo) hi = lo + std::max(room, 0);

  auto walk = BinaryWalk();
  OneLineSizer<decltype(walk), true> w(lo, hi, &scratch_, walk, out_, used_, last_tok_, last_real_, prev_real_);
  if (nws_ == 1) w.Blank();
  const bool ok = (signature            ? w.Signature(static_cast<const ast::FuncType*>(x))
                   : Kind::BadStmt <= x->kind ? w.Stmt(static_cast<const ast::Stmt*>(x))
                                              : w.Expr(static_cast<const ast::Expr*>(x), prec1, depth)) &&
                  !w.failed() && w.EndsOnLine();
  if (!ok) {
    cap_ = out_->size();
    NoteWasted(w.steps());
    return false;
  }
  OneLineCommit(w.result(), line, lo);
  return true;
}

int Printer::Prewrite(const ast::Expr* x, Pos start) {
  prewritten_.node = nullptr;
  if (x->kind == Kind::Ident || WriterSkips(x)) return -1;
  const LineTable& lt = *lines_;
  if (!lt.Contains(start)) return -1;
  Pos lo, hi;
  lt.LineExtent(start, &lo, &hi);
  auto walk = BinaryWalk();
  OneLineSizer<decltype(walk), true> w(lo, hi, &scratch_, walk, &prewrite_, 0, Tok::ILLEGAL, kLastRealBefore,
                                       kPrevRealBefore);
  if (!w.Expr(x, token::kLowestPrec, 1) || w.failed() || !w.EndsOnLine()) {
    NoteWasted(w.steps());
    return -1;
  }
  prewritten_ = {x, w.result()};
  const int size = static_cast<int>(w.at());
  CheckQuickSize(x, size, kInfinity);
  return size;
}

void Printer::NoteWasted(long steps) {
  // Past the budget, give up on the file: such waste comes from deep
  // trees, whose every level would be tried.
  constexpr long kBudget = 1 << 16;
  oneline_wasted_ += steps;
  if (oneline_wasted_ > static_cast<long>(used_) + kBudget) oneline_off_ = true;
}

}  // namespace gofront::printer
