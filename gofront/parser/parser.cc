// Recursive-descent parser for Go source files. Its error recovery (which
// tokens it skips to, which message it gives where) follows Go's own
// parser, since callers print the error list as gofmt would.
#include "gofront/parser/parser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/stack/stack.h"
#include "platform/unicode/unicode.h"

namespace gofront::parser {

namespace {

using ast::Arena;
using ast::As;
using ast::Expr;
using ast::Ident;
using ast::List;
using ast::Stmt;
using token::Pos;
using token::Tok;

// Contexts of parseSimpleStmt.
enum SimpleMode { kBasic, kLabelOk, kRangeOk };

// Recovery sets: the tokens at which advance() may stop.
enum class Sync { kStmtStart, kDeclStart, kExprEnd };

bool InSync(Sync s, Tok t) {
  switch (s) {
    case Sync::kStmtStart:
      switch (t) {
        case Tok::BREAK:
        case Tok::CONST:
        case Tok::CONTINUE:
        case Tok::DEFER:
        case Tok::FALLTHROUGH:
        case Tok::FOR:
        case Tok::GO:
        case Tok::GOTO:
        case Tok::IF:
        case Tok::RETURN:
        case Tok::SELECT:
        case Tok::SWITCH:
        case Tok::TYPE:
        case Tok::VAR:
          return true;
        default:
          return false;
      }
    case Sync::kDeclStart:
      return t == Tok::CONST || t == Tok::TYPE || t == Tok::VAR;
    case Sync::kExprEnd:
      switch (t) {
        case Tok::COMMA:
        case Tok::COLON:
        case Tok::SEMICOLON:
        case Tok::RPAREN:
        case Tok::RBRACK:
        case Tok::RBRACE:
          return true;
        default:
          return false;
      }
  }
  return false;
}

// Scratch is a stack of pointers shared by all lists under construction:
// a list pushes its elements above the mark it took and moves them into the
// arena when done, so nested lists reuse one vector. The vector outlives
// the parse (see ScratchLease): a tool parses file after file and would
// grow new ones for each.
template <class T>
class Scratch {
 public:
  explicit Scratch(std::vector<T>& items) : items_(items), data_(items.data()), cap_(items.size()) {}
  ~Scratch() {
    // Larger vectors, left by huge files, are not kept.
    if (items_.size() > kMaxKept) std::vector<T>().swap(items_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  size_t Mark() const { return n_; }
  [[gnu::always_inline]] void Push(T v) {
    if (n_ == cap_) Grow();
    data_[n_++] = v;
  }
  size_t Count(size_t mark) const { return n_ - mark; }
  T& At(size_t i) { return data_[i]; }
  T Pop() { return data_[--n_]; }
  // Take moves the elements above mark into storage from p (the parser).
  template <class P>
  void Take(size_t mark, P* p, List<T>* out) {
    p->SetList(out, data_ + mark, n_ - mark);
    n_ = mark;
  }
  void Drop(size_t mark) { n_ = mark; }

 private:
  static constexpr size_t kMaxKept = size_t{1} << 16;
  // items_ is all capacity: n_ of them are in use.
  [[gnu::noinline]] void Grow() {
    items_.resize(items_.empty() ? 64 : items_.size() * 2);
    data_ = items_.data();
    cap_ = items_.size();
  }
  std::vector<T>& items_;
  T* data_;  // items_.data()
  size_t n_ = 0;
  size_t cap_;  // items_.size()
};

// Collector gathers the elements of one list: the first waits in a local
// and only a second moves both onto the scratch stack, since most lists in
// Go code hold a single element.
template <class T>
class Collector {
 public:
  explicit Collector(Scratch<T>& scratch) : scratch_(scratch), mark_(scratch.Mark()) {}
  void Add(T v) {
    if (n_ == 0) {
      first_ = v;
    } else {
      if (n_ == 1) scratch_.Push(first_);
      scratch_.Push(v);
    }
    ++n_;
  }
  template <class P>
  void Take(P* p, List<T>* out) {
    if (n_ == 1) {
      p->SetOne(out, first_);
    } else {
      scratch_.Take(mark_, p, out);
    }
  }

 private:
  Scratch<T>& scratch_;
  size_t mark_;
  size_t n_ = 0;
  T first_{};
};

// StartsSuffix tells the tokens that ParsePrimaryExpr may take after an
// operand: . [ ( {.
constexpr bool StartsSuffix(Tok t) {
  return t == Tok::PERIOD || t == Tok::LBRACK || t == Tok::LPAREN || t == Tok::LBRACE;
}

// A PrecRow tells, by token, how an expression may go on after an operand.
// binary holds the token's precedence as a binary operator, 0 where the
// expression ends; after is the same with kSuffixPrec, above every
// operator, for the tokens that start a suffix (after a name or literal,
// where "{" may open a composite literal too). kPrecRows[1] is the row for
// a right-hand side, where "=" can only be a mistyped "==".
constexpr int kSuffixPrec = token::kHighestPrec + 1;
struct PrecRow {
  std::array<uint8_t, 256> after;
  std::array<uint8_t, 256> binary;
};
constexpr auto kPrecRows = [] {
  std::array<PrecRow, 2> t{};
  for (int rhs = 0; rhs < 2; ++rhs) {
    for (int i = 0; i < 256; ++i) {
      const Tok tok = static_cast<Tok>(i);
      const int prec = token::Precedence(rhs && tok == Tok::ASSIGN ? Tok::EQL : tok);
      t[rhs].binary[i] = static_cast<uint8_t>(prec);
      t[rhs].after[i] = static_cast<uint8_t>(StartsSuffix(tok) ? kSuffixPrec : prec);
    }
  }
  return t;
}();

// IsExprKind tells the kinds that CheckExpr accepts (a parenthesized
// expression is judged by what it holds). x.(type) is left to the type
// checker.
constexpr uint64_t KindBit(ast::Kind k) { return uint64_t{1} << static_cast<unsigned>(k); }
constexpr uint64_t kExprKinds =
    KindBit(ast::Kind::BadExpr) | KindBit(ast::Kind::Ident) | KindBit(ast::Kind::BasicLit) |
    KindBit(ast::Kind::FuncLit) | KindBit(ast::Kind::CompositeLit) | KindBit(ast::Kind::SelectorExpr) |
    KindBit(ast::Kind::IndexExpr) | KindBit(ast::Kind::IndexListExpr) | KindBit(ast::Kind::SliceExpr) |
    KindBit(ast::Kind::TypeAssertExpr) | KindBit(ast::Kind::CallExpr) | KindBit(ast::Kind::StarExpr) |
    KindBit(ast::Kind::UnaryExpr) | KindBit(ast::Kind::BinaryExpr);
static_assert(static_cast<unsigned>(ast::Kind::File) < 64, "every kind has a bit");
bool IsExprKind(ast::Kind kind) { return ((kExprKinds >> (static_cast<unsigned>(kind) & 63)) & 1) != 0; }

// A parameter as parsed, before names and types are distributed.
struct Param {
  Ident* name;
  Expr* type;
};

// The vectors under the scratch stacks of one parser.
struct ScratchVectors {
  std::vector<Expr*> exprs;
  std::vector<Stmt*> stmts;
  std::vector<Ident*> idents;
  std::vector<ast::Field*> fields;
  std::vector<ast::Spec*> specs;
  std::vector<ast::Decl*> decls;
  std::vector<ast::Comment*> comments;
  std::vector<Param> params;
  std::vector<ast::CommentGroup*> groups;
  std::vector<ast::ImportSpec*> imports;
};

// ScratchLease lends a parser the vectors kept for its thread, all at
// once; a second parser on the thread while they are out gets vectors of
// its own.
class ScratchLease {
 public:
  ScratchLease() {
    Slot& slot = ThreadSlot();
    if (!slot.lent) {
      slot.lent = true;
      vectors_ = &slot.vectors;
    } else {
      own_ = std::make_unique<ScratchVectors>();
      vectors_ = own_.get();
    }
  }
  ~ScratchLease() {
    if (!own_) ThreadSlot().lent = false;
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;

  ScratchVectors& vectors() { return *vectors_; }

 private:
  struct Slot {
    ScratchVectors vectors;
    bool lent = false;
  };
  static Slot& ThreadSlot() {
    static thread_local Slot slot;
    return slot;
  }
  ScratchVectors* vectors_;
  std::unique_ptr<ScratchVectors> own_;
};

class Parser {
 public:
  // stack_reserve is the stack to keep free; past it the parse gives up
  // and says so in OutOfStack.
  Parser(token::File* file, std::string_view src, Arena& arena, unsigned mode, scanner::ErrorList* errors,
         size_t stack_reserve)
      : file_(file), a_(arena), mode_(mode), errors_(errors), src_(src), stack_(stack_reserve) {
    unsigned smode = (mode & kParseComments) ? unsigned{scanner::kScanComments} : 0u;
    scanner_.Init(
        file, src, [this](token::Position pos, std::string_view msg) { errors_->Add(pos, std::string(msg)); },
        smode);
    Next();
  }

  ast::File* ParseFile();
  // OutOfStack reports that the caller's stack ran short, which ended the
  // parse early: it must be redone on a large stack.
  bool OutOfStack() const { return out_of_stack_; }

 private:
  // ---- tokens and comments ----
  // The scanner's next token: the end, endlessly, once the parse has given
  // up (see Bail).
  [[gnu::always_inline]] void Scan() { tok_ = scanner_.Scan(); }
  Pos tok_pos() const { return scanner_.pos(); }
  std::string_view tok_lit() const { return scanner_.lit(); }
  // Raw strings that held carriage returns come back in the scanner's own
  // storage, which dies with the parser: a literal kept in the tree is a
  // copy in the arena then. OwnedLit is tok_lit() fit for the tree. (Comments
  // get theirs in ConsumeComment.)
  [[gnu::always_inline]] std::string_view OwnedLit() {
    if (reinterpret_cast<uintptr_t>(tok_lit().data()) - reinterpret_cast<uintptr_t>(src_.data()) >= src_.size()) {
      return CopyLit();
    }
    return tok_lit();
  }
  [[gnu::noinline]] std::string_view CopyLit() { return a_.CopyString(tok_lit()); }
  // Next is on the path of every token. Comments, which need more, are
  // left to NextAfterComments, and so is the end of the file (with the
  // illegal token, which sorts before both), so the common path is the
  // scan and one test after it. NextInline is the same, inline, for the
  // sites that take most of the tokens (names, list commas).
  [[gnu::noinline]] void Next() { NextInline(); }
  [[gnu::always_inline]] void NextInline() {
    const Pos prev = tok_pos();
    tok_ = scanner_.Scan();
    if (tok_ <= Tok::COMMENT) NextAfterComments(prev);
  }
  [[gnu::noinline]] void NextAfterComments(Pos prev);
  // The comments that NextAfterComments attached belong to the token it
  // stopped at (at comments_pos_): any later token has none, with no need
  // to drop them on the way. Only the end of the file repeats its
  // position, and NextAfterComments drops them there.
  ast::CommentGroup* LeadComment() const { return comments_pos_ == tok_pos() ? lead_comment_ : nullptr; }
  ast::CommentGroup* LineComment() const { return comments_pos_ == tok_pos() ? line_comment_ : nullptr; }
  ast::Comment* ConsumeComment(int* endline);
  ast::CommentGroup* ConsumeCommentGroup(int n, int* endline);
  // Comment grouping compares lines as reported, line directives applied,
  // as Go's parser does.
  int Line(Pos p) {
    // The same position is often asked for again right away.
    if (p != line_pos_) {
      line_pos_ = p;
      line_ = file_->AdjustedLine(p, &line_hint_);
    }
    return line_;
  }

  // ---- errors ----
  void Error(Pos pos, std::string_view msg);
  void ErrorExpected(Pos pos, std::string_view what);
  // Expect is inline at every site: most keywords and brackets pass
  // through it, and the call would cost more than the test.
  [[gnu::always_inline]] Pos Expect(Tok tok) {
    const Pos pos = tok_pos();
    if (tok_ != tok) ErrorExpectedToken(tok);
    NextInline();
    return pos;
  }
  void ErrorExpectedToken(Tok tok);
  // Pass is Expect where the caller has tested the token already.
  [[gnu::always_inline]] Pos Pass() {
    const Pos pos = tok_pos();
    NextInline();
    return pos;
  }
  Pos Expect2(Tok tok);
  Pos ExpectClosing(Tok tok, std::string_view context) {
    if (tok_ != tok) return ExpectClosingSlow(tok, context);
    const Pos pos = tok_pos();
    NextInline();
    return pos;
  }
  Pos ExpectClosingSlow(Tok tok, std::string_view context);
  [[gnu::always_inline]] void ExpectSemi() {
    // A semicolon may be left out before a closing ")" or "}".
    if (tok_ == Tok::SEMICOLON) {
      NextInline();
    } else if (tok_ != Tok::RPAREN && tok_ != Tok::RBRACE) {
      ExpectSemiSlow();
    }
  }
  void ExpectSemiSlow();
  bool AtComma(std::string_view context, Tok follow) {
    if (tok_ == Tok::COMMA) return true;
    if (tok_ == follow) return false;
    MissingComma(context);
    return true;  // as if the comma were there
  }
  void MissingComma(std::string_view context);
  void Advance(Sync to);
  Pos SafePos(Pos p) const {
    if (p < file_->Base() || p > file_->Base() + file_->Size()) return file_->Base() + file_->Size();
    return p;
  }

  // Nesting depth: Enter counts one level (and stops the parse past the
  // limit) and checks the stack; the caller undoes its levels with Leave.
  // CountLevel only counts, for loops whose every way down already passes
  // through a check of the stack.
  [[gnu::always_inline]] void Enter() {
    CountLevel();
    CheckStack();
  }
  [[gnu::always_inline]] void CountLevel() {
    if (++nest_ > kMaxNestingDepth && !bailed_) {
      Error(tok_pos(), "exceeded max nesting depth");
      Bail();
    }
  }
  // Giving up unwinds every production within a few frames, so the stack
  // left is enough for it.
  void CheckStack() {
    if (stack_.Low() && !bailed_) {
      out_of_stack_ = true;
      Bail();
    }
  }
  void Leave(int n = 1) { nest_ -= n; }
  struct Level {
    Parser* p;
    explicit Level(Parser* parser) : p(parser) { p->Enter(); }
    ~Level() { p->Leave(); }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
  };
  // Bail gives up: from now on the scanner gives an endless EOF (it
  // starts again on the empty rest of the source, with no errors to
  // report), which unwinds every production, and no further error is
  // recorded. Every literal kept in the tree is in the source or the arena
  // (see OwnedLit), not in the scanner's storage, which goes.
  [[gnu::noinline]] void Bail() {
    bailed_ = true;
    scanner_.Init(file_, src_.substr(src_.size()), nullptr, 0);
    tok_ = Tok::END_OF_FILE;  // at the last position, with no text (see Scanner::Init)
  }

  // ---- node helpers ----
  // Nodes come from runs of the arena's memory that the parser hands out
  // itself: the free room is then at hand in the parser, not behind the
  // reference to the arena. (Lists and copied text still come from the
  // arena.)
  template <class T, class... Args>
  [[gnu::always_inline]] T* New(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= kNodeGrain);
    constexpr size_t size = (sizeof(T) + kNodeGrain - 1) & ~(kNodeGrain - 1);
    T* x = new (FromRun<&Parser::NewRun>(size)) T{std::forward<Args>(args)...};
    x->kind = T::kKind;
    return x;
  }
  // FromRun takes size bytes from the run, or from slow when the run has
  // no room for them.
  template <char* (Parser::*slow)(size_t)>
  [[gnu::always_inline]] char* FromRun(size_t size) {
    char* p = run_next_;
    // The sum cannot wrap, as in Arena::Allocate.
    const uintptr_t after = reinterpret_cast<uintptr_t>(p) + size;
    if (after > reinterpret_cast<uintptr_t>(run_end_)) return (this->*slow)(size);
    run_next_ = reinterpret_cast<char*>(after);
    return p;
  }
  // NewRun takes a new run from the arena, twice the last up to a bound,
  // and returns size bytes at its start. The end of the last run is left.
  [[gnu::noinline]] char* NewRun(size_t size) {
    run_size_ = std::min(run_size_ * 2, kMaxRun);
    const size_t n = std::max(run_size_, size);
    char* p = static_cast<char*>(a_.Allocate(n, kNodeGrain));
    run_next_ = p + size;
    run_end_ = p + n;
    return p;
  }
  static constexpr size_t kNodeGrain = 8;
  static constexpr size_t kMaxRun = size_t{64} << 10;
  // The elements of lists come from the run too, beside their nodes.
  template <class T>
  [[gnu::always_inline]] T* NewArray(size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % kNodeGrain == 0);
    return reinterpret_cast<T*>(FromRun<&Parser::NewArraySlow>(n * sizeof(T)));
  }
  // A long list gets memory of its own rather than cut the run short.
  [[gnu::noinline]] char* NewArraySlow(size_t size) {
    if (size > kMaxRun / 8) return static_cast<char*>(a_.Allocate(size, kNodeGrain));
    return NewRun(size);
  }
  template <class T>
  friend class Scratch;
  template <class T>
  friend class Collector;
  // SetOne makes *out the list of v alone, SetList the list of the n
  // elements at v.
  template <class T>
  [[gnu::always_inline]] void SetOne(List<T>* out, std::type_identity_t<T> v) {
    T* d = NewArray<T>(1);
    d[0] = v;
    out->Adopt(d, 1);
  }
  template <class T>
  void SetList(List<T>* out, const T* v, size_t n) {
    if (n == 0) {
      out->clear();
      return;
    }
    T* d = NewArray<T>(n);
    // A list of one, the most common, is not worth a call to memcpy.
    if (n == 1) {
      d[0] = v[0];
    } else {
      std::memcpy(static_cast<void*>(d), v, n * sizeof(T));
    }
    out->Adopt(d, n);
  }
  // NewIdentAtTok makes the name at tok_. The node is made with its
  // fields, not cleared first: the compiler cannot tell that clearing a
  // node's memory leaves the token alone, and would keep the stores. The
  // token is read once the memory is there (read before, it would have to
  // be kept across the arena's slow path).
  [[gnu::always_inline]] Ident* NewIdentAtTok() { return New<Ident>(Expr{}, tok_pos(), tok_lit()); }
  [[gnu::always_inline]] Ident* NewIdent(Pos pos, std::string_view name) { return New<Ident>(Expr{}, pos, name); }
  ast::BadExpr* NewBadExpr(Pos from, Pos to) {
    auto* x = New<ast::BadExpr>();
    x->from = from;
    x->to = to;
    return x;
  }
  ast::BadStmt* NewBadStmt(Pos from, Pos to) {
    auto* x = New<ast::BadStmt>();
    x->from = from;
    x->to = to;
    return x;
  }
  Expr* PackIndexExpr(Expr* x, Pos lbrack, size_t mark, Pos rbrack);

  // ---- identifiers, lists ----
  [[gnu::always_inline]] Ident* ParseIdent() {
    if (tok_ != Tok::IDENT) return ParseIdentSlow();
    Ident* x = NewIdentAtTok();
    NextInline();
    return x;
  }
  [[gnu::noinline]] Ident* ParseIdentSlow();
  void ParseIdentList(List<Ident*>* out);
  // ParseList parses a list of expressions, in a right-hand side or not.
  // ParseListInline is the same for the lists met most (right-hand sides,
  // results, values of a spec); most have one element, which takes neither
  // a call nor the scratch stack.
  [[gnu::noinline]] void ParseList(bool in_rhs, List<Expr*>* out) { ParseListInline(in_rhs, out); }
  [[gnu::always_inline]] void ParseListInline(bool in_rhs, List<Expr*>* out) {
    const PrecRow* old = prec_;
    prec_ = &kPrecRows[in_rhs];
    Expr* x = ParseCheckedExpr();
    if (tok_ == Tok::COMMA) {
      ParseListRest(x, out);
    } else {
      SetOne(out, x);
    }
    prec_ = old;
  }
  // ParseListRest goes on with a list from its first element x at ",".
  [[gnu::noinline]] void ParseListRest(Expr* x, List<Expr*>* out);

  // ---- types ----
  // ParseType is inline: most of its work is TryIdentOrType's, and
  // MissingType is the rest.
  Expr* ParseType();
  [[gnu::noinline]] Expr* MissingType();
  Expr* ParseQualifiedIdent(Ident* ident);
  Expr* ParseTypeName(Ident* ident);
  ast::ArrayType* ParseArrayType(Pos lbrack, Expr* len);
  std::pair<Ident*, Expr*> ParseArrayFieldOrTypeInstance(Ident* x);
  ast::Field* ParseFieldDecl();
  ast::StructType* ParseStructType();
  ast::StarExpr* ParsePointerType();
  ast::Ellipsis* ParseDotsType();
  Param ParseParamDecl(Ident* name, bool type_sets_ok);
  void ParseParameterList(Ident* name0, Expr* typ0, Tok closing, List<ast::Field*>* out);
  void ParseParameters(bool accept_tparams, ast::FieldList** tparams, ast::FieldList** params);
  ast::FieldList* ParseResult();
  ast::FuncType* ParseFuncType();
  ast::Field* ParseMethodSpec();
  Expr* EmbeddedElem(Expr* x);
  Expr* EmbeddedTerm();
  ast::InterfaceType* ParseInterfaceType();
  ast::MapType* ParseMapType();
  ast::ChanType* ParseChanType();
  Expr* ParseTypeInstance(Expr* typ);
  Expr* TryIdentOrType();

  // ---- blocks ----
  // ParseStmtList is inline in the few productions that hold statement
  // lists: a block is too short to pay for a call of its own.
  void ParseStmtList(List<Stmt*>* out);
  // ParseBody parses the block at its "{", where the parser stands;
  // ParseBlockStmt is the same where the "{" may be missing.
  ast::BlockStmt* ParseBody();
  ast::BlockStmt* ParseBlockStmt();

  // ---- expressions ----
  Expr* ParseFuncTypeOrLit();
  Expr* ParseOperand();
  // ParseLeaf parses the name or literal at tok_.
  [[gnu::always_inline]] Expr* ParseLeaf() {
    Expr* x;
    if (tok_ == Tok::IDENT) {
      x = NewIdentAtTok();
    } else {
      // Made with its fields, as in NewIdentAtTok.
      x = New<ast::BasicLit>(Expr{}, tok_, tok_pos(), tok_ == Tok::STRING ? OwnedLit() : tok_lit());
    }
    NextInline();
    return x;
  }

  Expr* ParseSelector(Expr* x);
  Expr* ParseTypeAssertion(Expr* x);
  Expr* ParseIndexOrSliceOrInstance(Expr* x);
  ast::CallExpr* ParseCallOrConversion(Expr* fun);
  Expr* ParseValue();
  Expr* ParseElement();
  Expr* ParseLiteralValue(Expr* type);
  Expr* Unparen(Expr* x);
  // The checks are inline for the common kinds, which pass unchanged.
  Expr* CheckExpr(Expr* x) { return IsExprKind(x->kind) ? x : CheckExprSlow(x); }
  Expr* CheckExprSlow(Expr* x);
  Expr* CheckExprOrType(Expr* x) {
    if (x->kind != ast::Kind::ParenExpr && x->kind != ast::Kind::ArrayType) return x;
    return CheckExprOrTypeSlow(x);
  }
  Expr* CheckExprOrTypeSlow(Expr* x);
  Expr* ParsePrimaryExpr(Expr* x);
  Expr* ParseUnaryExpr();
  // ParseUnaryOperand is ParseUnaryExpr for the operand of a unary
  // operator, where a name or literal, the most common, takes no call of
  // it: short of the limit, the level it would count cannot fail, and the
  // stack is checked before a suffix, the only way down.
  Expr* ParseUnaryOperand() {
    if (IsLeafTok(tok_) && nest_ <= kMaxNestingDepth - 2) {
      ++nest_;
      Expr* x = ParseLeaf();
      if (StartsSuffix(tok_)) {
        CheckStack();
        x = ParsePrimaryExpr(x);
      }
      Leave();
      return x;
    }
    return ParseUnaryExpr();
  }
  Expr* ParseBinaryExpr(Expr* x, int prec1, bool check);
  [[gnu::noinline]] Expr* ParseBinaryOps(Expr* x, int prec1, bool check);
  // BinaryOp is the token as a binary operator: inside a right-hand side
  // "=" can only be a mistyped "==".
  Tok BinaryOp() const { return InRhs() && tok_ == Tok::ASSIGN ? Tok::EQL : tok_; }
  // BinaryPrec is the precedence of BinaryOp(), PrecAfterLeaf the same
  // with suffixes (see PrecRow).
  int BinaryPrec() const { return prec_->binary[static_cast<uint8_t>(tok_)]; }
  int PrecAfterLeaf() const { return prec_->after[static_cast<uint8_t>(tok_)]; }
  // In a right-hand side, prec_ is the row for one.
  bool InRhs() const { return prec_ == &kPrecRows[1]; }
  // ParseBinaryExprInline is ParseBinaryExpr(nullptr, prec1, check) where
  // a name or literal alone, the most common operand, takes no call (as in
  // ParseBinaryExpr).
  [[gnu::always_inline]] Expr* ParseBinaryExprInline(int prec1, bool check) {
    if (IsLeafTok(tok_) && nest_ <= kMaxNestingDepth - 2) {
      Expr* x = ParseLeaf();
      // An operator that binds less tightly is left to the caller, as the
      // end of the expression is.
      if (PrecAfterLeaf() < prec1) return x;
      return ParseAfterLeaf(x, prec1, check);
    }
    return ParseBinaryExpr(nullptr, prec1, check);
  }
  [[gnu::always_inline]] Expr* ParseExpr() { return ParseBinaryExprInline(token::kLowestPrec + 1, true); }
  // ParseCheckedExpr is CheckExpr(ParseExpr()) (CheckExprOrType with
  // or_type), where a name or literal alone, which passes, skips the check.
  template <bool or_type = false>
  [[gnu::always_inline]] Expr* ParseCheckedExpr() {
    constexpr int prec1 = token::kLowestPrec + 1;
    Expr* x;
    if (IsLeafTok(tok_) && nest_ <= kMaxNestingDepth - 2) {
      x = ParseLeaf();
      if (PrecAfterLeaf() < prec1) return x;
      x = ParseAfterLeaf(x, prec1, true);
    } else {
      x = ParseBinaryExpr(nullptr, prec1, true);
    }
    return or_type ? CheckExprOrType(x) : CheckExpr(x);
  }
  static bool IsLeafTok(Tok t) { return t >= Tok::IDENT && t <= Tok::STRING; }
  [[gnu::always_inline]] Expr* ParseAfterLeaf(Expr* x, int prec1, bool check);
  Expr* ParseRhs();
  Expr* ParseRhsOrType();

  // ---- statements ----
  // ParseSimpleStmt is out of line for the headers of if, switch and for;
  // ParseStmt, which parses most simple statements, has its own copy.
  // Given bare, an expression statement is not made: its expression is
  // left in *bare, with no statement.
  [[gnu::noinline]] std::pair<Stmt*, bool> ParseSimpleStmt(SimpleMode mode, Expr** bare = nullptr) {
    return ParseSimpleStmtInline(mode, bare);
  }
  [[gnu::always_inline]] std::pair<Stmt*, bool> ParseSimpleStmtInline(SimpleMode mode, Expr** bare = nullptr);
  void CheckAssignStmt(ast::AssignStmt* as);
  ast::CallExpr* ParseCallExpr(std::string_view call_type);
  Stmt* ParseGoStmt();
  Stmt* ParseDeferStmt();
  Stmt* ParseReturnStmt();
  Stmt* ParseBranchStmt(Tok tok);
  // MakeExpr is the expression of an expression statement s, inline; any
  // other statement is NotExpr's.
  [[gnu::always_inline]] Expr* MakeExpr(Stmt* s, std::string_view want) {
    if (s && s->kind == ast::Kind::ExprStmt) return CheckExpr(static_cast<ast::ExprStmt*>(s)->x);
    return NotExpr(s, want);
  }
  [[gnu::noinline]] Expr* NotExpr(Stmt* s, std::string_view want);
  void ParseIfHeader(Stmt** init, Expr** cond);
  ast::IfStmt* ParseIfStmt();
  ast::CaseClause* ParseCaseClause(bool type_switch);
  bool IsTypeSwitchGuard(Stmt* s);
  Stmt* ParseSwitchStmt();
  ast::CommClause* ParseCommClause();
  Stmt* ParseSelectStmt();
  Stmt* ParseForStmt();
  Stmt* ParseStmt();

  // ---- declarations ----
  ast::Spec* ParseImportSpec(ast::CommentGroup* doc);
  ast::Spec* ParseValueSpec(ast::CommentGroup* doc, Tok keyword, int iota);
  void ParseGenericType(ast::TypeSpec* spec, Pos lbrack, Ident* name0, Expr* typ0);
  bool IsTypeElem(Expr* x);
  std::pair<Ident*, Expr*> ExtractName(Expr* x, bool force);
  ast::Spec* ParseTypeSpec(ast::CommentGroup* doc);
  ast::GenDecl* ParseGenDecl(Tok keyword);
  ast::FuncDecl* ParseFuncDecl();
  ast::Decl* ParseDecl(Sync sync);

  token::File* file_;
  Arena& a_;
  unsigned mode_;
  scanner::ErrorList* errors_;
  scanner::Scanner scanner_;
  std::string_view src_;  // the source; literals outside it need copying
  // Every cycle of the recursive descent passes through Enter or
  // ParseLiteralValue, which check stack_.
  platform::stack::Guard stack_;

  Tok tok_ = Tok::ILLEGAL;  // the token; the scanner keeps its position and text
  // The run that New makes nodes in: [run_next_, run_end_) is free.
  char* run_next_ = nullptr;
  char* run_end_ = nullptr;
  size_t run_size_ = 512;

  Pos sync_pos_ = 0;
  int sync_cnt_ = 0;
  int expr_lev_ = 0;
  const PrecRow* prec_ = &kPrecRows[0];  // see InRhs
  int nest_ = 0;
  int literal_nest_ = 0;
  bool bailed_ = false;
  int line_hint_ = 0;  // see Line
  Pos line_pos_ = -1;
  int line_ = 0;
  bool out_of_stack_ = false;

  Expr* paren_outer_ = nullptr;  // see Unparen
  Expr* paren_inner_ = nullptr;
  // See LeadComment.
  ast::CommentGroup* lead_comment_ = nullptr;
  ast::CommentGroup* line_comment_ = nullptr;
  Pos comments_pos_ = -1;

  ScratchLease lease_;
  Scratch<Expr*> exprs_{lease_.vectors().exprs};
  Scratch<Stmt*> stmts_{lease_.vectors().stmts};
  Scratch<Ident*> idents_{lease_.vectors().idents};
  Scratch<ast::Field*> fields_{lease_.vectors().fields};
  Scratch<ast::Spec*> specs_{lease_.vectors().specs};
  Scratch<ast::Decl*> decls_{lease_.vectors().decls};
  Scratch<ast::Comment*> comments_{lease_.vectors().comments};
  Scratch<Param> params_{lease_.vectors().params};
  Scratch<ast::CommentGroup*> groups_{lease_.vectors().groups};  // all of the file's, in order
  Scratch<ast::ImportSpec*> imports_{lease_.vectors().imports};
};

// ---- tokens and comments ------------------------------------------------

ast::Comment* Parser::ConsumeComment(int* endline) {
  // A /*-style comment may end on a later line than it starts.
  *endline = Line(tok_pos());
  if (tok_lit().size() > 1 && tok_lit()[1] == '*') {
    for (char c : tok_lit()) {
      if (c == '\n') ++*endline;
    }
  }
  auto* c = New<ast::Comment>(ast::Node{}, tok_pos(), OwnedLit());  // as in NewIdentAtTok
  Scan();
  return c;
}

ast::CommentGroup* Parser::ConsumeCommentGroup(int n, int* endline) {
  size_t mark = comments_.Mark();
  *endline = Line(tok_pos());
  while (tok_ == Tok::COMMENT && Line(tok_pos()) <= *endline + n) {
    comments_.Push(ConsumeComment(endline));
  }
  List<ast::Comment*> list;
  comments_.Take(mark, this, &list);
  auto* g = New<ast::CommentGroup>(ast::Node{}, Pos{0}, list);  // as in NewIdentAtTok
  groups_.Push(g);
  return g;
}

// NextAfterComments goes on from a comment to the next other token.
// Comments on the line of the previous token (at prev) form its line
// comment; a group that ends on the line before the next token becomes that
// token's lead comment. At the end of the file, which every later token
// repeats at the same position, it drops the comments attached there.
void Parser::NextAfterComments(Pos prev) {
  static_assert(Tok::ILLEGAL < Tok::COMMENT && Tok::END_OF_FILE < Tok::COMMENT, "Next tests tok_ <= COMMENT");
  lead_comment_ = nullptr;
  line_comment_ = nullptr;
  if (tok_ != Tok::COMMENT) return;
  ast::CommentGroup* comment = nullptr;
  int endline = 0;
  // prev first: line lookups are cheap going forward.
  const int prev_line = Line(prev);
  if (Line(tok_pos()) == prev_line) {
    comment = ConsumeCommentGroup(0, &endline);
    if (Line(tok_pos()) != endline || tok_ == Tok::END_OF_FILE) line_comment_ = comment;
  }
  endline = -1;
  while (tok_ == Tok::COMMENT) comment = ConsumeCommentGroup(1, &endline);
  if (endline + 1 == Line(tok_pos())) lead_comment_ = comment;
  comments_pos_ = tok_pos();
}

// ---- errors ---------------------------------------------------------------

void Parser::Error(Pos pos, std::string_view msg) {
  if (bailed_) return;
  token::Position epos = file_->PositionFor(pos, true);
  if (!(mode_ & kAllErrors)) {
    size_t n = errors_->size();
    // A second error on one line is most likely a consequence of the first.
    if (n > 0 && errors_->errors()[n - 1].pos.line == epos.line) return;
    if (n > 10) {
      Bail();
      return;
    }
  }
  errors_->Add(epos, std::string(msg));
}

void Parser::ErrorExpected(Pos pos, std::string_view what) {
  std::string msg = "expected ";
  msg += what;
  if (pos == tok_pos()) {
    if (tok_ == Tok::SEMICOLON && tok_lit() == "\n") {
      msg += ", found newline";
    } else if (token::IsLiteral(tok_)) {
      msg += ", found ";
      msg += tok_lit();
    } else {
      msg += ", found '";
      msg += token::String(tok_);
      msg += "'";
    }
  }
  Error(pos, msg);
}

std::string Quoted(Tok tok) {
  std::string s = "'";
  s += token::String(tok);
  s += "'";
  return s;
}

void Parser::ErrorExpectedToken(Tok tok) { ErrorExpected(tok_pos(), Quoted(tok)); }

Pos Parser::Expect2(Tok tok) {
  Pos pos = 0;
  if (tok_ == tok) {
    pos = tok_pos();
  } else {
    ErrorExpected(tok_pos(), Quoted(tok));
  }
  Next();
  return pos;
}

Pos Parser::ExpectClosingSlow(Tok tok, std::string_view context) {
  if (tok_ == Tok::SEMICOLON && tok_lit() == "\n") {
    Error(tok_pos(), std::string("missing ',' before newline in ") + std::string(context));
    Next();
  }
  return Expect(tok);
}

void Parser::ExpectSemiSlow() {
  ErrorExpected(tok_pos(), "';'");
  if (tok_ == Tok::COMMA) {
    Next();
  } else {
    Advance(Sync::kStmtStart);
  }
}

void Parser::MissingComma(std::string_view context) {
  std::string msg = "missing ','";
  if (tok_ == Tok::SEMICOLON && tok_lit() == "\n") msg += " before newline";
  msg += " in ";
  msg += context;
  Error(tok_pos(), msg);
}

void Parser::Advance(Sync to) {
  for (; tok_ != Tok::END_OF_FILE; Next()) {
    if (!InSync(to, tok_)) continue;
    // Stop only after progress since the last sync, or at most ten times at
    // the same place: two productions may both sync here without moving.
    if (tok_pos() == sync_pos_ && sync_cnt_ < 10) {
      ++sync_cnt_;
      return;
    }
    if (tok_pos() > sync_pos_) {
      sync_pos_ = tok_pos();
      sync_cnt_ = 0;
      return;
    }
  }
}

// ---- identifiers and lists ------------------------------------------------

Ident* Parser::ParseIdentSlow() {
  Pos pos = tok_pos();
  Expect(Tok::IDENT);
  return NewIdent(pos, "_");
}

void Parser::ParseIdentList(List<Ident*>* out) {
  Collector<Ident*> list(idents_);
  list.Add(ParseIdent());
  while (tok_ == Tok::COMMA) {
    Next();
    list.Add(ParseIdent());
  }
  list.Take(this, out);
}

void Parser::ParseListRest(Expr* x, List<Expr*>* out) {
  size_t mark = exprs_.Mark();
  exprs_.Push(x);
  while (tok_ == Tok::COMMA) {
    Next();
    x = ParseCheckedExpr();
    exprs_.Push(x);
  }
  exprs_.Take(mark, this, out);
}

Expr* Parser::PackIndexExpr(Expr* x, Pos lbrack, size_t mark, Pos rbrack) {
  if (exprs_.Count(mark) == 1) {
    auto* e = New<ast::IndexExpr>();
    e->start = ast::KnownStart(x);
    e->x = x;
    e->lbrack = lbrack;
    e->index = exprs_.At(mark);
    e->rbrack = rbrack;
    exprs_.Drop(mark);
    return e;
  }
  auto* e = New<ast::IndexListExpr>();
  e->start = ast::KnownStart(x);
  e->x = x;
  e->lbrack = lbrack;
  exprs_.Take(mark, this, &e->indices);
  e->rbrack = rbrack;
  return e;
}

// ---- types ------------------------------------------------------------------

[[gnu::always_inline]] inline Expr* Parser::ParseType() {
  Expr* typ = TryIdentOrType();
  return typ ? typ : MissingType();
}

Expr* Parser::MissingType() {
  Pos pos = tok_pos();
  ErrorExpected(pos, "type");
  Advance(Sync::kExprEnd);
  return NewBadExpr(pos, tok_pos());
}

Expr* Parser::ParseQualifiedIdent(Ident* ident) {
  Expr* typ = ParseTypeName(ident);
  if (tok_ == Tok::LBRACK) typ = ParseTypeInstance(typ);
  return typ;
}

[[gnu::always_inline]] inline Expr* Parser::ParseTypeName(Ident* ident) {
  if (!ident) ident = ParseIdent();
  if (tok_ == Tok::PERIOD) {
    Next();
    auto* sel = New<ast::SelectorExpr>();
    sel->start = ident->name_pos;
    sel->x = ident;
    sel->sel = ParseIdent();
    return sel;
  }
  return ident;
}

// The "[" is already consumed; len is the length if already parsed.
ast::ArrayType* Parser::ParseArrayType(Pos lbrack, Expr* len) {
  if (!len) {
    ++expr_lev_;
    // "..." is accepted everywhere, for better error recovery.
    if (tok_ == Tok::ELLIPSIS) {
      auto* e = New<ast::Ellipsis>();
      e->ellipsis = tok_pos();
      len = e;
      Next();
    } else if (tok_ != Tok::RBRACK) {
      len = ParseRhs();
    }
    --expr_lev_;
  }
  if (tok_ == Tok::COMMA) {
    // A trailing comma belongs in type parameter lists, not array types.
    Error(tok_pos(), "unexpected comma; expecting ]");
    Next();
  }
  Expect(Tok::RBRACK);
  auto* t = New<ast::ArrayType>();
  t->lbrack = lbrack;
  t->len = len;
  t->elt = ParseType();
  return t;
}

std::pair<Ident*, Expr*> Parser::ParseArrayFieldOrTypeInstance(Ident* x) {
  Pos lbrack = Expect(Tok::LBRACK);
  Pos trailing_comma = 0;
  size_t mark = exprs_.Mark();
  if (tok_ != Tok::RBRACK) {
    ++expr_lev_;
    exprs_.Push(ParseRhsOrType());
    while (tok_ == Tok::COMMA) {
      Pos comma = tok_pos();
      Next();
      if (tok_ == Tok::RBRACK) {
        trailing_comma = comma;
        break;
      }
      Expr* arg = ParseRhsOrType();
      exprs_.Push(arg);
    }
    --expr_lev_;
  }
  Pos rbrack = Expect(Tok::RBRACK);
  size_t n = exprs_.Count(mark);
  if (n == 0) {
    // x []E
    auto* t = New<ast::ArrayType>();
    t->lbrack = lbrack;
    t->elt = ParseType();
    return {x, t};
  }
  if (n == 1) {
    Expr* elt = TryIdentOrType();
    if (elt) {
      // x [P]E
      if (trailing_comma) Error(trailing_comma, "unexpected comma; expecting ]");
      auto* t = New<ast::ArrayType>();
      t->lbrack = lbrack;
      t->len = exprs_.At(mark);
      t->elt = elt;
      exprs_.Drop(mark);
      return {x, t};
    }
  }
  // x[P], x[P1, P2], ...
  return {nullptr, PackIndexExpr(x, lbrack, mark, rbrack)};
}

ast::Field* Parser::ParseFieldDecl() {
  ast::CommentGroup* doc = LeadComment();
  auto* field = New<ast::Field>();
  field->doc = doc;
  Expr* typ = nullptr;
  if (tok_ == Tok::IDENT) {
    Ident* name = ParseIdent();
    if (tok_ == Tok::PERIOD || tok_ == Tok::STRING || tok_ == Tok::SEMICOLON || tok_ == Tok::RBRACE) {
      // embedded type
      typ = name;
      if (tok_ == Tok::PERIOD) typ = ParseQualifiedIdent(name);
    } else {
      // name1, name2, ... T
      size_t mark = idents_.Mark();
      idents_.Push(name);
      while (tok_ == Tok::COMMA) {
        Next();
        idents_.Push(ParseIdent());
      }
      // An embedded instance T[P1, P2] and a field T of array type [P]E
      // look alike up to the "]".
      if (idents_.Count(mark) == 1 && tok_ == Tok::LBRACK) {
        auto [n, t] = ParseArrayFieldOrTypeInstance(name);
        typ = t;
        if (!n) idents_.Drop(mark);
      } else {
        typ = ParseType();
      }
      idents_.Take(mark, this, &field->names);
    }
  } else {
    // embedded, possibly generic type
    typ = ParseType();
  }
  field->type = typ;
  if (tok_ == Tok::STRING) {
    auto* tag = New<ast::BasicLit>();
    tag->value_pos = tok_pos();
    tag->lit_kind = tok_;
    tag->value = OwnedLit();
    field->tag = tag;
    Next();
  }
  ExpectSemi();  // before reading the line comment
  field->comment = LineComment();
  return field;
}

ast::StructType* Parser::ParseStructType() {
  auto* t = New<ast::StructType>();
  t->struct_pos = Pass();
  auto* fields = New<ast::FieldList>();
  fields->opening = Expect(Tok::LBRACE);
  size_t mark = fields_.Mark();
  // A field cannot start with "(", but accepting it here gives better
  // messages from ParseFieldDecl.
  while (tok_ == Tok::IDENT || tok_ == Tok::MUL || tok_ == Tok::LPAREN) {
    ast::Field* f = ParseFieldDecl();
    fields_.Push(f);
  }
  fields_.Take(mark, this, &fields->list);
  fields->closing = Expect(Tok::RBRACE);
  t->fields = fields;
  return t;
}

ast::StarExpr* Parser::ParsePointerType() {
  auto* s = New<ast::StarExpr>();
  s->star = Pass();
  s->x = ParseType();
  return s;
}

ast::Ellipsis* Parser::ParseDotsType() {
  auto* e = New<ast::Ellipsis>();
  e->ellipsis = Expect(Tok::ELLIPSIS);
  e->elt = ParseType();
  return e;
}

Param Parser::ParseParamDecl(Ident* name, bool type_sets_ok) {
  Param f{nullptr, nullptr};
  Tok ptok = tok_;
  if (name) {
    tok_ = Tok::IDENT;  // take the IDENT case below
  } else if (type_sets_ok && tok_ == Tok::TILDE) {
    return {nullptr, EmbeddedElem(nullptr)};
  }
  switch (tok_) {
    case Tok::IDENT:
      if (name) {
        f.name = name;
        tok_ = ptok;
      } else {
        f.name = ParseIdent();
      }
      switch (tok_) {
        case Tok::IDENT:
        case Tok::MUL:
        case Tok::ARROW:
        case Tok::FUNC:
        case Tok::CHAN:
        case Tok::MAP:
        case Tok::STRUCT:
        case Tok::INTERFACE:
        case Tok::LPAREN:
          f.type = ParseType();  // name type
          break;
        case Tok::LBRACK: {
          // name "[" type1, ..., typeN "]" or name "[" n "]" type
          auto [n, t] = ParseArrayFieldOrTypeInstance(f.name);
          f.name = n;
          f.type = t;
          break;
        }
        case Tok::ELLIPSIS:
          f.type = ParseDotsType();  // name "..." type
          return f;                  // no "|" after ...T
        case Tok::PERIOD:
          f.type = ParseQualifiedIdent(f.name);  // name "." ...
          f.name = nullptr;
          break;
        case Tok::TILDE:
          if (type_sets_ok) {
            f.type = EmbeddedElem(nullptr);
            return f;
          }
          break;
        case Tok::OR:
          if (type_sets_ok) {
            f.type = EmbeddedElem(f.name);
            f.name = nullptr;
            return f;
          }
          break;
        default:
          break;
      }
      break;
    case Tok::MUL:
    case Tok::ARROW:
    case Tok::FUNC:
    case Tok::LBRACK:
    case Tok::CHAN:
    case Tok::MAP:
    case Tok::STRUCT:
    case Tok::INTERFACE:
    case Tok::LPAREN:
      f.type = ParseType();
      break;
    case Tok::ELLIPSIS:
      f.type = ParseDotsType();
      return f;
    default:
      ErrorExpected(tok_pos(), "')'");
      Advance(Sync::kExprEnd);
      break;
  }
  // [name] type "|"
  if (type_sets_ok && tok_ == Tok::OR && f.type) f.type = EmbeddedElem(f.type);
  return f;
}

void Parser::ParseParameterList(Ident* name0, Expr* typ0, Tok closing, List<ast::Field*>* out) {
  // Only type parameter lists close with "]"; they alone allow type sets.
  bool tparams = closing == Tok::RBRACK;
  Pos pos = name0 ? name0->name_pos : tok_pos();
  size_t mark = params_.Mark();
  size_t named = 0;  // parameters with both a name and a type
  while (name0 || (tok_ != closing && tok_ != Tok::END_OF_FILE)) {
    Param par;
    if (typ0) {
      if (tparams) typ0 = EmbeddedElem(typ0);
      par = {name0, typ0};
    } else {
      par = ParseParamDecl(name0, tparams);
    }
    name0 = nullptr;
    typ0 = nullptr;
    if (par.name || par.type) {
      params_.Push(par);
      if (par.name && par.type) ++named;
    }
    if (!AtComma("parameter list", closing)) break;
    Next();
  }
  size_t n = params_.Count(mark);
  if (n == 0) return;

  if (named == 0) {
    // All unnamed: the names found are type names.
    for (size_t i = mark; i < mark + n; ++i) {
      Param& par = params_.At(i);
      if (par.name) {
        par.type = par.name;
        par.name = nullptr;
      }
    }
    if (tparams) Error(pos, "all type parameters must be named");
  } else if (named != n) {
    // Some named: all must be named.
    bool ok = true;
    Expr* typ = nullptr;
    Pos missing_name = pos;
    for (size_t i = mark + n; i-- > mark;) {
      Param& par = params_.At(i);
      if (par.type) {
        typ = par.type;
        if (!par.name) {
          ok = false;
          missing_name = ast::Start(par.type);
          par.name = NewIdent(ast::Start(typ), "_");
        }
      } else if (typ) {
        par.type = typ;
      } else {
        // only a name
        ok = false;
        missing_name = par.name->name_pos;
        par.type = NewBadExpr(par.name->name_pos, tok_pos());
      }
    }
    if (!ok) {
      if (tparams) {
        Error(missing_name, "all type parameters must be named");
      } else {
        Error(pos, "mixed named and unnamed parameters");
      }
    }
  }

  // The fields are made with their names and types (as in NewIdentAtTok).
  size_t fmark = fields_.Mark();
  if (named == 0) {
    for (size_t i = mark; i < mark + n; ++i) {
      fields_.Push(New<ast::Field>(ast::Node{}, Pos{0}, nullptr, List<Ident*>{}, params_.At(i).type));
    }
  } else {
    // Consecutive parameters of one type share a field; most have a type
    // of their own.
    size_t i = mark;
    while (i < mark + n) {
      Expr* typ = params_.At(i).type;
      size_t end = i + 1;
      while (end < mark + n && params_.At(end).type == typ) ++end;
      List<Ident*> names;
      if (end == i + 1) {
        SetOne(&names, params_.At(i).name);
      } else {
        size_t imark = idents_.Mark();
        for (; i < end; ++i) idents_.Push(params_.At(i).name);
        idents_.Take(imark, this, &names);
      }
      i = end;
      fields_.Push(New<ast::Field>(ast::Node{}, Pos{0}, nullptr, names, typ));
    }
  }
  params_.Drop(mark);
  fields_.Take(fmark, this, out);
}

void Parser::ParseParameters(bool accept_tparams, ast::FieldList** tparams, ast::FieldList** params) {
  if (tparams) *tparams = nullptr;
  if (accept_tparams && tok_ == Tok::LBRACK) {
    auto* tp = New<ast::FieldList>();
    tp->opening = tok_pos();
    Next();
    ParseParameterList(nullptr, nullptr, Tok::RBRACK, &tp->list);
    tp->closing = Expect(Tok::RBRACK);
    size_t nfields = 0;
    for (ast::Field* f : tp->list) nfields += f->names.empty() ? 1 : f->names.size();
    if (nfields == 0) {
      Error(tp->closing, "empty type parameter list");
    } else {
      *tparams = tp;
    }
  }
  auto* pl = New<ast::FieldList>();
  pl->opening = Expect(Tok::LPAREN);
  if (tok_ != Tok::RPAREN) ParseParameterList(nullptr, nullptr, Tok::RPAREN, &pl->list);
  pl->closing = Expect(Tok::RPAREN);
  *params = pl;
}

ast::FieldList* Parser::ParseResult() {
  if (tok_ == Tok::LPAREN) {
    ast::FieldList* results = nullptr;
    ParseParameters(false, nullptr, &results);
    return results;
  }
  if (Expr* typ = TryIdentOrType()) {
    auto* l = New<ast::FieldList>();
    auto* f = New<ast::Field>();
    f->type = typ;
    SetOne(&l->list, f);
    return l;
  }
  return nullptr;
}

ast::FuncType* Parser::ParseFuncType() {
  auto* t = New<ast::FuncType>();
  t->func_pos = Pass();
  ast::FieldList* tparams = nullptr;
  ParseParameters(true, &tparams, &t->params);
  if (tparams) Error(tparams->opening, "function type must have no type parameters");
  t->results = ParseResult();
  return t;
}

ast::Field* Parser::ParseMethodSpec() {
  ast::CommentGroup* doc = LeadComment();
  auto* field = New<ast::Field>();
  field->doc = doc;
  Expr* x = ParseTypeName(nullptr);
  if (Ident* ident = As<Ident>(x)) {
    if (tok_ == Tok::LBRACK) {
      // generic method or embedded instantiated type
      Pos lbrack = tok_pos();
      Next();
      ++expr_lev_;
      Expr* x0 = ParseExpr();
      --expr_lev_;
      Ident* name0 = As<Ident>(x0);
      if (name0 && tok_ != Tok::COMMA && tok_ != Tok::RBRACK) {
        // m[T any](): parsed for a better message and recovery.
        auto* tparams = New<ast::FieldList>();
        tparams->opening = lbrack;
        ParseParameterList(name0, nullptr, Tok::RBRACK, &tparams->list);
        tparams->closing = Expect(Tok::RBRACK);
        Error(lbrack, "interface method must have no type parameters");
        auto* ft = New<ast::FuncType>();
        ParseParameters(false, nullptr, &ft->params);
        ft->results = ParseResult();
        SetOne(&field->names, ident);
        field->type = ft;
      } else {
        // embedded instantiated type
        size_t mark = exprs_.Mark();
        exprs_.Push(x0);
        if (AtComma("type argument list", Tok::RBRACK)) {
          ++expr_lev_;
          Next();
          while (tok_ != Tok::RBRACK && tok_ != Tok::END_OF_FILE) {
            Expr* t = ParseType();
            exprs_.Push(t);
            if (!AtComma("type argument list", Tok::RBRACK)) break;
            Next();
          }
          --expr_lev_;
        }
        Pos rbrack = ExpectClosing(Tok::RBRACK, "type argument list");
        field->type = PackIndexExpr(ident, lbrack, mark, rbrack);
      }
    } else if (tok_ == Tok::LPAREN) {
      // ordinary method
      auto* ft = New<ast::FuncType>();
      ParseParameters(false, nullptr, &ft->params);
      ft->results = ParseResult();
      SetOne(&field->names, ident);
      field->type = ft;
    } else {
      field->type = x;  // embedded type
    }
  } else {
    // embedded, possibly instantiated type
    field->type = x;
    if (tok_ == Tok::LBRACK) field->type = ParseTypeInstance(x);
  }
  return field;
}

Expr* Parser::EmbeddedElem(Expr* x) {
  if (!x) x = EmbeddedTerm();
  while (tok_ == Tok::OR) {
    auto* t = New<ast::BinaryExpr>();
    t->start = ast::KnownStart(x);
    t->op_pos = tok_pos();
    t->op = Tok::OR;
    Next();
    t->x = x;
    t->y = EmbeddedTerm();
    x = t;
  }
  return x;
}

Expr* Parser::EmbeddedTerm() {
  if (tok_ == Tok::TILDE) {
    auto* t = New<ast::UnaryExpr>();
    t->op_pos = tok_pos();
    t->op = Tok::TILDE;
    Next();
    t->x = ParseType();
    return t;
  }
  Expr* t = TryIdentOrType();
  if (!t) {
    Pos pos = tok_pos();
    ErrorExpected(pos, "~ term or type");
    Advance(Sync::kExprEnd);
    return NewBadExpr(pos, tok_pos());
  }
  return t;
}

ast::InterfaceType* Parser::ParseInterfaceType() {
  auto* it = New<ast::InterfaceType>();
  it->interface_pos = Pass();
  auto* methods = New<ast::FieldList>();
  methods->opening = Expect(Tok::LBRACE);
  size_t mark = fields_.Mark();
  for (;;) {
    if (tok_ == Tok::IDENT) {
      ast::Field* f = ParseMethodSpec();
      if (f->names.empty()) f->type = EmbeddedElem(f->type);
      ExpectSemi();
      f->comment = LineComment();
      fields_.Push(f);
    } else if (tok_ == Tok::TILDE) {
      Expr* typ = EmbeddedElem(nullptr);
      ExpectSemi();
      auto* f = New<ast::Field>();
      f->type = typ;
      f->comment = LineComment();
      fields_.Push(f);
    } else if (Expr* t = TryIdentOrType()) {
      Expr* typ = EmbeddedElem(t);
      ExpectSemi();
      auto* f = New<ast::Field>();
      f->type = typ;
      f->comment = LineComment();
      fields_.Push(f);
    } else {
      break;
    }
  }
  fields_.Take(mark, this, &methods->list);
  methods->closing = Expect(Tok::RBRACE);
  it->methods = methods;
  return it;
}

ast::MapType* Parser::ParseMapType() {
  auto* m = New<ast::MapType>();
  m->map_pos = Pass();
  Expect(Tok::LBRACK);
  m->key = ParseType();
  Expect(Tok::RBRACK);
  m->value = ParseType();
  return m;
}

ast::ChanType* Parser::ParseChanType() {
  auto* c = New<ast::ChanType>();
  c->begin = tok_pos();
  c->dir = ast::kSend | ast::kRecv;
  if (tok_ == Tok::CHAN) {
    Next();
    if (tok_ == Tok::ARROW) {
      c->arrow = tok_pos();
      Next();
      c->dir = ast::kSend;
    }
  } else {
    c->arrow = Expect(Tok::ARROW);
    Expect(Tok::CHAN);
    c->dir = ast::kRecv;
  }
  c->value = ParseType();
  return c;
}

Expr* Parser::ParseTypeInstance(Expr* typ) {
  Pos opening = Expect(Tok::LBRACK);
  ++expr_lev_;
  size_t mark = exprs_.Mark();
  while (tok_ != Tok::RBRACK && tok_ != Tok::END_OF_FILE) {
    Expr* t = ParseType();
    exprs_.Push(t);
    if (!AtComma("type argument list", Tok::RBRACK)) break;
    Next();
  }
  --expr_lev_;
  Pos closing = ExpectClosing(Tok::RBRACK, "type argument list");
  if (exprs_.Count(mark) == 0) {
    ErrorExpected(closing, "type argument list");
    auto* e = New<ast::IndexExpr>();
    e->start = ast::KnownStart(typ);
    e->x = typ;
    e->lbrack = opening;
    e->index = NewBadExpr(opening + 1, closing);
    e->rbrack = closing;
    return e;
  }
  return PackIndexExpr(typ, opening, mark, closing);
}

Expr* Parser::TryIdentOrType() {
  // A type name, the most common type, goes down no further unless an
  // instance follows: short of the limit, the level counted for it cannot
  // fail and is only counted (and the stack checked) for the instance.
  if (tok_ == Tok::IDENT && nest_ < kMaxNestingDepth) {
    Expr* typ = ParseTypeName(nullptr);
    if (tok_ != Tok::LBRACK) return typ;
    Level level(this);
    return ParseTypeInstance(typ);
  }
  Level level(this);
  switch (tok_) {
    case Tok::IDENT: {
      Expr* typ = ParseTypeName(nullptr);
      if (tok_ == Tok::LBRACK) typ = ParseTypeInstance(typ);
      return typ;
    }
    case Tok::LBRACK: {
      Pos lbrack = Expect(Tok::LBRACK);
      return ParseArrayType(lbrack, nullptr);
    }
    case Tok::STRUCT:
      return ParseStructType();
    case Tok::MUL:
      return ParsePointerType();
    case Tok::FUNC:
      return ParseFuncType();
    case Tok::INTERFACE:
      return ParseInterfaceType();
    case Tok::MAP:
      return ParseMapType();
    case Tok::CHAN:
    case Tok::ARROW:
      return ParseChanType();
    case Tok::LPAREN: {
      auto* p = New<ast::ParenExpr>();
      p->lparen = tok_pos();
      Next();
      p->x = ParseType();
      p->rparen = Expect(Tok::RPAREN);
      return p;
    }
    default:
      return nullptr;
  }
}

// ---- blocks -----------------------------------------------------------------

// kEndsStmtList tells the tokens at which a statement list ends.
constexpr auto kEndsStmtList = [] {
  std::array<bool, 256> t{};
  for (Tok tok : {Tok::CASE, Tok::DEFAULT, Tok::RBRACE, Tok::END_OF_FILE}) t[static_cast<uint8_t>(tok)] = true;
  return t;
}();

[[gnu::always_inline]] inline void Parser::ParseStmtList(List<Stmt*>* out) {
  size_t mark = stmts_.Mark();
  while (!kEndsStmtList[static_cast<uint8_t>(tok_)]) {
    Stmt* s = ParseStmt();
    stmts_.Push(s);
  }
  stmts_.Take(mark, this, out);
}

ast::BlockStmt* Parser::ParseBody() {
  auto* b = New<ast::BlockStmt>();
  b->lbrace = Pass();
  ParseStmtList(&b->list);
  if (tok_ == Tok::RBRACE) {
    b->rbrace = tok_pos();
    NextInline();
  } else {
    b->rbrace = Expect2(Tok::RBRACE);
  }
  return b;
}

[[gnu::always_inline]] inline ast::BlockStmt* Parser::ParseBlockStmt() {
  if (tok_ != Tok::LBRACE) ErrorExpectedToken(Tok::LBRACE);
  return ParseBody();
}

// ---- expressions --------------------------------------------------------

Expr* Parser::ParseFuncTypeOrLit() {
  ast::FuncType* typ = ParseFuncType();
  if (tok_ != Tok::LBRACE) return typ;
  ++expr_lev_;
  auto* f = New<ast::FuncLit>();
  f->start = typ->func_pos;
  f->type = typ;
  f->body = ParseBody();
  --expr_lev_;
  return f;
}

Expr* Parser::ParseOperand() {
  switch (tok_) {
    case Tok::IDENT:
    case Tok::INT:
    case Tok::FLOAT:
    case Tok::IMAG:
    case Tok::CHAR:
    case Tok::STRING:
      return ParseLeaf();
    case Tok::LPAREN: {
      auto* p = New<ast::ParenExpr>();
      p->lparen = tok_pos();
      Next();
      ++expr_lev_;
      p->x = ParseRhsOrType();  // types may be parenthesized: (some type)
      --expr_lev_;
      p->rparen = Expect(Tok::RPAREN);
      paren_inner_ = Unparen(p->x);
      paren_outer_ = p;
      return p;
    }
    case Tok::FUNC:
      return ParseFuncTypeOrLit();
    default:
      break;
  }
  if (Expr* typ = TryIdentOrType()) return typ;  // a composite literal's or conversion's type
  Pos pos = tok_pos();
  ErrorExpected(pos, "operand");
  Advance(Sync::kStmtStart);
  return NewBadExpr(pos, tok_pos());
}

// The parser stands at the name after the ".".
Expr* Parser::ParseSelector(Expr* x) {
  Ident* sel = NewIdentAtTok();
  NextInline();
  return New<ast::SelectorExpr>(Expr{}, ast::KnownStart(x), x, sel);  // as in NewIdentAtTok
}

Expr* Parser::ParseTypeAssertion(Expr* x) {
  auto* t = New<ast::TypeAssertExpr>();
  t->start = ast::KnownStart(x);
  t->x = x;
  t->lparen = Expect(Tok::LPAREN);
  if (tok_ == Tok::TYPE) {
    Next();  // x.(type) of a type switch: no type
  } else {
    t->type = ParseType();
  }
  t->rparen = Expect(Tok::RPAREN);
  return t;
}

// The parser stands at the "[" after x.
Expr* Parser::ParseIndexOrSliceOrInstance(Expr* x) {
  const Pos lbrack = Pass();
  if (tok_ == Tok::RBRACK) {
    // Empty index: accepted for recovery, with a complaint.
    ErrorExpected(tok_pos(), "operand");
    Pos rbrack = tok_pos();
    Next();
    auto* e = New<ast::IndexExpr>();
    e->start = ast::KnownStart(x);
    e->x = x;
    e->lbrack = lbrack;
    e->index = NewBadExpr(rbrack, rbrack);
    e->rbrack = rbrack;
    return e;
  }
  ++expr_lev_;
  Expr* index[3] = {nullptr, nullptr, nullptr};
  Pos colons[2] = {0, 0};
  int ncolons = 0;
  size_t mark = exprs_.Mark();
  bool instance = false;
  // An index or an instantiation: the first operand may be a type.
  if (tok_ != Tok::COLON) index[0] = ParseRhsOrType();
  if (tok_ == Tok::COLON) {
    while (tok_ == Tok::COLON && ncolons < 2) {
      colons[ncolons++] = tok_pos();
      Next();
      if (tok_ != Tok::COLON && tok_ != Tok::RBRACK && tok_ != Tok::END_OF_FILE) index[ncolons] = ParseRhs();
    }
  } else if (tok_ == Tok::COMMA) {
    instance = true;
    exprs_.Push(index[0]);
    while (tok_ == Tok::COMMA) {
      Next();
      if (tok_ != Tok::RBRACK && tok_ != Tok::END_OF_FILE) {
        Expr* t = ParseType();
        exprs_.Push(t);
      }
    }
  }
  --expr_lev_;
  Pos rbrack = Expect(Tok::RBRACK);
  if (ncolons > 0) {
    auto* s = New<ast::SliceExpr>();
    if (ncolons == 2) {
      s->slice3 = true;
      // Checked here, not later, so that gofmt refuses such programs.
      if (!index[1]) {
        Error(colons[0], "2nd index required in 3-index slice");
        index[1] = NewBadExpr(colons[0] + 1, colons[1]);
      }
      if (!index[2]) {
        Error(colons[1], "3rd index required in 3-index slice");
        index[2] = NewBadExpr(colons[1] + 1, rbrack);
      }
    }
    s->start = ast::KnownStart(x);
    s->x = x;
    s->lbrack = lbrack;
    s->low = index[0];
    s->high = index[1];
    s->max = index[2];
    s->rbrack = rbrack;
    return s;
  }
  if (!instance) {
    auto* e = New<ast::IndexExpr>();
    e->start = ast::KnownStart(x);
    e->x = x;
    e->lbrack = lbrack;
    e->index = index[0];
    e->rbrack = rbrack;
    return e;
  }
  return PackIndexExpr(x, lbrack, mark, rbrack);
}

// The parser stands at the "(" after fun.
ast::CallExpr* Parser::ParseCallOrConversion(Expr* fun) {
  auto* c = New<ast::CallExpr>();
  c->start = ast::KnownStart(fun);
  c->fun = fun;
  c->lparen = Pass();
  ++expr_lev_;
  Collector<Expr*> args(exprs_);
  while (tok_ != Tok::RPAREN && tok_ != Tok::END_OF_FILE) {
    args.Add(ParseRhsOrType());  // builtins may take a type: make(T, n)
    if (tok_ == Tok::ELLIPSIS) {
      // The last argument: a comma may still follow.
      c->ellipsis = tok_pos();
      Next();
      if (AtComma("argument list", Tok::RPAREN)) Next();
      break;
    }
    if (!AtComma("argument list", Tok::RPAREN)) break;
    NextInline();
  }
  --expr_lev_;
  args.Take(this, &c->args);
  c->rparen = ExpectClosing(Tok::RPAREN, "argument list");
  return c;
}

[[gnu::always_inline]] inline Expr* Parser::ParseValue() {
  if (tok_ == Tok::LBRACE) return ParseLiteralValue(nullptr);
  return ParseCheckedExpr();
}

Expr* Parser::ParseElement() {
  Expr* x = ParseValue();
  if (tok_ == Tok::COLON) {
    const Pos colon = tok_pos();
    NextInline();
    Expr* value = ParseValue();
    x = New<ast::KeyValueExpr>(Expr{}, ast::KnownStart(x), x, colon, value);  // as in NewIdentAtTok
  }
  return x;
}

// Composite literal values nested directly in each other ({{{...}}}) pass
// through no counted production, so they get a bound of their own, far past
// anything a real program has.
constexpr int kMaxLiteralNesting = 5 * kMaxNestingDepth;

// The parser stands at the "{" of the value.
Expr* Parser::ParseLiteralValue(Expr* type) {
  CheckStack();
  auto* c = New<ast::CompositeLit>();
  c->start = type ? ast::KnownStart(type) : tok_pos();
  c->type = type;
  c->lbrace = tok_pos();
  if (++literal_nest_ > kMaxLiteralNesting && !bailed_) {
    Error(tok_pos(), "exceeded max nesting depth");
    Bail();
  }
  NextInline();
  ++expr_lev_;
  size_t mark = exprs_.Mark();
  if (tok_ != Tok::RBRACE) {
    while (tok_ != Tok::RBRACE && tok_ != Tok::END_OF_FILE) {
      Expr* e = ParseElement();
      exprs_.Push(e);
      if (!AtComma("composite literal", Tok::RBRACE)) break;
      NextInline();
    }
  }
  --expr_lev_;
  exprs_.Take(mark, this, &c->elts);
  c->rbrace = ExpectClosing(Tok::RBRACE, "composite literal");
  --literal_nest_;
  return c;
}

// Unparen strips parentheses. The innermost operand of the latest
// parenthesized expression is remembered, so that each level of
// ((((x)))) costs one step rather than a walk down to x.
Expr* Parser::Unparen(Expr* x) {
  if (x == paren_outer_) return paren_inner_;
  while (auto* p = As<ast::ParenExpr>(x)) x = p->x;
  return x;
}

// CheckExpr reports x if it is a type rather than an expression.
Expr* Parser::CheckExprSlow(Expr* x) {
  if (IsExprKind(Unparen(x)->kind)) return x;
  ErrorExpected(ast::Start(x), "expression");
  return NewBadExpr(ast::Start(x), SafePos(ast::End(x)));
}

// CheckExprOrType reports the raw array type [...]T.
Expr* Parser::CheckExprOrTypeSlow(Expr* x) {
  if (auto* t = As<ast::ArrayType>(Unparen(x))) {
    if (auto* len = As<ast::Ellipsis>(t->len)) {
      Error(len->ellipsis, "expected array length, found '...'");
      return NewBadExpr(ast::Start(x), SafePos(ast::End(x)));
    }
  }
  return x;
}

Expr* Parser::ParsePrimaryExpr(Expr* x) {
  if (!x) {
    // Most operands are names.
    if (tok_ == Tok::IDENT) {
      x = NewIdentAtTok();
      NextInline();
    } else {
      x = ParseOperand();
    }
  }
  // Every suffix counts one level, until the whole chain is done. (Each
  // suffix that recurses checks the stack on the way down.) What a suffix
  // counts below it is undone before it returns, so the chain ends with
  // the depth it started at.
  const int depth = nest_;
  for (;;) {
    switch (tok_) {
      case Tok::PERIOD:
        CountLevel();
        NextInline();
        if (tok_ == Tok::IDENT) {
          x = ParseSelector(CheckExprOrType(x));
        } else if (tok_ == Tok::LPAREN) {
          x = ParseTypeAssertion(CheckExpr(x));
        } else {
          Pos pos = tok_pos();
          ErrorExpected(pos, "selector or type assertion");
          if (tok_ != Tok::RBRACE) Next();  // make progress
          auto* s = New<ast::SelectorExpr>();
          s->start = ast::KnownStart(x);
          s->x = x;
          s->sel = NewIdent(pos, "_");
          x = s;
        }
        break;
      case Tok::LBRACK:
        CountLevel();
        x = ParseIndexOrSliceOrInstance(CheckExpr(x));
        break;
      case Tok::LPAREN:
        CountLevel();
        x = ParseCallOrConversion(CheckExprOrType(x));
        break;
      case Tok::LBRACE: {
        CountLevel();
        // The operand may be a parenthesized composite literal type.
        Expr* t = Unparen(x);
        bool literal = false;
        switch (t->kind) {
          case ast::Kind::BadExpr:
          case ast::Kind::Ident:
          case ast::Kind::SelectorExpr:
          case ast::Kind::IndexExpr:
          case ast::Kind::IndexListExpr:
            // "{" ends the expression of an if, for or switch header.
            literal = expr_lev_ >= 0;
            break;
          case ast::Kind::ArrayType:
          case ast::Kind::StructType:
          case ast::Kind::MapType:
            literal = true;
            break;
          default:
            break;
        }
        if (!literal) {
          nest_ = depth;
          return x;
        }
        if (t != x) Error(ast::Start(t), "cannot parenthesize type in composite literal");
        x = ParseLiteralValue(x);
        break;
      }
      default:
        // The level that the end of the chain counts only matters at the limit.
        if (nest_ >= kMaxNestingDepth) [[unlikely]] CountLevel();
        nest_ = depth;
        return x;
    }
  }
}

Expr* Parser::ParseUnaryExpr() {
  Level level(this);
  switch (tok_) {
    case Tok::ADD:
    case Tok::SUB:
    case Tok::NOT:
    case Tok::XOR:
    case Tok::AND:
    case Tok::TILDE: {
      auto* u = New<ast::UnaryExpr>();
      u->op_pos = tok_pos();
      u->op = tok_;
      Next();
      Expr* x = ParseUnaryOperand();
      u->x = CheckExpr(x);
      return u;
    }
    case Tok::ARROW: {
      // A channel type or a receive: only the operand tells.
      Pos arrow = tok_pos();
      Next();
      Expr* x = ParseUnaryOperand();
      if (auto* typ = As<ast::ChanType>(x)) {
        // (<-type): move the arrow into the channel type(s):
        //   <- (chan T)      =>  (<-chan T)
        //   <- (chan<- T)    =>  (<-chan (<-T))
        uint8_t dir = ast::kSend;
        while (typ && dir == ast::kSend) {
          if (typ->dir == ast::kRecv) ErrorExpected(typ->arrow, "'chan'");  // <-(<-chan T)
          Pos a = typ->arrow;
          typ->begin = arrow;
          typ->arrow = arrow;
          arrow = a;
          dir = typ->dir;
          typ->dir = ast::kRecv;
          typ = As<ast::ChanType>(typ->value);
        }
        if (dir == ast::kSend) ErrorExpected(arrow, "channel type");
        return x;
      }
      auto* u = New<ast::UnaryExpr>();
      u->op_pos = arrow;
      u->op = Tok::ARROW;
      u->x = CheckExpr(x);
      return u;
    }
    case Tok::MUL: {
      // pointer type or dereference
      auto* s = New<ast::StarExpr>();
      s->star = tok_pos();
      Next();
      Expr* x = ParseUnaryOperand();
      s->x = CheckExprOrType(x);
      return s;
    }
    default:
      return ParsePrimaryExpr(nullptr);
  }
}

Expr* Parser::ParseBinaryExpr(Expr* x, int prec1, bool check) {
  // Each operator counts one level, until the whole chain is done: the
  // first is the level of the operand x. When x is parsed here, that level
  // was counted and checked on the way (at the same depth, with no less
  // stack), so it is taken over without a second check.
  if (!x) {
    switch (tok_) {
      case Tok::ADD:
      case Tok::SUB:
      case Tok::NOT:
      case Tok::XOR:
      case Tok::AND:
      case Tok::TILDE:
      case Tok::ARROW:
      case Tok::MUL:
        x = ParseUnaryExpr();
        ++nest_;
        break;
      case Tok::IDENT:
      case Tok::INT:
      case Tok::FLOAT:
      case Tok::IMAG:
      case Tok::CHAR:
      case Tok::STRING:
        // Most operands are a name or a literal with nothing after it: made
        // here, with ParsePrimaryExpr called only for a suffix. Short of the
        // limit, the two levels it would count cannot fail; the stack is
        // checked before a suffix, the only way down.
        if (nest_ <= kMaxNestingDepth - 2) {
          x = ParseLeaf();
          if (PrecAfterLeaf() < prec1) return x;
          return ParseAfterLeaf(x, prec1, check);
        }
        [[fallthrough]];
      default:
        // ParseUnaryExpr's own way with an operand, without the call.
        Enter();
        x = ParsePrimaryExpr(nullptr);
    }
  } else {
    CountLevel();
  }
  // Most operands stand alone: the loop over operators is out of line.
  if (BinaryPrec() < prec1) {
    Leave();
    return x;
  }
  return ParseBinaryOps(x, prec1, check);
}

// ParseAfterLeaf goes on with ParseBinaryExpr after its operand, a name or
// a literal, at the level ParseBinaryExpr counted for it, when a suffix or
// an operator that binds at least as tightly as prec1 follows.
inline Expr* Parser::ParseAfterLeaf(Expr* x, int prec1, bool check) {
  ++nest_;
  if (PrecAfterLeaf() == kSuffixPrec) {
    // A "{" after a literal, or after a name in the header of an if, for
    // or switch, starts no composite literal: the expression ends, as in
    // ParsePrimaryExpr, without the call.
    if (tok_ == Tok::LBRACE && (expr_lev_ < 0 || x->kind != ast::Kind::Ident)) {
      Leave();
      return x;
    }
    CheckStack();
    x = ParsePrimaryExpr(x);
    if (BinaryPrec() < prec1) {
      Leave();
      return x;
    }
  }
  return ParseBinaryOps(x, prec1, check);
}

// ParseBinaryOps goes on with ParseBinaryExpr once x is followed by an
// operator that binds at least as tightly as prec1.
Expr* Parser::ParseBinaryOps(Expr* x, int prec1, bool check) {
  // The operand y is parsed by a call that checks the stack first.
  int n = 1;
  for (;;) {
    const int oprec = BinaryPrec();
    if (oprec < prec1) {
      Leave(n);
      return x;
    }
    const Tok op = BinaryOp();
    Pos pos = Expect(op);
    Expr* y = ParseBinaryExprInline(oprec + 1, check);
    if (check) {
      x = CheckExpr(x);
      y = CheckExpr(y);
    }
    x = New<ast::BinaryExpr>(Expr{}, ast::KnownStart(x), x, pos, op, y);  // as in NewIdentAtTok
    ++n;
    CountLevel();
  }
}

Expr* Parser::ParseRhs() {
  const PrecRow* old = prec_;
  prec_ = &kPrecRows[1];
  Expr* x = ParseCheckedExpr();
  prec_ = old;
  return x;
}

[[gnu::always_inline]] inline Expr* Parser::ParseRhsOrType() {
  const PrecRow* old = prec_;
  prec_ = &kPrecRows[1];
  Expr* x = ParseCheckedExpr<true>();
  prec_ = old;
  return x;
}

// ---- statements -------------------------------------------------------------

inline std::pair<Stmt*, bool> Parser::ParseSimpleStmtInline(SimpleMode mode, Expr** bare) {
  // The left-hand side, as ParseList(false) would parse it; only an
  // assignment needs it as a list, and most statements start with a
  // single expression.
  const PrecRow* old_prec = prec_;
  prec_ = &kPrecRows[0];
  Expr* x0 = ParseCheckedExpr();
  const size_t mark = exprs_.Mark();
  const bool more = tok_ == Tok::COMMA;
  if (more) {
    exprs_.Push(x0);
    while (tok_ == Tok::COMMA) {
      Next();
      Expr* x = ParseCheckedExpr();
      exprs_.Push(x);
    }
  }
  prec_ = old_prec;
  switch (tok_) {
    case Tok::DEFINE:
    case Tok::ASSIGN:
    case Tok::ADD_ASSIGN:
    case Tok::SUB_ASSIGN:
    case Tok::MUL_ASSIGN:
    case Tok::QUO_ASSIGN:
    case Tok::REM_ASSIGN:
    case Tok::AND_ASSIGN:
    case Tok::OR_ASSIGN:
    case Tok::XOR_ASSIGN:
    case Tok::SHL_ASSIGN:
    case Tok::SHR_ASSIGN:
    case Tok::AND_NOT_ASSIGN: {
      // assignment, possibly the head of a range clause
      auto* as = New<ast::AssignStmt>();
      as->start = ast::KnownStart(x0);
      if (more) {
        exprs_.Take(mark, this, &as->lhs);
      } else {
        SetOne(&as->lhs, x0);
      }
      as->tok_pos = tok_pos();
      as->tok = tok_;
      NextInline();
      bool is_range = false;
      if (mode == kRangeOk && tok_ == Tok::RANGE && (as->tok == Tok::DEFINE || as->tok == Tok::ASSIGN)) {
        auto* u = New<ast::UnaryExpr>();
        u->op_pos = tok_pos();
        u->op = Tok::RANGE;
        Next();
        u->x = ParseRhs();
        SetOne(&as->rhs, u);
        is_range = true;
      } else {
        ParseListInline(true, &as->rhs);
      }
      if (as->tok == Tok::DEFINE) CheckAssignStmt(as);
      return {as, is_range};
    }
    default:
      break;
  }
  if (more) {
    exprs_.Drop(mark);
    ErrorExpected(ast::Start(x0), "1 expression");  // go on with the first
  }
  switch (tok_) {
    case Tok::COLON: {
      Pos colon = tok_pos();
      Next();
      if (Ident* label = As<Ident>(x0); mode == kLabelOk && label) {
        auto* s = New<ast::LabeledStmt>();
        s->start = label->name_pos;
        s->label = label;
        s->colon = colon;
        s->stmt = ParseStmt();
        return {s, false};
      }
      // The label may be broken by a token before the ":"; the colon is
      // where the error is most useful.
      Error(colon, "illegal label declaration");
      return {NewBadStmt(ast::Start(x0), colon + 1), false};
    }
    case Tok::ARROW: {
      auto* s = New<ast::SendStmt>();
      s->start = ast::KnownStart(x0);
      s->chan = x0;
      s->arrow = tok_pos();
      Next();
      s->value = ParseRhs();
      return {s, false};
    }
    case Tok::INC:
    case Tok::DEC: {
      auto* s = New<ast::IncDecStmt>();
      s->start = ast::KnownStart(x0);
      s->x = x0;
      s->tok_pos = tok_pos();
      s->tok = tok_;
      Next();
      return {s, false};
    }
    default:
      if (bare) {
        *bare = x0;
        return {nullptr, false};
      }
      return {New<ast::ExprStmt>(Stmt{}, ast::KnownStart(x0), x0), false};  // as in NewIdentAtTok
  }
}

void Parser::CheckAssignStmt(ast::AssignStmt* as) {
  for (Expr* x : as->lhs) {
    if (!As<Ident>(x)) ErrorExpected(ast::Start(x), "identifier on left side of :=");
  }
}

ast::CallExpr* Parser::ParseCallExpr(std::string_view call_type) {
  Expr* x = ParseRhsOrType();  // may be a conversion: (T)(x)
  if (auto* call = As<ast::CallExpr>(x)) return call;
  if (!As<ast::BadExpr>(x)) {
    // only a new error is worth reporting
    Error(SafePos(ast::End(x)), "function must be invoked in " + std::string(call_type) + " statement");
  }
  return nullptr;
}

Stmt* Parser::ParseGoStmt() {
  Pos pos = Pass();
  ast::CallExpr* call = ParseCallExpr("go");
  ExpectSemi();
  if (!call) return NewBadStmt(pos, pos + 2);
  auto* s = New<ast::GoStmt>();
  s->go = pos;
  s->call = call;
  return s;
}

Stmt* Parser::ParseDeferStmt() {
  Pos pos = Pass();
  ast::CallExpr* call = ParseCallExpr("defer");
  ExpectSemi();
  if (!call) return NewBadStmt(pos, pos + 5);
  auto* s = New<ast::DeferStmt>();
  s->defer = pos;
  s->call = call;
  return s;
}

Stmt* Parser::ParseReturnStmt() {
  auto* s = New<ast::ReturnStmt>();
  s->return_pos = tok_pos();
  Pass();
  if (tok_ != Tok::SEMICOLON && tok_ != Tok::RBRACE) ParseListInline(true, &s->results);
  ExpectSemi();
  return s;
}

Stmt* Parser::ParseBranchStmt(Tok tok) {
  auto* s = New<ast::BranchStmt>();
  s->tok_pos = Expect(tok);
  s->tok = tok;
  if (tok != Tok::FALLTHROUGH && tok_ == Tok::IDENT) s->label = ParseIdent();
  ExpectSemi();
  return s;
}

Expr* Parser::NotExpr(Stmt* s, std::string_view want) {
  if (!s) return nullptr;
  std::string_view found = As<ast::AssignStmt>(s) ? "assignment" : "simple statement";
  Error(ast::Start(s), "expected " + std::string(want) + ", found " + std::string(found) +
                           " (missing parentheses around composite literal?)");
  return NewBadExpr(ast::Start(s), SafePos(ast::End(s)));
}

void Parser::ParseIfHeader(Stmt** init, Expr** cond) {
  *init = nullptr;
  *cond = nullptr;
  if (tok_ == Tok::LBRACE) {
    Error(tok_pos(), "missing condition in if statement");
    *cond = NewBadExpr(tok_pos(), tok_pos());
    return;
  }
  int prev_lev = expr_lev_;
  expr_lev_ = -1;
  // Most headers are a condition alone: an expression is taken bare, and
  // made a statement only if it turns out to be the init.
  Expr* x = nullptr;
  if (tok_ != Tok::SEMICOLON) {
    // A var declaration is accepted here, with a complaint.
    if (tok_ == Tok::VAR) {
      Next();
      Error(tok_pos(), "var declaration not allowed in 'IF' initializer");
    }
    *init = ParseSimpleStmt(kBasic, &x).first;
  }
  Stmt* cond_stmt = nullptr;
  Expr* cond_x = nullptr;
  Pos semi_pos = 0;
  std::string_view semi_lit;
  if (tok_ != Tok::LBRACE) {
    if (x) *init = New<ast::ExprStmt>(Stmt{}, ast::KnownStart(x), x);  // as in NewIdentAtTok
    if (tok_ == Tok::SEMICOLON) {
      semi_pos = tok_pos();
      semi_lit = tok_lit();
      Next();
    } else {
      Expect(Tok::SEMICOLON);
    }
    if (tok_ != Tok::LBRACE) cond_stmt = ParseSimpleStmt(kBasic, &cond_x).first;
  } else {
    cond_stmt = *init;
    cond_x = x;
    *init = nullptr;
  }
  if (cond_x) {
    *cond = cond_x;  // checked as it was parsed
  } else if (cond_stmt) {
    *cond = MakeExpr(cond_stmt, "boolean expression");
  } else if (semi_pos) {
    if (semi_lit == "\n") {
      Error(semi_pos, "unexpected newline, expecting { after if clause");
    } else {
      Error(semi_pos, "missing condition in if statement");
    }
  }
  if (!*cond) *cond = NewBadExpr(tok_pos(), tok_pos());  // keep the tree valid
  expr_lev_ = prev_lev;
}

ast::IfStmt* Parser::ParseIfStmt() {
  Level level(this);
  auto* s = New<ast::IfStmt>();
  s->if_pos = Pass();
  ParseIfHeader(&s->init, &s->cond);
  s->body = ParseBlockStmt();
  if (tok_ == Tok::ELSE) {
    Next();
    if (tok_ == Tok::IF) {
      s->else_stmt = ParseIfStmt();
    } else if (tok_ == Tok::LBRACE) {
      s->else_stmt = ParseBody();
      ExpectSemi();
    } else {
      ErrorExpected(tok_pos(), "if statement or block");
      s->else_stmt = NewBadStmt(tok_pos(), tok_pos());
    }
  } else {
    ExpectSemi();
  }
  return s;
}

ast::CaseClause* Parser::ParseCaseClause(bool type_switch) {
  auto* c = New<ast::CaseClause>();
  c->case_pos = tok_pos();
  if (tok_ == Tok::CASE) {
    Next();
    if (type_switch) {
      size_t mark = exprs_.Mark();
      exprs_.Push(ParseType());
      while (tok_ == Tok::COMMA) {
        Next();
        Expr* t = ParseType();
        exprs_.Push(t);
      }
      exprs_.Take(mark, this, &c->list);
    } else {
      ParseList(true, &c->list);
    }
  } else {
    Expect(Tok::DEFAULT);
  }
  c->colon = Expect(Tok::COLON);
  ParseStmtList(&c->body);
  return c;
}

bool IsTypeSwitchAssert(Expr* x) {
  auto* a = As<ast::TypeAssertExpr>(x);
  return a && !a->type;
}

bool Parser::IsTypeSwitchGuard(Stmt* s) {
  if (!s) return false;
  if (auto* es = As<ast::ExprStmt>(s)) return IsTypeSwitchAssert(es->x);  // x.(type)
  if (auto* as = As<ast::AssignStmt>(s)) {
    // v := x.(type)
    if (as->lhs.size() == 1 && as->rhs.size() == 1 && IsTypeSwitchAssert(as->rhs[0])) {
      if (as->tok == Tok::ASSIGN) {
        Error(as->tok_pos, "expected ':=', found '='");  // accepted, with a complaint
        return true;
      }
      return as->tok == Tok::DEFINE;
    }
  }
  return false;
}

Stmt* Parser::ParseSwitchStmt() {
  Pos pos = Pass();
  Stmt* s1 = nullptr;
  Stmt* s2 = nullptr;
  if (tok_ != Tok::LBRACE) {
    int prev_lev = expr_lev_;
    expr_lev_ = -1;
    if (tok_ != Tok::SEMICOLON) s2 = ParseSimpleStmt(kBasic).first;
    if (tok_ == Tok::SEMICOLON) {
      Next();
      s1 = s2;
      s2 = nullptr;
      if (tok_ != Tok::LBRACE) s2 = ParseSimpleStmt(kBasic).first;
    }
    expr_lev_ = prev_lev;
  }
  bool type_switch = IsTypeSwitchGuard(s2);
  auto* body = New<ast::BlockStmt>();
  body->lbrace = Expect(Tok::LBRACE);
  size_t mark = stmts_.Mark();
  while (tok_ == Tok::CASE || tok_ == Tok::DEFAULT) {
    Stmt* c = ParseCaseClause(type_switch);
    stmts_.Push(c);
  }
  stmts_.Take(mark, this, &body->list);
  body->rbrace = Expect(Tok::RBRACE);
  ExpectSemi();
  if (type_switch) {
    auto* s = New<ast::TypeSwitchStmt>();
    s->switch_pos = pos;
    s->init = s1;
    s->assign = s2;
    s->body = body;
    return s;
  }
  auto* s = New<ast::SwitchStmt>();
  s->switch_pos = pos;
  s->init = s1;
  s->tag = MakeExpr(s2, "switch expression");
  s->body = body;
  return s;
}

ast::CommClause* Parser::ParseCommClause() {
  auto* c = New<ast::CommClause>();
  c->case_pos = tok_pos();
  if (tok_ == Tok::CASE) {
    Next();
    List<Expr*> lhs;
    ParseList(false, &lhs);
    if (tok_ == Tok::ARROW) {
      // send
      if (lhs.size() > 1) ErrorExpected(ast::Start(lhs[0]), "1 expression");
      auto* s = New<ast::SendStmt>();
      s->start = ast::KnownStart(lhs[0]);
      s->chan = lhs[0];
      s->arrow = tok_pos();
      Next();
      s->value = ParseRhs();
      c->comm = s;
    } else if (tok_ == Tok::ASSIGN || tok_ == Tok::DEFINE) {
      // receive with assignment
      if (lhs.size() > 2) {
        ErrorExpected(ast::Start(lhs[0]), "1 or 2 expressions");
        while (lhs.size() > 2) lhs.erase(lhs.size() - 1);
      }
      auto* as = New<ast::AssignStmt>();
      as->start = ast::KnownStart(lhs[0]);
      as->lhs = lhs;
      as->tok_pos = tok_pos();
      as->tok = tok_;
      NextInline();
      Expr* rhs = ParseRhs();
      SetOne(&as->rhs, rhs);
      c->comm = as;
    } else {
      // a single receive
      if (lhs.size() > 1) ErrorExpected(ast::Start(lhs[0]), "1 expression");
      auto* s = New<ast::ExprStmt>();
      s->start = ast::KnownStart(lhs[0]);
      s->x = lhs[0];
      c->comm = s;
    }
  } else {
    Expect(Tok::DEFAULT);
  }
  c->colon = Expect(Tok::COLON);
  ParseStmtList(&c->body);
  return c;
}

Stmt* Parser::ParseSelectStmt() {
  auto* s = New<ast::SelectStmt>();
  s->select_pos = Pass();
  auto* body = New<ast::BlockStmt>();
  body->lbrace = Expect(Tok::LBRACE);
  size_t mark = stmts_.Mark();
  while (tok_ == Tok::CASE || tok_ == Tok::DEFAULT) {
    Stmt* c = ParseCommClause();
    stmts_.Push(c);
  }
  stmts_.Take(mark, this, &body->list);
  body->rbrace = Expect(Tok::RBRACE);
  ExpectSemi();
  s->body = body;
  return s;
}

Stmt* Parser::ParseForStmt() {
  Pos pos = Pass();
  Stmt* s1 = nullptr;
  Stmt* s2 = nullptr;
  Stmt* s3 = nullptr;
  Expr* cond = nullptr;  // s2 when an expression, taken bare (as in ParseIfHeader)
  bool is_range = false;
  if (tok_ != Tok::LBRACE) {
    int prev_lev = expr_lev_;
    expr_lev_ = -1;
    if (tok_ != Tok::SEMICOLON) {
      if (tok_ == Tok::RANGE) {
        // "for range x": an assignment without left-hand side
        auto* u = New<ast::UnaryExpr>();
        u->op_pos = tok_pos();
        u->op = Tok::RANGE;
        Next();
        u->x = ParseRhs();
        auto* as = New<ast::AssignStmt>();
        SetOne(&as->rhs, u);
        s2 = as;
        is_range = true;
      } else {
        std::tie(s2, is_range) = ParseSimpleStmt(kRangeOk, &cond);
      }
    }
    if (!is_range && tok_ == Tok::SEMICOLON) {
      Next();
      s1 = cond ? New<ast::ExprStmt>(Stmt{}, ast::KnownStart(cond), cond) : s2;  // as in NewIdentAtTok
      s2 = nullptr;
      cond = nullptr;
      if (tok_ != Tok::SEMICOLON) s2 = ParseSimpleStmt(kBasic, &cond).first;
      ExpectSemi();
      if (tok_ != Tok::LBRACE) s3 = ParseSimpleStmt(kBasic).first;
    }
    expr_lev_ = prev_lev;
  }
  ast::BlockStmt* body = ParseBlockStmt();
  ExpectSemi();
  if (is_range) {
    auto* as = static_cast<ast::AssignStmt*>(s2);
    auto* r = New<ast::RangeStmt>();
    switch (as->lhs.size()) {
      case 0:
        break;
      case 1:
        r->key = as->lhs[0];
        break;
      case 2:
        r->key = as->lhs[0];
        r->value = as->lhs[1];
        break;
      default:
        ErrorExpected(ast::Start(as->lhs.back()), "at most 2 expressions");
        return NewBadStmt(pos, SafePos(ast::End(body)));
    }
    auto* u = static_cast<ast::UnaryExpr*>(as->rhs[0]);
    r->for_pos = pos;
    r->tok_pos = as->tok_pos;
    r->tok = as->tok;
    r->range_pos = u->op_pos;
    r->x = u->x;
    r->body = body;
    return r;
  }
  auto* f = New<ast::ForStmt>();
  f->for_pos = pos;
  f->init = s1;
  f->cond = cond ? cond : MakeExpr(s2, "boolean or range expression");
  f->post = s3;
  f->body = body;
  return f;
}

Stmt* Parser::ParseStmt() {
  Level level(this);
  switch (tok_) {
    case Tok::CONST:
    case Tok::TYPE:
    case Tok::VAR: {
      auto* s = New<ast::DeclStmt>();
      s->start = tok_pos();
      s->decl = static_cast<ast::GenDecl*>(ParseDecl(Sync::kStmtStart));
      return s;
    }
    case Tok::IDENT:
    case Tok::INT:
    case Tok::FLOAT:
    case Tok::IMAG:
    case Tok::CHAR:
    case Tok::STRING:
    case Tok::FUNC:
    case Tok::LPAREN:
    case Tok::LBRACK:
    case Tok::STRUCT:
    case Tok::MAP:
    case Tok::CHAN:
    case Tok::INTERFACE:
    case Tok::ADD:
    case Tok::SUB:
    case Tok::MUL:
    case Tok::AND:
    case Tok::XOR:
    case Tok::ARROW:
    case Tok::NOT: {
      Stmt* s = ParseSimpleStmtInline(kLabelOk).first;
      // A labeled statement has consumed its statement and its semicolon.
      if (!As<ast::LabeledStmt>(s)) ExpectSemi();
      return s;
    }
    case Tok::GO:
      return ParseGoStmt();
    case Tok::DEFER:
      return ParseDeferStmt();
    case Tok::RETURN:
      return ParseReturnStmt();
    case Tok::BREAK:
    case Tok::CONTINUE:
    case Tok::GOTO:
    case Tok::FALLTHROUGH:
      return ParseBranchStmt(tok_);
    case Tok::LBRACE: {
      Stmt* s = ParseBody();
      ExpectSemi();
      return s;
    }
    case Tok::IF:
      return ParseIfStmt();
    case Tok::SWITCH:
      return ParseSwitchStmt();
    case Tok::SELECT:
      return ParseSelectStmt();
    case Tok::FOR:
      return ParseForStmt();
    case Tok::SEMICOLON: {
      auto* s = New<ast::EmptyStmt>();
      s->semicolon = tok_pos();
      s->implicit = tok_lit() == "\n";
      Next();
      return s;
    }
    case Tok::RBRACE: {
      // a semicolon may be left out before "}"
      auto* s = New<ast::EmptyStmt>();
      s->semicolon = tok_pos();
      s->implicit = true;
      return s;
    }
    default: {
      Pos pos = tok_pos();
      ErrorExpected(pos, "statement");
      Advance(Sync::kStmtStart);
      return NewBadStmt(pos, tok_pos());
    }
  }
}

// ---- declarations -----------------------------------------------------------

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UnquoteString decodes a string literal as Go's strconv.Unquote does,
// failing where it would.
bool UnquoteString(std::string_view lit, std::string* out) {
  out->clear();
  if (lit.size() < 2 || lit.front() != lit.back()) return false;
  std::string_view in = lit.substr(1, lit.size() - 2);
  if (lit.front() == '`') {
    if (in.find('`') != std::string_view::npos) return false;
    for (char c : in) {
      if (c != '\r') out->push_back(c);
    }
    return true;
  }
  if (lit.front() != '"') return false;
  for (size_t i = 0; i < in.size();) {
    char c = in[i];
    if (c == '\n' || c == '"') return false;
    if (c != '\\') {
      out->push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= in.size()) return false;
    char e = in[i + 1];
    i += 2;
    switch (e) {
      case 'a': out->push_back('\a'); break;
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'v': out->push_back('\v'); break;
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'x':
      case 'u':
      case 'U': {
        size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        if (i + n > in.size()) return false;
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k) {
          int d = HexVal(in[i + k]);
          if (d < 0) return false;
          v = v << 4 | static_cast<uint32_t>(d);
        }
        i += n;
        if (e == 'x') {
          out->push_back(static_cast<char>(v));
        } else {
          if (v > platform::unicode::kMaxRune || (v >= 0xD800 && v < 0xE000)) return false;
          platform::unicode::AppendRune(out, v);
        }
        break;
      }
      default: {
        if (e < '0' || e > '7') return false;
        if (i + 2 > in.size()) return false;
        uint32_t v = static_cast<uint32_t>(e - '0');
        for (size_t k = 0; k < 2; ++k) {
          char d = in[i + k];
          if (d < '0' || d > '7') return false;
          v = v * 8 + static_cast<uint32_t>(d - '0');
        }
        if (v > 255) return false;
        i += 2;
        out->push_back(static_cast<char>(v));
      }
    }
  }
  return true;
}

// ValidImportPath: a non-empty path of graphic, non-space characters
// without the characters that no build system allows in one.
constexpr std::string_view kIllegalInImportPath = "!\"#$%&'()*,:;<=>?[\\]^{|}`";
// kPlainPathByte tells the ASCII characters allowed in an import path.
constexpr auto kPlainPathByte = [] {
  std::array<bool, 256> t{};
  for (int c = '!'; c < 0x7f; ++c) t[c] = kIllegalInImportPath.find(static_cast<char>(c)) == std::string_view::npos;
  return t;
}();

bool ValidImportPath(std::string_view lit) {
  // Most paths are plain ASCII in double quotes, with no escapes (a
  // backslash is illegal anyway): valid as they stand.
  if (lit.size() > 2 && lit.front() == '"' && lit.back() == '"') {
    size_t i = 1;
    while (i + 1 < lit.size() && kPlainPathByte[static_cast<unsigned char>(lit[i])]) ++i;
    if (i + 1 == lit.size()) return true;
  }
  constexpr std::string_view kIllegal = kIllegalInImportPath;
  std::string s;
  if (!UnquoteString(lit, &s) || s.empty()) return false;
  std::string_view rest = s;
  while (!rest.empty()) {
    platform::unicode::Decoded d = platform::unicode::DecodeRune(rest);
    char32_t r = d.rune;
    // Graphic and not a space: printable, less the one space IsPrint takes.
    if (r == platform::unicode::kRuneError || r == ' ' || !platform::unicode::IsPrint(r)) return false;
    if (r < 0x80 && kIllegal.find(static_cast<char>(r)) != std::string_view::npos) return false;
    rest.remove_prefix(static_cast<size_t>(d.size));
  }
  return true;
}

ast::Spec* Parser::ParseImportSpec(ast::CommentGroup* doc) {
  auto* spec = New<ast::ImportSpec>();
  spec->doc = doc;
  if (tok_ == Tok::PERIOD) {
    spec->name = NewIdent(tok_pos(), ".");
    Next();
  } else if (tok_ == Tok::IDENT) {
    spec->name = ParseIdent();
  }
  auto* path = New<ast::BasicLit>();
  path->value_pos = tok_pos();
  path->lit_kind = Tok::STRING;
  if (tok_ == Tok::STRING) {
    path->value = OwnedLit();
    if (!ValidImportPath(tok_lit())) Error(tok_pos(), "invalid import path: " + std::string(tok_lit()));
    Next();
  } else {
    Expect(Tok::STRING);
  }
  spec->path = path;
  ExpectSemi();  // before reading the line comment
  spec->comment = LineComment();
  imports_.Push(spec);
  return spec;
}

ast::Spec* Parser::ParseValueSpec(ast::CommentGroup* doc, Tok keyword, int iota) {
  auto* spec = New<ast::ValueSpec>();
  spec->doc = doc;
  Pos pos = tok_pos();
  ParseIdentList(&spec->names);
  // Most specs go on with "=": no type there, and short of the limit the
  // level TryIdentOrType would count cannot fail.
  if (tok_ != Tok::ASSIGN || nest_ >= kMaxNestingDepth) spec->type = TryIdentOrType();
  // An initialization is always accepted, for better recovery.
  if (tok_ == Tok::ASSIGN) {
    NextInline();
    ParseListInline(true, &spec->values);
  }
  ExpectSemi();  // before reading the line comment
  if (keyword == Tok::VAR) {
    if (!spec->type && spec->values.empty()) Error(pos, "missing variable type or initialization");
  } else if (keyword == Tok::CONST) {
    if (spec->values.empty() && (iota == 0 || spec->type)) Error(pos, "missing constant value");
  }
  spec->comment = LineComment();
  return spec;
}

void Parser::ParseGenericType(ast::TypeSpec* spec, Pos lbrack, Ident* name0, Expr* typ0) {
  auto* tp = New<ast::FieldList>();
  tp->opening = lbrack;
  ParseParameterList(name0, typ0, Tok::RBRACK, &tp->list);
  tp->closing = Expect(Tok::RBRACK);
  spec->type_params = tp;
  // Type parameters on an alias are left to the type checker.
  if (tok_ == Tok::ASSIGN) {
    spec->assign = tok_pos();
    Next();
  }
  spec->type = ParseType();
}

// IsTypeElem reports whether x is a (possibly parenthesized) type element,
// that is, something that can only be a type and never a value. Operands
// still to look at wait in exprs_: a union may be as deep as it is long.
bool Parser::IsTypeElem(Expr* x) {
  const size_t mark = exprs_.Mark();
  bool found = false;
  while (!found) {
    switch (x->kind) {
      case ast::Kind::ArrayType:
      case ast::Kind::StructType:
      case ast::Kind::FuncType:
      case ast::Kind::InterfaceType:
      case ast::Kind::MapType:
      case ast::Kind::ChanType:
        found = true;
        continue;
      case ast::Kind::BinaryExpr: {
        auto* b = static_cast<ast::BinaryExpr*>(x);
        exprs_.Push(b->y);
        x = b->x;
        continue;
      }
      case ast::Kind::UnaryExpr:
        found = static_cast<ast::UnaryExpr*>(x)->op == Tok::TILDE;
        break;
      case ast::Kind::ParenExpr:
        x = static_cast<ast::ParenExpr*>(x)->x;
        continue;
      default:
        break;
    }
    if (found || exprs_.Count(mark) == 0) break;
    x = exprs_.Pop();
  }
  exprs_.Drop(mark);
  return found;
}

// ExtractName splits x into a name and a type element when x can be read
// as "name element": P*[]int, P([]int), P*E|F|~G. Without force the split
// needs an element that cannot be a value. A lone name gives {name, null};
// no split gives {null, x}. A union E|F|~G is a chain down its left
// operands, walked down and rebuilt in loops since it may be long.
std::pair<Ident*, Expr*> Parser::ExtractName(Expr* x, bool force) {
  const size_t mark = exprs_.Mark();
  Expr* term = x;
  while (auto* b = As<ast::BinaryExpr>(term)) {
    if (b->op != Tok::OR) break;
    force = force || IsTypeElem(b->y);
    exprs_.Push(b);
    term = b->x;
  }
  const bool in_union = exprs_.Count(mark) > 0;
  Ident* name = nullptr;
  Expr* elem = nullptr;
  if (auto* id = As<Ident>(term)) {
    name = id;
  } else if (auto* b = As<ast::BinaryExpr>(term)) {
    if (b->op == Tok::MUL) {
      if (auto* n = As<Ident>(b->x); n && (force || IsTypeElem(b->y))) {
        auto* s = New<ast::StarExpr>();  // name *y
        s->star = b->op_pos;
        s->x = b->y;
        name = n;
        elem = s;
      }
    }
  } else if (auto* c = As<ast::CallExpr>(term)) {
    if (auto* n = As<Ident>(c->fun)) {
      if (c->args.size() == 1 && !c->ellipsis && (force || IsTypeElem(c->args[0]))) {
        name = n;
        elem = c->args[0];
      }
    }
  }
  if (!in_union) {
    if (!name) elem = x;
    return {name, elem};
  }
  if (!name || !elem) {
    exprs_.Drop(mark);
    return {nullptr, x};
  }
  while (exprs_.Count(mark) > 0) {
    auto* op = New<ast::BinaryExpr>();  // name elem|y
    *op = *static_cast<ast::BinaryExpr*>(exprs_.Pop());
    op->start = ast::KnownStart(elem);
    op->x = elem;
    elem = op;
  }
  return {name, elem};
}

ast::Spec* Parser::ParseTypeSpec(ast::CommentGroup* doc) {
  auto* spec = New<ast::TypeSpec>();
  spec->doc = doc;
  spec->name = ParseIdent();
  if (tok_ == Tok::LBRACK) {
    // An array type or a type parameter list.
    Pos lbrack = tok_pos();
    Next();
    if (tok_ == Tok::IDENT) {
      // Either way an expression x follows, which tells them apart. A
      // bound may start with "[" (P []E); since an index expression is no
      // constant array length, name "[" starts a parameter list, and only
      // otherwise does a full expression need parsing.
      Expr* x = ParseIdent();
      if (tok_ != Tok::LBRACK) {
        ++expr_lev_;
        Expr* lhs = ParsePrimaryExpr(x);
        x = ParseBinaryExpr(lhs, token::kLowestPrec + 1, false);
        --expr_lev_;
      }
      // A lone name followed by "]" is an array length; a comma after
      // an element that could be a value makes it a type parameter.
      auto [pname, ptype] = ExtractName(x, tok_ == Tok::COMMA);
      if (pname && (ptype || tok_ != Tok::RBRACK)) {
        ParseGenericType(spec, lbrack, pname, ptype);
      } else {
        spec->type = ParseArrayType(lbrack, x);
      }
    } else {
      spec->type = ParseArrayType(lbrack, nullptr);
    }
  } else {
    if (tok_ == Tok::ASSIGN) {
      spec->assign = tok_pos();  // alias
      Next();
    }
    spec->type = ParseType();
  }
  ExpectSemi();  // before reading the line comment
  spec->comment = LineComment();
  return spec;
}

ast::GenDecl* Parser::ParseGenDecl(Tok keyword) {
  auto* d = New<ast::GenDecl>();
  d->doc = LeadComment();
  d->tok = keyword;
  d->tok_pos = Pass();
  auto spec = [&](ast::CommentGroup* doc, int iota) -> ast::Spec* {
    switch (keyword) {
      case Tok::IMPORT:
        return ParseImportSpec(doc);
      case Tok::TYPE:
        return ParseTypeSpec(doc);
      default:
        return ParseValueSpec(doc, keyword, iota);
    }
  };
  size_t mark = specs_.Mark();
  if (tok_ == Tok::LPAREN) {
    d->lparen = tok_pos();
    Next();
    for (int iota = 0; tok_ != Tok::RPAREN && tok_ != Tok::END_OF_FILE; ++iota) {
      ast::Spec* s = spec(LeadComment(), iota);
      specs_.Push(s);
    }
    specs_.Take(mark, this, &d->specs);
    d->rparen = Expect(Tok::RPAREN);
    ExpectSemi();
  } else {
    SetOne(&d->specs, spec(nullptr, 0));
  }
  return d;
}

ast::FuncDecl* Parser::ParseFuncDecl() {
  auto* d = New<ast::FuncDecl>();
  d->doc = LeadComment();
  auto* type = New<ast::FuncType>();
  type->func_pos = Pass();
  if (tok_ == Tok::LPAREN) ParseParameters(false, nullptr, &d->recv);
  d->name = ParseIdent();
  ParseParameters(true, &type->type_params, &type->params);
  if (d->recv && type->type_params) {
    // Parsed only for a better message and recovery.
    Error(type->type_params->opening, "method must have no type parameters");
    type->type_params = nullptr;
  }
  type->results = ParseResult();
  d->type = type;
  if (tok_ == Tok::LBRACE) {
    d->body = ParseBody();
    ExpectSemi();
  } else if (tok_ == Tok::SEMICOLON) {
    Next();
    if (tok_ == Tok::LBRACE) {
      // "{" of the body on the next line
      Error(tok_pos(), "unexpected semicolon or newline before {");
      d->body = ParseBody();
      ExpectSemi();
    }
  } else {
    ExpectSemi();
  }
  return d;
}

ast::Decl* Parser::ParseDecl(Sync sync) {
  switch (tok_) {
    case Tok::CONST:
    case Tok::VAR:
    case Tok::TYPE:
      return ParseGenDecl(tok_);
    case Tok::FUNC:
      return ParseFuncDecl();
    default: {
      Pos pos = tok_pos();
      ErrorExpected(pos, "declaration");
      Advance(sync);
      auto* d = New<ast::BadDecl>();
      d->from = pos;
      d->to = tok_pos();
      return d;
    }
  }
}

ast::File* Parser::ParseFile() {
  auto* f = New<ast::File>();
  f->file_start = file_->Base();
  f->file_end = file_->Base() + file_->Size();
  f->name = NewIdent(0, {});
  // A scanner error in the first token: most likely no Go source at all.
  if (!errors_->empty()) return f;

  ast::CommentGroup* doc = LeadComment();
  Pos pos = Expect(Tok::PACKAGE);
  Ident* name = ParseIdent();
  ExpectSemi();
  // Errors in the package clause: most likely no Go source either.
  if (!errors_->empty() || bailed_) return f;

  size_t mark = decls_.Mark();
  if (!(mode_ & kPackageClauseOnly)) {
    while (tok_ == Tok::IMPORT) {
      ast::Decl* d = ParseGenDecl(Tok::IMPORT);
      decls_.Push(d);
    }
    if (!(mode_ & kImportsOnly)) {
      while (tok_ != Tok::END_OF_FILE) {
        ast::Decl* d = ParseDecl(Sync::kDeclStart);
        decls_.Push(d);
      }
    }
  }
  if (bailed_) {
    decls_.Drop(mark);
    return f;
  }
  f->doc = doc;
  f->package = pos;
  f->name = name;
  decls_.Take(mark, this, &f->decls);
  imports_.Take(0, this, &f->imports);
  groups_.Take(0, this, &f->comments);
  return f;
}

}  // namespace

ast::File* ParseFile(token::FileSet& fset, std::string_view filename, std::string_view src, ast::Arena& arena,
                     unsigned mode, scanner::ErrorList* errors) {
  scanner::ErrorList local;
  if (!errors) errors = &local;
  errors->errors().clear();
  ast::File* result = nullptr;
  token::File* file = fset.AddFile(filename, static_cast<int>(src.size()));
  if (!file) {
    errors->Add(token::Position{}, "file too large for the position table");
    return arena.New<ast::File>();
  }
  // Real files are shallow and are parsed on the caller's stack. One that
  // runs it short is parsed again from the start on a large stack, which
  // costs less than moving there at every deep point of the file.
  bool done = false;
  if (!platform::stack::Guard().Low()) {
    Parser p(file, src, arena, mode, errors, platform::stack::Guard::kDefaultReserve);
    result = p.ParseFile();
    done = !p.OutOfStack();
  }
  if (!done) {
    errors->errors().clear();
    file->ClearLineInfo();
    platform::stack::RunOnLargeStack([&] {
      Parser p(file, src, arena, mode, errors, 0);
      result = p.ParseFile();
    });
  }
  errors->Sort();
  return result;
}

ast::File* ParseFilePath(token::FileSet& fset, const std::string& path, ast::Arena& arena, unsigned mode,
                         std::string* error, scanner::ErrorList* errors) {
  std::string contents;
  std::string err = platform::fs::ReadFile(path, &contents);
  if (!err.empty()) {
    if (error) *error = err;
    return nullptr;
  }
  std::string_view src = arena.CopyString(contents);
  scanner::ErrorList local;
  if (!errors) errors = &local;
  ast::File* f = ParseFile(fset, path, src, arena, mode, errors);
  if (error) *error = errors->String();
  return f;
}

}  // namespace gofront::parser
