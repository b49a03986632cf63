// The Go syntax tree. Nodes live in an Arena: they are plain structs with a
// kind tag, hold names and literals as views into the source (or into the
// arena), and are never destroyed one by one. Node kinds and fields follow
// the shape of Go's own syntax tree so that a printer can reproduce every
// construct; positions are token::Pos values of the parse's FileSet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gofront/token/position.h"
#include "gofront/token/token.h"

namespace gofront::ast {

using token::Pos;
using token::Tok;

struct Ident;
struct BasicLit;
struct FuncType;
struct BlockStmt;
struct GenDecl;

enum class Kind : uint8_t {
  // comments and fields
  Comment,
  CommentGroup,
  Field,
  FieldList,
  // expressions and types
  BadExpr,
  Ident,
  Ellipsis,
  BasicLit,
  FuncLit,
  CompositeLit,
  ParenExpr,
  SelectorExpr,
  IndexExpr,
  IndexListExpr,
  SliceExpr,
  TypeAssertExpr,
  CallExpr,
  StarExpr,
  UnaryExpr,
  BinaryExpr,
  KeyValueExpr,
  ArrayType,
  StructType,
  FuncType,
  InterfaceType,
  MapType,
  ChanType,
  // statements
  BadStmt,
  DeclStmt,
  EmptyStmt,
  LabeledStmt,
  ExprStmt,
  SendStmt,
  IncDecStmt,
  AssignStmt,
  GoStmt,
  DeferStmt,
  ReturnStmt,
  BranchStmt,
  BlockStmt,
  IfStmt,
  CaseClause,
  SwitchStmt,
  TypeSwitchStmt,
  CommClause,
  SelectStmt,
  ForStmt,
  RangeStmt,
  // specs
  ImportSpec,
  ValueSpec,
  TypeSpec,
  // declarations
  BadDecl,
  GenDecl,
  FuncDecl,
  // file
  File,
};

struct Node {
  Kind kind;  // set by Arena::New
};

// Arena is a bump allocator for one tree. Objects made with New must be
// trivially destructible: the arena frees memory, it runs no destructors.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  [[gnu::always_inline]] void* Allocate(size_t size, size_t align) {
    // Sizes are rounded up to kGrain, so that the next free byte is always
    // aligned for everything but over-aligned types, which take the slow
    // path.
    // The sum cannot wrap: size is that of an object in memory, and user
    // addresses are far below the top.
    size = (size + kGrain - 1) & ~(kGrain - 1);
    const uintptr_t after = reinterpret_cast<uintptr_t>(next_) + size;
    if (align > kGrain || after > reinterpret_cast<uintptr_t>(end_)) return AllocateSlow(size, align);
    void* p = next_;
    next_ = reinterpret_cast<char*>(after);
    return p;
  }
  template <class T, class... Args>
  [[gnu::always_inline]] T* New(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    T* p = new (Allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
    if constexpr (std::is_base_of_v<Node, T>) p->kind = T::kKind;  // nodes know their kind
    return p;
  }
  // CopyString copies s into the arena; the view lives as long as the arena.
  std::string_view CopyString(std::string_view s) {
    if (s.empty()) return {};
    char* d = static_cast<char*>(Allocate(s.size(), 1));
    std::memcpy(d, s.data(), s.size());
    return {d, s.size()};
  }
  size_t BytesAllocated() const { return total_; }
  // BytesUsed is what the objects made so far take: BytesAllocated less
  // the ends of blocks left unused.
  size_t BytesUsed() const { return total_ - wasted_ - static_cast<size_t>(end_ - next_); }

 private:
  static constexpr size_t kGrain = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;
  void* AllocateSlow(size_t size, size_t align);
  // Each block starts with a BlockHeader that links it to the one before,
  // so that an arena needs no list of its own (which would cost every tree
  // an allocation).
  struct BlockHeader {
    char* prev;
    size_t size;
  };
  static constexpr size_t kHeader =
      (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  char* block_ = nullptr;  // the current block, header first
  // The current block's room is [block_ + kHeader, end_); next_ is its
  // first free byte.
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t total_ = 0;
  size_t wasted_ = 0;  // ends of earlier blocks
};

// List is a growable array of T (a pointer type) in an arena. Growing copies
// into new arena storage; the old storage is simply abandoned.
template <class T>
class List {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& front() { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }

  void push_back(Arena& a, T v) { insert(a, size_, v); }
  void insert(Arena& a, size_t at, T v) {
    if (size_ == cap_) Grow(a, cap_ ? cap_ * 2 : 4);
    for (size_t i = size_; i > at; --i) data_[i] = data_[i - 1];
    data_[at] = v;
    ++size_;
  }
  void erase(size_t at) {
    for (size_t i = at; i + 1 < size_; ++i) data_[i] = data_[i + 1];
    --size_;
  }
  void clear() { size_ = 0; }
  // AssignOne makes the list the one element v, the most common list (used
  // by the parser).
  [[gnu::always_inline]] void AssignOne(Arena& a, T v) {
    data_ = static_cast<T*>(a.Allocate(sizeof(T), alignof(T)));
    data_[0] = v;
    size_ = cap_ = 1;
  }
  // Adopt makes the list the n elements at data, storage that lives as
  // long as the tree (used by the parser, which takes it itself).
  void Adopt(T* data, size_t n) {
    data_ = data;
    size_ = cap_ = static_cast<uint32_t>(n);
  }
  // Assign copies a whole vector in one allocation.
  void Assign(Arena& a, const T* v, size_t n) {
    if (n == 0) {
      size_ = 0;
      return;
    }
    data_ = static_cast<T*>(a.Allocate(n * sizeof(T), alignof(T)));
    // A list of one, the most common, is not worth a call to memcpy.
    if (n == 1) {
      data_[0] = v[0];
    } else {
      std::memcpy(static_cast<void*>(data_), v, n * sizeof(T));
    }
    size_ = cap_ = static_cast<uint32_t>(n);
  }

 private:
  void Grow(Arena& a, size_t n) {
    T* d = static_cast<T*>(a.Allocate(n * sizeof(T), alignof(T)));
    if (size_) std::memcpy(static_cast<void*>(d), data_, size_ * sizeof(T));
    data_ = d;
    cap_ = static_cast<uint32_t>(n);
  }
  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

// The four families. They add no fields; they make signatures say what a
// slot may hold, as Go's interfaces do.
struct Expr : Node {};
struct Stmt : Node {};
struct Spec : Node {};
struct Decl : Node {};

// Checked down-casts: As<Ident>(n) is n as Ident* when n is an Ident, else
// nullptr (also for a null n).
template <class T, class N>
T* As(N* n) {
  return n && n->kind == T::kKind ? static_cast<T*>(n) : nullptr;
}
template <class T, class N>
const T* As(const N* n) {
  return n && n->kind == T::kKind ? static_cast<const T*>(n) : nullptr;
}

// A kind's one-byte fields (tokens, flags) come before its first position,
// in the bytes after the kind that would otherwise be padding: the nodes
// stay small, and many trees are built one after another. The parser makes
// some kinds with their fields in this order (Arena::New's arguments): a
// field that moves must move there too (a mismatch of types will not
// compile, one of two positions would).
#define GOFRONT_NODE(Name, Base) \
  struct Name : Base {           \
    static constexpr Kind kKind = Kind::Name;
#define GOFRONT_END \
  }                 \
  ;

// ---- Comments --------------------------------------------------------------

// Comment is one // or /* */ comment; text includes the markers and, for
// //-comments, excludes the newline.
GOFRONT_NODE(Comment, Node)
Pos slash = 0;
std::string_view text;
GOFRONT_END

// CommentGroup is a run of comments with no token and no blank line between.
GOFRONT_NODE(CommentGroup, Node)
Pos start = 0;  // see Start
List<Comment*> list;
GOFRONT_END

// ---- Fields ----------------------------------------------------------------

// Field is a struct field, method, parameter, result or type parameter.
GOFRONT_NODE(Field, Node)
Pos start = 0;  // see Start
CommentGroup* doc = nullptr;
List<Ident*> names;  // empty for anonymous / embedded fields
Expr* type = nullptr;       // may be null for an incomplete parameter list
BasicLit* tag = nullptr;
CommentGroup* comment = nullptr;  // line comment
GOFRONT_END

GOFRONT_NODE(FieldList, Node)
Pos opening = 0;  // ( [ { or 0
List<Field*> list;
Pos closing = 0;
GOFRONT_END

// ---- Expressions -----------------------------------------------------------

GOFRONT_NODE(BadExpr, Expr)
Pos from = 0, to = 0;
GOFRONT_END

GOFRONT_NODE(Ident, Expr)
Pos name_pos = 0;
std::string_view name;
GOFRONT_END

// Ellipsis is "..." in a parameter list or an array length ([...]T).
GOFRONT_NODE(Ellipsis, Expr)
Pos ellipsis = 0;
Expr* elt = nullptr;  // may be null
GOFRONT_END

GOFRONT_NODE(BasicLit, Expr)
Tok lit_kind = Tok::ILLEGAL;  // INT, FLOAT, IMAG, CHAR or STRING
Pos value_pos = 0;
std::string_view value;  // source text, quotes included
GOFRONT_END

GOFRONT_NODE(FuncLit, Expr)
Pos start = 0;  // see Start
FuncType* type = nullptr;
BlockStmt* body = nullptr;
GOFRONT_END

GOFRONT_NODE(CompositeLit, Expr)
bool incomplete = false;  // elements were dropped by error recovery
Pos start = 0;            // see Start
Expr* type = nullptr;     // may be null
Pos lbrace = 0;
Pos rbrace = 0;
List<Expr*> elts;
GOFRONT_END

GOFRONT_NODE(ParenExpr, Expr)
Pos lparen = 0;
Expr* x = nullptr;
Pos rparen = 0;
GOFRONT_END

GOFRONT_NODE(SelectorExpr, Expr)
Pos start = 0;  // see Start
Expr* x = nullptr;
Ident* sel = nullptr;
GOFRONT_END

GOFRONT_NODE(IndexExpr, Expr)
Pos start = 0;  // see Start
Expr* x = nullptr;
Pos lbrack = 0;
Pos rbrack = 0;
Expr* index = nullptr;
GOFRONT_END

// IndexListExpr is an instantiation with more than one type argument.
GOFRONT_NODE(IndexListExpr, Expr)
Pos start = 0;  // see Start
Expr* x = nullptr;
Pos lbrack = 0;
Pos rbrack = 0;
List<Expr*> indices;
GOFRONT_END

GOFRONT_NODE(SliceExpr, Expr)
bool slice3 = false;
Pos start = 0;  // see Start
Expr* x = nullptr;
Pos lbrack = 0;
Pos rbrack = 0;
Expr* low = nullptr;
Expr* high = nullptr;
Expr* max = nullptr;
GOFRONT_END

// TypeAssertExpr: x.(type) has a null type.
GOFRONT_NODE(TypeAssertExpr, Expr)
Pos start = 0;  // see Start
Expr* x = nullptr;
Pos lparen = 0;
Pos rparen = 0;
Expr* type = nullptr;
GOFRONT_END

GOFRONT_NODE(CallExpr, Expr)
Pos start = 0;  // see Start
Expr* fun = nullptr;
Pos lparen = 0;
List<Expr*> args;
Pos ellipsis = 0;  // position of "..." or 0
Pos rparen = 0;
GOFRONT_END

// StarExpr is *x, as expression or pointer type.
GOFRONT_NODE(StarExpr, Expr)
Pos star = 0;
Expr* x = nullptr;
GOFRONT_END

GOFRONT_NODE(UnaryExpr, Expr)
Tok op = Tok::ILLEGAL;
Pos op_pos = 0;
Expr* x = nullptr;
GOFRONT_END

GOFRONT_NODE(BinaryExpr, Expr)
Pos start = 0;  // see Start
Expr* x = nullptr;
Pos op_pos = 0;
Tok op = Tok::ILLEGAL;
Expr* y = nullptr;
GOFRONT_END

GOFRONT_NODE(KeyValueExpr, Expr)
Pos start = 0;  // see Start
Expr* key = nullptr;
Pos colon = 0;
Expr* value = nullptr;
GOFRONT_END

// ArrayType: len is null for a slice type, an Ellipsis for [...]T.
GOFRONT_NODE(ArrayType, Expr)
Pos lbrack = 0;
Expr* len = nullptr;
Expr* elt = nullptr;
GOFRONT_END

GOFRONT_NODE(StructType, Expr)
bool incomplete = false;
Pos struct_pos = 0;
FieldList* fields = nullptr;
GOFRONT_END

// FuncType: func_pos is the "func" keyword's position, also for the type
// of a FuncDecl (as in Go's parser); it is 0 for an interface method.
GOFRONT_NODE(FuncType, Expr)
Pos func_pos = 0;
FieldList* type_params = nullptr;  // may be null
FieldList* params = nullptr;
FieldList* results = nullptr;  // may be null
GOFRONT_END

GOFRONT_NODE(InterfaceType, Expr)
bool incomplete = false;
Pos interface_pos = 0;
FieldList* methods = nullptr;  // methods and embedded elements
GOFRONT_END

GOFRONT_NODE(MapType, Expr)
Pos map_pos = 0;
Expr* key = nullptr;
Expr* value = nullptr;
GOFRONT_END

enum ChanDir : uint8_t { kSend = 1, kRecv = 2 };

GOFRONT_NODE(ChanType, Expr)
Pos begin = 0;  // "chan" or "<-" (whichever comes first)
Pos arrow = 0;  // "<-" or 0
uint8_t dir = kSend | kRecv;
Expr* value = nullptr;
GOFRONT_END

// ---- Statements ------------------------------------------------------------

GOFRONT_NODE(BadStmt, Stmt)
Pos from = 0, to = 0;
GOFRONT_END

GOFRONT_NODE(DeclStmt, Stmt)
Pos start = 0;            // see Start
GenDecl* decl = nullptr;  // a const, type or var declaration
GOFRONT_END

// EmptyStmt: implicit when the semicolon was inserted (or is missing).
GOFRONT_NODE(EmptyStmt, Stmt)
bool implicit = false;
Pos semicolon = 0;
GOFRONT_END

GOFRONT_NODE(LabeledStmt, Stmt)
Pos start = 0;  // see Start
Ident* label = nullptr;
Pos colon = 0;
Stmt* stmt = nullptr;
GOFRONT_END

GOFRONT_NODE(ExprStmt, Stmt)
Pos start = 0;  // see Start
Expr* x = nullptr;
GOFRONT_END

GOFRONT_NODE(SendStmt, Stmt)
Pos start = 0;  // see Start
Expr* chan = nullptr;
Pos arrow = 0;
Expr* value = nullptr;
GOFRONT_END

GOFRONT_NODE(IncDecStmt, Stmt)
Pos start = 0;  // see Start
Expr* x = nullptr;
Pos tok_pos = 0;
Tok tok = Tok::ILLEGAL;  // INC or DEC
GOFRONT_END

GOFRONT_NODE(AssignStmt, Stmt)
Pos start = 0;  // see Start
List<Expr*> lhs;
Pos tok_pos = 0;
Tok tok = Tok::ILLEGAL;  // ASSIGN, DEFINE or an op-assign
List<Expr*> rhs;
GOFRONT_END

GOFRONT_NODE(GoStmt, Stmt)
Pos go = 0;
CallExpr* call = nullptr;
GOFRONT_END

GOFRONT_NODE(DeferStmt, Stmt)
Pos defer = 0;
CallExpr* call = nullptr;
GOFRONT_END

GOFRONT_NODE(ReturnStmt, Stmt)
Pos return_pos = 0;
List<Expr*> results;
GOFRONT_END

// BranchStmt: break, continue, goto or fallthrough.
GOFRONT_NODE(BranchStmt, Stmt)
Tok tok = Tok::ILLEGAL;
Pos tok_pos = 0;
Ident* label = nullptr;
GOFRONT_END

GOFRONT_NODE(BlockStmt, Stmt)
Pos lbrace = 0;
List<Stmt*> list;
Pos rbrace = 0;  // 0 when missing
GOFRONT_END

GOFRONT_NODE(IfStmt, Stmt)
Pos if_pos = 0;
Stmt* init = nullptr;
Expr* cond = nullptr;
BlockStmt* body = nullptr;
Stmt* else_stmt = nullptr;  // IfStmt or BlockStmt, or null
GOFRONT_END

// CaseClause: list is empty for "default".
GOFRONT_NODE(CaseClause, Stmt)
Pos case_pos = 0;
List<Expr*> list;
Pos colon = 0;
List<Stmt*> body;
GOFRONT_END

GOFRONT_NODE(SwitchStmt, Stmt)
Pos switch_pos = 0;
Stmt* init = nullptr;
Expr* tag = nullptr;
BlockStmt* body = nullptr;  // of CaseClauses
GOFRONT_END

GOFRONT_NODE(TypeSwitchStmt, Stmt)
Pos switch_pos = 0;
Stmt* init = nullptr;
Stmt* assign = nullptr;  // x := y.(type) or y.(type)
BlockStmt* body = nullptr;
GOFRONT_END

// CommClause: comm is null for "default".
GOFRONT_NODE(CommClause, Stmt)
Pos case_pos = 0;
Stmt* comm = nullptr;
Pos colon = 0;
List<Stmt*> body;
GOFRONT_END

GOFRONT_NODE(SelectStmt, Stmt)
Pos select_pos = 0;
BlockStmt* body = nullptr;  // of CommClauses
GOFRONT_END

GOFRONT_NODE(ForStmt, Stmt)
Pos for_pos = 0;
Stmt* init = nullptr;
Expr* cond = nullptr;
Stmt* post = nullptr;
BlockStmt* body = nullptr;
GOFRONT_END

// RangeStmt: tok is ILLEGAL when there is no key (for range x).
GOFRONT_NODE(RangeStmt, Stmt)
Tok tok = Tok::ILLEGAL;
Pos for_pos = 0;
Expr* key = nullptr;
Expr* value = nullptr;
Pos tok_pos = 0;
Pos range_pos = 0;
Expr* x = nullptr;
BlockStmt* body = nullptr;
GOFRONT_END

// ---- Specs -----------------------------------------------------------------

GOFRONT_NODE(ImportSpec, Spec)
Pos start = 0;  // see Start
CommentGroup* doc = nullptr;
Ident* name = nullptr;  // local name (also "." or "_"), or null
BasicLit* path = nullptr;
CommentGroup* comment = nullptr;
Pos end_pos = 0;  // end of the spec; 0 means: end of path
GOFRONT_END

// ValueSpec is one const or var spec.
GOFRONT_NODE(ValueSpec, Spec)
Pos start = 0;  // see Start
CommentGroup* doc = nullptr;
List<Ident*> names;
Expr* type = nullptr;  // may be null
List<Expr*> values;
CommentGroup* comment = nullptr;
GOFRONT_END

GOFRONT_NODE(TypeSpec, Spec)
Pos start = 0;  // see Start
CommentGroup* doc = nullptr;
Ident* name = nullptr;
FieldList* type_params = nullptr;  // may be null
Pos assign = 0;                    // "=" of an alias, or 0
Expr* type = nullptr;
CommentGroup* comment = nullptr;
GOFRONT_END

// ---- Declarations ----------------------------------------------------------

GOFRONT_NODE(BadDecl, Decl)
Pos from = 0, to = 0;
GOFRONT_END

// GenDecl is an import, const, type or var declaration; lparen is 0 for
// the form without parentheses.
GOFRONT_NODE(GenDecl, Decl)
Tok tok = Tok::ILLEGAL;  // IMPORT, CONST, TYPE or VAR
Pos start = 0;           // see Start
CommentGroup* doc = nullptr;
Pos tok_pos = 0;
Pos lparen = 0;
Pos rparen = 0;
List<Spec*> specs;
GOFRONT_END

GOFRONT_NODE(FuncDecl, Decl)
Pos start = 0;  // see Start
CommentGroup* doc = nullptr;
FieldList* recv = nullptr;  // null for functions
Ident* name = nullptr;
FuncType* type = nullptr;
BlockStmt* body = nullptr;  // null for a declaration without body
GOFRONT_END

// ---- File ------------------------------------------------------------------

GOFRONT_NODE(File, Node)
Pos start = 0;  // see Start
CommentGroup* doc = nullptr;
Pos package = 0;
Ident* name = nullptr;
List<Decl*> decls;
Pos file_start = 0, file_end = 0;  // the whole file's range
List<ImportSpec*> imports;          // every import spec of the file
List<CommentGroup*> comments;       // every comment group, in source order
GOFRONT_END

#undef GOFRONT_NODE
#undef GOFRONT_END

// Start and end positions of a node, as Go's Pos() and End(): the end is
// the position just past the node's last character.
//
// Every kind has a position first, at a fixed offset after the kind (a
// one-byte field may fill the gap between them): most their own first
// token's, the others (whose syntax begins with a child: a call with its
// function, a binary expression with its left operand, ...) a field
// start. There the parser puts the node's start where it is cheap to know
// and safe to keep (not for comments, imports and declarations, whose
// positions tools may move later), so that Start rarely walks down the
// tree; 0 there means not known.
Pos Start(const Node* n);
Pos End(const Node* n);

// KnownStart is the start of n if n holds it, else 0; it never walks (see
// Start). The parser fills in the field start of a new node from its
// first child's.
inline constexpr size_t kLeadingPosOffset = 4;
inline Pos KnownStart(const Node* n) {
  Pos p;
  std::memcpy(&p, reinterpret_cast<const char*>(n) + kLeadingPosOffset, sizeof p);
  return p;
}

// StartWalk is Start for a node that does not know its start: it walks
// down to the child that does.
Pos StartWalk(const Node* n);
inline Pos Start(const Node* n) {
  if (!n) return 0;
  const Pos p = KnownStart(n);
  return p != 0 ? p : StartWalk(n);
}

// Inspect calls f for n and, while f returns true, for its children in
// source order, depth-first; after the children of a node it calls
// f(nullptr). Null children are skipped.
template <class F>
void Inspect(Node* n, F&& f);

// Children calls f for every direct non-null child of n, in source order.
void ForEachChild(Node* n, void (*f)(Node* child, void* ctx), void* ctx);

template <class F>
void Inspect(Node* n, F&& f) {
  if (!n || !f(n)) return;
  struct Ctx {
    std::remove_reference_t<F>* f;
  } ctx{&f};
  ForEachChild(
      n, [](Node* c, void* p) { Inspect(c, *static_cast<Ctx*>(p)->f); }, &ctx);
  f(static_cast<Node*>(nullptr));
}

}  // namespace gofront::ast

namespace gofront::ast {

// Dump renders the tree under n for tests and debugging: one line per node
// in Inspect order, indented by depth, with the node's extent and its
// position, token, text and flag fields named as in Go's go/ast, plus
// "Field=nil" for absent children and "#List=n" for list lengths.
// Positions print as offsets from base ("-" for none). A File is followed
// by its imports and comment groups. Not a stable format.
std::string Dump(const Node* n, Pos base);

}  // namespace gofront::ast
