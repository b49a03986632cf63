// Node extents and child traversal. Start and End loop instead of recursing
// so that a left-leaning chain of 100000 binary expressions costs no stack.
#include "gofront/ast/ast.h"

#include <cstddef>

namespace gofront::ast {

namespace {

// The cast is unchecked, so T must be the type that n->kind names. The callers below keep to this
// by casting inside the case of that very kind, or after testing the kind.
template <class T>
const T* Cast(const Node* n) {
  return static_cast<const T*>(n);
}

// Every kind's first position is at kLeadingPosOffset, right after the
// kind: the start of the node, or 0 when Start must walk down to find it.
// (The nodes are not standard-layout, their fields following the base's
// kind, which offsetof supports with a warning.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CommentGroup, start) == kLeadingPosOffset);
// Most types asserted with a field called start begin with a child, so their own first token gives
// no position: the field holds the child's start, or 0 to have StartWalk find it. A field inserted
// ahead of it in one of these types stops the build here. A new node kind needs its own line,
// since the list is written out by hand.
static_assert(offsetof(Field, start) == kLeadingPosOffset);
static_assert(offsetof(FuncLit, start) == kLeadingPosOffset);
static_assert(offsetof(LabeledStmt, start) == kLeadingPosOffset);
static_assert(offsetof(DeclStmt, start) == kLeadingPosOffset);
static_assert(offsetof(ImportSpec, start) == kLeadingPosOffset);
static_assert(offsetof(ValueSpec, start) == kLeadingPosOffset);
static_assert(offsetof(TypeSpec, start) == kLeadingPosOffset);
static_assert(offsetof(GenDecl, start) == kLeadingPosOffset);
static_assert(offsetof(FuncDecl, start) == kLeadingPosOffset);
static_assert(offsetof(File, start) == kLeadingPosOffset);
// For most of the types from here on the leading field is the position of the node's own first
// token, so it serves both as ordinary data and as the start. FieldList::opening and
// FuncType::func_pos can be 0 in a well-formed tree, and StartWalk then goes on to a child.
static_assert(offsetof(Comment, slash) == kLeadingPosOffset);
static_assert(offsetof(FieldList, opening) == kLeadingPosOffset);
static_assert(offsetof(BadExpr, from) == kLeadingPosOffset);
static_assert(offsetof(Ident, name_pos) == kLeadingPosOffset);
static_assert(offsetof(Ellipsis, ellipsis) == kLeadingPosOffset);
static_assert(offsetof(BasicLit, value_pos) == kLeadingPosOffset);
static_assert(offsetof(CompositeLit, start) == kLeadingPosOffset);
static_assert(offsetof(ParenExpr, lparen) == kLeadingPosOffset);
static_assert(offsetof(SelectorExpr, start) == kLeadingPosOffset);
static_assert(offsetof(IndexExpr, start) == kLeadingPosOffset);
static_assert(offsetof(IndexListExpr, start) == kLeadingPosOffset);
static_assert(offsetof(SliceExpr, start) == kLeadingPosOffset);
static_assert(offsetof(TypeAssertExpr, start) == kLeadingPosOffset);
static_assert(offsetof(CallExpr, start) == kLeadingPosOffset);
static_assert(offsetof(StarExpr, star) == kLeadingPosOffset);
static_assert(offsetof(UnaryExpr, op_pos) == kLeadingPosOffset);
static_assert(offsetof(BinaryExpr, start) == kLeadingPosOffset);
static_assert(offsetof(KeyValueExpr, start) == kLeadingPosOffset);
static_assert(offsetof(ArrayType, lbrack) == kLeadingPosOffset);
static_assert(offsetof(StructType, struct_pos) == kLeadingPosOffset);
static_assert(offsetof(FuncType, func_pos) == kLeadingPosOffset);
static_assert(offsetof(InterfaceType, interface_pos) == kLeadingPosOffset);
static_assert(offsetof(MapType, map_pos) == kLeadingPosOffset);
static_assert(offsetof(ChanType, begin) == kLeadingPosOffset);
static_assert(offsetof(BadStmt, from) == kLeadingPosOffset);
static_assert(offsetof(EmptyStmt, semicolon) == kLeadingPosOffset);
static_assert(offsetof(ExprStmt, start) == kLeadingPosOffset);
static_assert(offsetof(SendStmt, start) == kLeadingPosOffset);
static_assert(offsetof(IncDecStmt, start) == kLeadingPosOffset);
static_assert(offsetof(AssignStmt, start) == kLeadingPosOffset);
static_assert(offsetof(GoStmt, go) == kLeadingPosOffset);
static_assert(offsetof(DeferStmt, defer) == kLeadingPosOffset);
static_assert(offsetof(ReturnStmt, return_pos) == kLeadingPosOffset);
static_assert(offsetof(BranchStmt, tok_pos) == kLeadingPosOffset);
static_assert(offsetof(BlockStmt, lbrace) == kLeadingPosOffset);
static_assert(offsetof(IfStmt, if_pos) == kLeadingPosOffset);
static_assert(offsetof(CaseClause, case_pos) == kLeadingPosOffset);
static_assert(offsetof(SwitchStmt, switch_pos) == kLeadingPosOffset);
static_assert(offsetof(TypeSwitchStmt, switch_pos) == kLeadingPosOffset);
static_assert(offsetof(CommClause, case_pos) == kLeadingPosOffset);
static_assert(offsetof(SelectStmt, select_pos) == kLeadingPosOffset);
static_assert(offsetof(ForStmt, for_pos) == kLeadingPosOffset);
static_assert(offsetof(RangeStmt, for_pos) == kLeadingPosOffset);
static_assert(offsetof(BadDecl, from) == kLeadingPosOffset);
#pragma GCC diagnostic pop

// KeywordEnd is the end of the keyword tok at pos. (Out of line, so that
// End needs no registers saved for a call.)
[[gnu::noinline]] Pos KeywordEnd(Pos pos, Tok tok) { return pos + static_cast<Pos>(token::String(tok).size()); }


}  // namespace

// Finds where n begins by stepping to the leftmost child until a node gives a position. The result
// is 0 for a null n, for a node whose leading list is empty, and when a child needed on the way is
// null, because the loop then ends. Doc comments don't count: no case steps to a doc field.
Pos StartWalk(const Node* n) {
  while (n) {
    // Asked again at each level, so the walk ends at the first descendant with a known start and
    // need not reach the leftmost leaf. For a + b + c, parsed as (a + b) + c, a known start on the
    // inner a + b saves the step to a.
    if (const Pos p = KnownStart(n)) return p;
    switch (n->kind) {
      case Kind::Comment:
        return Cast<Comment>(n)->slash;
      case Kind::CommentGroup: {
        auto* g = Cast<CommentGroup>(n);
        // The check has to come before front(), as an empty list has no first element. An empty
        // group has no position, hence 0.
        if (g->list.empty()) return 0;
        n = g->list.front();
        continue;
      }
      case Kind::Field: {
        auto* f = Cast<Field>(n);
        // In "a, b int" the field starts at a. An embedded field or an unnamed parameter has no
        // names and starts at its type; if that is null too, the loop ends and the result is 0.
        n = f->names.empty() ? static_cast<const Node*>(f->type) : f->names.front();
        continue;
      }
      case Kind::FieldList: {
        auto* l = Cast<FieldList>(n);
        // A list may have no opening token, as with the single result in "func() int". It then
        // starts where its first field does.
        if (l->opening) return l->opening;
        if (l->list.empty()) return 0;
        n = l->list.front();
        continue;
      }
      case Kind::BadExpr:
        return Cast<BadExpr>(n)->from;
      case Kind::Ident:
        return Cast<Ident>(n)->name_pos;
      case Kind::Ellipsis:
        return Cast<Ellipsis>(n)->ellipsis;
      case Kind::BasicLit:
        return Cast<BasicLit>(n)->value_pos;
      case Kind::FuncLit:
        // The type carries the func keyword, which comes before the body.
        n = Cast<FuncLit>(n)->type;
        continue;
      case Kind::CompositeLit: {
        auto* c = Cast<CompositeLit>(n);
        // An inner literal may leave out its type, as {1, 2} does in [][]int{{1, 2}}. Its first
        // token is then the brace.
        if (!c->type) return c->lbrace;
        n = c->type;
        continue;
      }
      case Kind::ParenExpr:
        return Cast<ParenExpr>(n)->lparen;
      case Kind::SelectorExpr:
        // Selectors, indexes, slices, type assertions and calls all follow their operand, so the
        // walk goes to the operand. For a.b(c)[i] it passes from the index to the call, then to
        // the selector, then to a.
        n = Cast<SelectorExpr>(n)->x;
        continue;
      case Kind::IndexExpr:
        n = Cast<IndexExpr>(n)->x;
        continue;
      case Kind::IndexListExpr:
        n = Cast<IndexListExpr>(n)->x;
        continue;
      case Kind::SliceExpr:
        n = Cast<SliceExpr>(n)->x;
        continue;
      case Kind::TypeAssertExpr:
        n = Cast<TypeAssertExpr>(n)->x;
        continue;
      case Kind::CallExpr:
        n = Cast<CallExpr>(n)->fun;
        continue;
      case Kind::StarExpr:
        return Cast<StarExpr>(n)->star;
      case Kind::UnaryExpr:
        return Cast<UnaryExpr>(n)->op_pos;
      case Kind::BinaryExpr:
        // Go's binary operators group to the left, so long chains grow on this side. Each operator
        // costs one turn of the loop and no stack frame.
        n = Cast<BinaryExpr>(n)->x;
        continue;
      case Kind::KeyValueExpr:
        n = Cast<KeyValueExpr>(n)->key;
        continue;
      case Kind::ArrayType:
        return Cast<ArrayType>(n)->lbrack;
      case Kind::StructType:
        return Cast<StructType>(n)->struct_pos;
      case Kind::FuncType: {
        auto* t = Cast<FuncType>(n);
        // A method in an interface has a signature without the func keyword, which then starts at
        // its parameters. With neither a keyword nor parameters the value returned is 0.
        if (t->func_pos || !t->params) return t->func_pos;
        n = t->params;
        continue;
      }
      case Kind::InterfaceType:
        return Cast<InterfaceType>(n)->interface_pos;
      case Kind::MapType:
        return Cast<MapType>(n)->map_pos;
      case Kind::ChanType:
        return Cast<ChanType>(n)->begin;
      case Kind::BadStmt:
        return Cast<BadStmt>(n)->from;
      case Kind::DeclStmt:
        n = Cast<DeclStmt>(n)->decl;
        continue;
      case Kind::EmptyStmt:
        return Cast<EmptyStmt>(n)->semicolon;
      case Kind::LabeledStmt:
        n = Cast<LabeledStmt>(n)->label;
        continue;
      case Kind::ExprStmt:
        n = Cast<ExprStmt>(n)->x;
        continue;
      case Kind::SendStmt:
        n = Cast<SendStmt>(n)->chan;
        continue;
      case Kind::IncDecStmt:
        n = Cast<IncDecStmt>(n)->x;
        continue;
      case Kind::AssignStmt: {
        auto* s = Cast<AssignStmt>(n);
        // Without a left side there is no first operand to start from; the operator's position is
        // not used in its place.
        if (s->lhs.empty()) return 0;
        n = s->lhs.front();
        continue;
      }
      case Kind::GoStmt:
        return Cast<GoStmt>(n)->go;
      case Kind::DeferStmt:
        return Cast<DeferStmt>(n)->defer;
      case Kind::ReturnStmt:
        return Cast<ReturnStmt>(n)->return_pos;
      case Kind::BranchStmt:
        return Cast<BranchStmt>(n)->tok_pos;
      case Kind::BlockStmt:
        return Cast<BlockStmt>(n)->lbrace;
      case Kind::IfStmt:
        return Cast<IfStmt>(n)->if_pos;
      case Kind::CaseClause:
        return Cast<CaseClause>(n)->case_pos;
      case Kind::SwitchStmt:
        return Cast<SwitchStmt>(n)->switch_pos;
      case Kind::TypeSwitchStmt:
        return Cast<TypeSwitchStmt>(n)->switch_pos;
      case Kind::CommClause:
        return Cast<CommClause>(n)->case_pos;
      case Kind::SelectStmt:
        return Cast<SelectStmt>(n)->select_pos;
      case Kind::ForStmt:
        return Cast<ForStmt>(n)->for_pos;
      case Kind::RangeStmt:
        return Cast<RangeStmt>(n)->for_pos;
      case Kind::ImportSpec: {
        auto* s = Cast<ImportSpec>(n);
        // The local name comes before the path: f "fmt" starts at f, and plain "fmt" at the quote.
        n = s->name ? static_cast<const Node*>(s->name) : s->path;
        continue;
      }
      case Kind::ValueSpec: {
        auto* s = Cast<ValueSpec>(n);
        if (s->names.empty()) return 0;
        n = s->names.front();
        continue;
      }
      case Kind::TypeSpec:
        n = Cast<TypeSpec>(n)->name;
        continue;
      case Kind::BadDecl:
        return Cast<BadDecl>(n)->from;
      case Kind::GenDecl:
        return Cast<GenDecl>(n)->tok_pos;
      case Kind::FuncDecl:
        // The declaration starts at the func keyword, which is kept in the type, although the
        // receiver and the name stand between that keyword and the parameters.
        n = Cast<FuncDecl>(n)->type;
        continue;
      case Kind::File:
        return Cast<File>(n)->package;
    }
    // Reached when the kind matches no case. The switch has no default label, so a compiler that
    // warns of unhandled enumerators can name a kind that was forgotten; without a case here, such
    // a kind gets 0.
    return 0;
  }
  return 0;
}

// Returns the position just past the last byte of n, so that End minus start is the length in
// bytes. It steps to the last child in source order until a node can compute its end from its own
// fields. As in StartWalk, null nodes and empty nodes without a closing token give 0. Trailing
// comments lie outside the extent: no case steps to a comment field.
Pos End(const Node* n) {
  while (n) {
    // Most walks end at a name.
    if (n->kind == Kind::Ident) {
      // A name of 3 bytes at position 10 ends at 13. The size counts bytes, not characters, which
      // matters for identifiers with letters outside ASCII.
      auto* i = Cast<Ident>(n);
      return i->name_pos + static_cast<Pos>(i->name.size());
    }
    switch (n->kind) {
      case Kind::Comment: {
        auto* c = Cast<Comment>(n);
        return c->slash + static_cast<Pos>(c->text.size());
      }
      case Kind::CommentGroup: {
        auto* g = Cast<CommentGroup>(n);
        if (g->list.empty()) return 0;
        n = g->list.back();
        continue;
      }
      case Kind::Field: {
        auto* f = Cast<Field>(n);
        // Tested from the last part in the source to the first: the tag follows the type, and the
        // type follows the names. Another order would cut the field short, for instance at int in
        // a field that also has a tag.
        if (f->tag) {
          n = f->tag;
        } else if (f->type) {
          n = f->type;
        } else if (!f->names.empty()) {
          n = f->names.back();
        } else {
          return 0;
        }
        continue;
      }
      case Kind::FieldList: {
        auto* l = Cast<FieldList>(n);
        // The closing token is one byte wide: with it at position 20 the list ends at 21. A
        // position of 0 means that there is no such token, and the last field decides.
        if (l->closing) return l->closing + 1;
        if (l->list.empty()) return 0;
        n = l->list.back();
        continue;
      }
      case Kind::BadExpr:
        // This is already an exclusive end and gets no + 1, unlike the positions of closing
        // brackets below. The same holds for BadStmt and BadDecl.
        return Cast<BadExpr>(n)->to;
      case Kind::Ident: {
        auto* i = Cast<Ident>(n);
        return i->name_pos + static_cast<Pos>(i->name.size());
      }
      case Kind::Ellipsis: {
        auto* e = Cast<Ellipsis>(n);
        // The three dots alone, at position 10, end at 13. With an element type, as in ...int, the
        // end is that of the type.
        if (!e->elt) return e->ellipsis + 3;
        n = e->elt;
        continue;
      }
      case Kind::BasicLit: {
        auto* b = Cast<BasicLit>(n);
        return b->value_pos + static_cast<Pos>(b->value.size());
      }
      case Kind::FuncLit:
        // The body comes after the signature, so its closing brace ends the literal.
        n = Cast<FuncLit>(n)->body;
        continue;
      case Kind::CompositeLit:
        return Cast<CompositeLit>(n)->rbrace + 1;
      case Kind::ParenExpr:
        return Cast<ParenExpr>(n)->rparen + 1;
      case Kind::SelectorExpr:
        n = Cast<SelectorExpr>(n)->sel;
        continue;
      case Kind::IndexExpr:
        return Cast<IndexExpr>(n)->rbrack + 1;
      case Kind::IndexListExpr:
        return Cast<IndexListExpr>(n)->rbrack + 1;
      case Kind::SliceExpr:
        return Cast<SliceExpr>(n)->rbrack + 1;
      case Kind::TypeAssertExpr:
        return Cast<TypeAssertExpr>(n)->rparen + 1;
      case Kind::CallExpr:
        return Cast<CallExpr>(n)->rparen + 1;
      case Kind::StarExpr:
        // A prefix operator ends where its operand does. For **p the loop passes both stars and
        // stops at the name.
        n = Cast<StarExpr>(n)->x;
        continue;
      case Kind::UnaryExpr:
        n = Cast<UnaryExpr>(n)->x;
        continue;
      case Kind::BinaryExpr:
        // The right operand ends the expression. A chain grouped to the left is done in one step
        // here, whatever its length; it is StartWalk that has to go through the operators.
        n = Cast<BinaryExpr>(n)->y;
        continue;
      case Kind::KeyValueExpr:
        n = Cast<KeyValueExpr>(n)->value;
        continue;
      case Kind::ArrayType:
        n = Cast<ArrayType>(n)->elt;
        continue;
      case Kind::StructType:
        // The struct's closing brace is the closing token of its field list, so the FieldList case
        // supplies the end. Interfaces work the same way through methods.
        n = Cast<StructType>(n)->fields;
        continue;
      case Kind::FuncType: {
        auto* t = Cast<FuncType>(n);
        // Results stand after the parameters. A function type without results ends at the closing
        // parenthesis of its parameters.
        n = t->results ? t->results : t->params;
        continue;
      }
      case Kind::InterfaceType:
        n = Cast<InterfaceType>(n)->methods;
        continue;
      case Kind::MapType:
        n = Cast<MapType>(n)->value;
        continue;
      case Kind::ChanType:
        n = Cast<ChanType>(n)->value;
        continue;
      case Kind::BadStmt:
        return Cast<BadStmt>(n)->to;
      case Kind::DeclStmt:
        n = Cast<DeclStmt>(n)->decl;
        continue;
      case Kind::EmptyStmt: {
        auto* s = Cast<EmptyStmt>(n);
        // An implicit semicolon is not in the source and takes up no bytes: at position 30 the
        // statement ends at 30, while a written one ends at 31.
        return s->implicit ? s->semicolon : s->semicolon + 1;
      }
      case Kind::LabeledStmt:
        n = Cast<LabeledStmt>(n)->stmt;
        continue;
      case Kind::ExprStmt:
        n = Cast<ExprStmt>(n)->x;
        continue;
      case Kind::SendStmt:
        n = Cast<SendStmt>(n)->value;
        continue;
      case Kind::IncDecStmt:
        // Both ++ and -- are two bytes long, so an operator at position 7 ends at 9, and the token
        // itself need not be looked at.
        return Cast<IncDecStmt>(n)->tok_pos + 2;
      case Kind::AssignStmt: {
        auto* s = Cast<AssignStmt>(n);
        if (s->rhs.empty()) return 0;
        n = s->rhs.back();
        continue;
      }
      case Kind::GoStmt:
        n = Cast<GoStmt>(n)->call;
        continue;
      case Kind::DeferStmt:
        n = Cast<DeferStmt>(n)->call;
        continue;
      case Kind::ReturnStmt: {
        auto* s = Cast<ReturnStmt>(n);
        // The keyword return has 6 letters: a bare one at position 12 ends at 18. Otherwise the
        // last result ends the statement.
        if (s->results.empty()) return s->return_pos + 6;
        n = s->results.back();
        continue;
      }
      case Kind::BranchStmt: {
        auto* s = Cast<BranchStmt>(n);
        // The keywords here differ in length, so the length comes from the token's spelling: a
        // bare continue at position 10 ends at 18. A label, when present, comes last and ends the
        // statement.
        if (!s->label) return KeywordEnd(s->tok_pos, s->tok);
        n = s->label;
        continue;
      }
      case Kind::BlockStmt: {
        auto* b = Cast<BlockStmt>(n);
        // A block may lack its closing brace, marked by a position of 0. Its end then falls back
        // to the last statement, or to just past the opening brace when it has none, which keeps
        // the extent from being empty.
        if (b->rbrace) return b->rbrace + 1;
        if (b->list.empty()) return b->lbrace + 1;
        n = b->list.back();
        continue;
      }
      case Kind::IfStmt: {
        auto* s = Cast<IfStmt>(n);
        // In an else-if chain the else branch is itself an IfStmt, so the loop comes back to this
        // case once per branch and stops at the last block.
        n = s->else_stmt ? static_cast<const Node*>(s->else_stmt) : s->body;
        continue;
      }
      case Kind::CaseClause: {
        auto* c = Cast<CaseClause>(n);
        // A clause without statements still covers its colon: with the colon at position 40 the
        // end is 41. CommClause below follows the same rule.
        if (c->body.empty()) return c->colon + 1;
        n = c->body.back();
        continue;
      }
      case Kind::SwitchStmt:
        n = Cast<SwitchStmt>(n)->body;
        continue;
      case Kind::TypeSwitchStmt:
        n = Cast<TypeSwitchStmt>(n)->body;
        continue;
      case Kind::CommClause: {
        auto* c = Cast<CommClause>(n);
        if (c->body.empty()) return c->colon + 1;
        n = c->body.back();
        continue;
      }
      case Kind::SelectStmt:
        n = Cast<SelectStmt>(n)->body;
        continue;
      case Kind::ForStmt:
        n = Cast<ForStmt>(n)->body;
        continue;
      case Kind::RangeStmt:
        n = Cast<RangeStmt>(n)->body;
        continue;
      case Kind::ImportSpec: {
        auto* s = Cast<ImportSpec>(n);
        // A nonzero end_pos takes precedence over the end computed from the path, so the path's
        // text can differ in length from what the source held without moving the end of the spec.
        if (s->end_pos) return s->end_pos;
        n = s->path;
        continue;
      }
      case Kind::ValueSpec: {
        auto* s = Cast<ValueSpec>(n);
        // Again from last to first: "var a, b int = 1, 2" ends at 2, "var a, b int" at int, and a
        // constant that repeats the expression before it, written as a bare name, at that name.
        if (!s->values.empty()) {
          n = s->values.back();
        } else if (s->type) {
          n = s->type;
        } else if (!s->names.empty()) {
          n = s->names.back();
        } else {
          return 0;
        }
        continue;
      }
      case Kind::TypeSpec:
        n = Cast<TypeSpec>(n)->type;
        continue;
      case Kind::BadDecl:
        return Cast<BadDecl>(n)->to;
      case Kind::GenDecl: {
        auto* d = Cast<GenDecl>(n);
        // A declaration in parentheses ends just past the closing one, whatever it contains.
        if (d->rparen) return d->rparen + 1;
        if (d->specs.empty()) return 0;
        // Without parentheses Go's grammar allows a single spec, so the first one is also the
        // last.
        n = d->specs.front();
        continue;
      }
      case Kind::FuncDecl: {
        auto* d = Cast<FuncDecl>(n);
        // A function declared without a body, as one implemented outside Go is, ends with its
        // signature.
        n = d->body ? static_cast<const Node*>(d->body) : d->type;
        continue;
      }
      case Kind::File: {
        auto* f = Cast<File>(n);
        // The extent stops at the last declaration, or at the package name when there is none.
        // Comments and blank lines after that are not covered, so this can be less than the length
        // of the file.
        n = f->decls.empty() ? static_cast<const Node*>(f->name) : f->decls.back();
        continue;
      }
    }
    return 0;
  }
  return 0;
}

namespace {

// Visitor forwards non-null children to the callback.
struct Visitor {
  // A plain function pointer with an opaque context keeps ForEachChild out of the header and free
  // of templates. A caller with a callable object passes its address as ctx and a small function
  // that casts it back, as Walk in fuzz/walk.h does.
  void (*f)(Node*, void*);
  void* ctx;
  // The one place where null is filtered out. Because of it the cases below can pass optional
  // children without testing them, and the callback can rely on a real node.
  void operator()(Node* n) const {
    if (n) f(n, ctx);
  }
  // Passes the elements on in list order, each through the overload above, so null entries are
  // skipped and an empty list makes no call.
  template <class T>
  void operator()(const List<T*>& l) const {
    for (T* n : l) (*this)(n);
  }
};

}  // namespace

// Calls f for the direct children of n and leaves any descent to the callback, which may call this
// function again; the stack depth of a full walk is therefore up to the caller. A null n makes no
// call. A child field added to a node type must be added to its case here too, or tree walks will
// miss that subtree.
void ForEachChild(Node* n, void (*f)(Node* child, void* ctx), void* ctx) {
  if (!n) return;
  Visitor v{f, ctx};
  switch (n->kind) {
    // These kinds have no child nodes, so f is not called for them.
    case Kind::Comment:
    case Kind::BadExpr:
    case Kind::Ident:
    case Kind::BasicLit:
    case Kind::BadStmt:
    case Kind::EmptyStmt:
    case Kind::BadDecl:
      return;
    case Kind::CommentGroup:
      v(static_cast<CommentGroup*>(n)->list);
      return;
    case Kind::Field: {
      auto* x = static_cast<Field*>(n);
      // The comma operator evaluates from left to right, so the order written is the order of the
      // visits. Where a node has them, doc goes first and the trailing comment last, which follows
      // the source.
      v(x->doc), v(x->names), v(x->type), v(x->tag), v(x->comment);
      return;
    }
    case Kind::FieldList:
      v(static_cast<FieldList*>(n)->list);
      return;
    case Kind::Ellipsis:
      v(static_cast<Ellipsis*>(n)->elt);
      return;
    case Kind::FuncLit: {
      auto* x = static_cast<FuncLit*>(n);
      v(x->type), v(x->body);
      return;
    }
    case Kind::CompositeLit: {
      auto* x = static_cast<CompositeLit*>(n);
      v(x->type), v(x->elts);
      return;
    }
    case Kind::ParenExpr:
      v(static_cast<ParenExpr*>(n)->x);
      return;
    case Kind::SelectorExpr: {
      auto* x = static_cast<SelectorExpr*>(n);
      v(x->x), v(x->sel);
      return;
    }
    case Kind::IndexExpr: {
      auto* x = static_cast<IndexExpr*>(n);
      v(x->x), v(x->index);
      return;
    }
    case Kind::IndexListExpr: {
      auto* x = static_cast<IndexListExpr*>(n);
      v(x->x), v(x->indices);
      return;
    }
    case Kind::SliceExpr: {
      auto* x = static_cast<SliceExpr*>(n);
      // Absent bounds are skipped without a trace: a[n:] and a[:n] both give a and then n. A
      // callback that has to tell them apart must look at the SliceExpr itself.
      v(x->x), v(x->low), v(x->high), v(x->max);
      return;
    }
    case Kind::TypeAssertExpr: {
      auto* x = static_cast<TypeAssertExpr*>(n);
      v(x->x), v(x->type);
      return;
    }
    case Kind::CallExpr: {
      auto* x = static_cast<CallExpr*>(n);
      v(x->fun), v(x->args);
      return;
    }
    case Kind::StarExpr:
      v(static_cast<StarExpr*>(n)->x);
      return;
    case Kind::UnaryExpr:
      v(static_cast<UnaryExpr*>(n)->x);
      return;
    case Kind::BinaryExpr: {
      auto* x = static_cast<BinaryExpr*>(n);
      v(x->x), v(x->y);
      return;
    }
    case Kind::KeyValueExpr: {
      auto* x = static_cast<KeyValueExpr*>(n);
      v(x->key), v(x->value);
      return;
    }
    case Kind::ArrayType: {
      auto* x = static_cast<ArrayType*>(n);
      // A slice type such as []int has no length, so the element type is its only child.
      v(x->len), v(x->elt);
      return;
    }
    case Kind::StructType:
      v(static_cast<StructType*>(n)->fields);
      return;
    case Kind::FuncType: {
      auto* x = static_cast<FuncType*>(n);
      // Type parameters, parameters and results are all field lists, and missing ones are skipped;
      // the position in the sequence of calls doesn't tell which list the callback has been given.
      v(x->type_params), v(x->params), v(x->results);
      return;
    }
    case Kind::InterfaceType:
      v(static_cast<InterfaceType*>(n)->methods);
      return;
    case Kind::MapType: {
      auto* x = static_cast<MapType*>(n);
      v(x->key), v(x->value);
      return;
    }
    case Kind::ChanType:
      v(static_cast<ChanType*>(n)->value);
      return;
    case Kind::DeclStmt:
      v(static_cast<DeclStmt*>(n)->decl);
      return;
    case Kind::LabeledStmt: {
      auto* x = static_cast<LabeledStmt*>(n);
      v(x->label), v(x->stmt);
      return;
    }
    case Kind::ExprStmt:
      v(static_cast<ExprStmt*>(n)->x);
      return;
    case Kind::SendStmt: {
      auto* x = static_cast<SendStmt*>(n);
      v(x->chan), v(x->value);
      return;
    }
    case Kind::IncDecStmt:
      v(static_cast<IncDecStmt*>(n)->x);
      return;
    case Kind::AssignStmt: {
      auto* x = static_cast<AssignStmt*>(n);
      v(x->lhs), v(x->rhs);
      return;
    }
    case Kind::GoStmt:
      v(static_cast<GoStmt*>(n)->call);
      return;
    case Kind::DeferStmt:
      v(static_cast<DeferStmt*>(n)->call);
      return;
    case Kind::ReturnStmt:
      v(static_cast<ReturnStmt*>(n)->results);
      return;
    case Kind::BranchStmt:
      v(static_cast<BranchStmt*>(n)->label);
      return;
    case Kind::BlockStmt:
      v(static_cast<BlockStmt*>(n)->list);
      return;
    case Kind::IfStmt: {
      auto* x = static_cast<IfStmt*>(n);
      // The optional init and else parts may be null. An else-if arrives as one child, an IfStmt
      // that holds the rest of the chain.
      v(x->init), v(x->cond), v(x->body), v(x->else_stmt);
      return;
    }
    case Kind::CaseClause: {
      auto* x = static_cast<CaseClause*>(n);
      // The case expressions and the statements come one after the other with no mark between
      // them. A default clause has no expressions and gives its statements alone.
      v(x->list), v(x->body);
      return;
    }
    case Kind::SwitchStmt: {
      auto* x = static_cast<SwitchStmt*>(n);
      v(x->init), v(x->tag), v(x->body);
      return;
    }
    case Kind::TypeSwitchStmt: {
      auto* x = static_cast<TypeSwitchStmt*>(n);
      v(x->init), v(x->assign), v(x->body);
      return;
    }
    case Kind::CommClause: {
      auto* x = static_cast<CommClause*>(n);
      // The default clause of a select has no communication, so its comm is null and only the body
      // is visited.
      v(x->comm), v(x->body);
      return;
    }
    case Kind::SelectStmt:
      v(static_cast<SelectStmt*>(n)->body);
      return;
    case Kind::ForStmt: {
      auto* x = static_cast<ForStmt*>(n);
      v(x->init), v(x->cond), v(x->post), v(x->body);
      return;
    }
    case Kind::RangeStmt: {
      auto* x = static_cast<RangeStmt*>(n);
      // Key and value come before the operand, as in "for k, v := range x". In "for range x" both
      // are null and the visits begin with x.
      v(x->key), v(x->value), v(x->x), v(x->body);
      return;
    }
    case Kind::ImportSpec: {
      auto* x = static_cast<ImportSpec*>(n);
      v(x->doc), v(x->name), v(x->path), v(x->comment);
      return;
    }
    case Kind::ValueSpec: {
      auto* x = static_cast<ValueSpec*>(n);
      v(x->doc), v(x->names), v(x->type), v(x->values), v(x->comment);
      return;
    }
    case Kind::TypeSpec: {
      auto* x = static_cast<TypeSpec*>(n);
      v(x->doc), v(x->name), v(x->type_params), v(x->type), v(x->comment);
      return;
    }
    case Kind::GenDecl: {
      auto* x = static_cast<GenDecl*>(n);
      v(x->doc), v(x->specs);
      return;
    }
    case Kind::FuncDecl: {
      auto* x = static_cast<FuncDecl*>(n);
      // The receiver is null for a plain function. The visits are not sorted by start position:
      // the type starts at the func keyword, ahead of the receiver and the name, yet it comes
      // after them here.
      v(x->doc), v(x->recv), v(x->name), v(x->type), v(x->body);
      return;
    }
    case Kind::File: {
      auto* x = static_cast<File*>(n);
      // Comments are reached through the doc and comment fields of nodes. One that stands alone,
      // say between two statements, is no child of any node visited here, so a walk from the file
      // does not meet it.
      v(x->doc), v(x->name), v(x->decls);
      return;
    }
  }
}

}  // namespace gofront::ast
