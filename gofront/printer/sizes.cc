// Single-line sizes of nodes, which decide where lists break: worked out
// from the tokens where that is safe, measured by a printer that only
// counts otherwise.
#include <string>

#include "gofront/printer/printer_impl.h"

namespace gofront::printer {

using ast::Kind;

namespace {

// OneLineSizer works out, without printing, what a measuring printer finds
// for the usual elements of multi-line lists (names, literals, calls,
// composite literals, key/value pairs and the like) when all their tokens
// lie on one line of the source: then they print on one line, as their
// tokens with the fixed separators of that layout. Anything else (binary
// expressions, whose blanks depend on context, function literals, tokens
// that would run together, nodes without positions) makes it give up, and
// the caller measures.
class OneLineSizer {
 public:
  OneLineSizer(Pos lo, Pos hi, int limit, std::string* scratch)
      : lo_(lo), hi_(hi), limit_(limit), scratch_(scratch) {}

  // Adds the size of x printed at precedence prec1; false to give up.
  bool Expr(const ast::Expr* x, int prec1);
  // Past the limit the exact size no longer matters.
  int size() const { return size_; }

 private:
  bool On(Pos p) const { return p >= lo_ && p < hi_; }
  bool List(const ast::Expr* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) size_ += 2;  // ", "
      if (!Expr(list[i], token::kLowestPrec)) return false;
    }
    return true;
  }

  Pos lo_, hi_;
  int limit_;
  int size_ = 0;
  std::string* scratch_;
};

bool OneLineSizer::Expr(const ast::Expr* e, int prec1) {
  if (size_ > limit_) return true;
  switch (e->kind) {
    case Kind::Ident: {
      auto x = static_cast<const ast::Ident*>(e);
      if (!On(x->name_pos)) return false;
      size_ += static_cast<int>(x->name.size());
      return true;
    }
    case Kind::BasicLit: {
      auto x = static_cast<const ast::BasicLit*>(e);
      if (!On(x->value_pos)) return false;
      std::string_view text = NormalizeNumber(x->lit_kind, x->value, scratch_);
      // Control bytes (raw strings over lines, tabs) end a measurement.
      if (HasControlByte(text)) {
        size_ = limit_ + 1;
      } else {
        size_ += static_cast<int>(text.size());
      }
      return true;
    }
    case Kind::CompositeLit: {
      auto x = static_cast<const ast::CompositeLit*>(e);
      if (x->incomplete || !On(x->lbrace) || !On(x->rbrace)) return false;
      if (x->type && !Expr(x->type, token::kHighestPrec)) return false;
      size_ += 2;
      return List(x->elts.begin(), x->elts.size());
    }
    case Kind::KeyValueExpr: {
      auto x = static_cast<const ast::KeyValueExpr*>(e);
      if (!On(x->colon)) return false;
      size_ += 2;  // ": "
      return Expr(x->key, token::kLowestPrec) && Expr(x->value, token::kLowestPrec);
    }
    case Kind::CallExpr: {
      auto x = static_cast<const ast::CallExpr*>(e);
      if (x->fun->kind == Kind::FuncType || !On(x->lparen) || !On(x->rparen)) return false;
      if (x->ellipsis) {
        // An integer before "..." gets a blank.
        if (!On(x->ellipsis) || x->args.empty() || x->args.back()->kind == Kind::BasicLit) return false;
        size_ += 3;
      }
      size_ += 2;
      return Expr(x->fun, token::kHighestPrec) && List(x->args.begin(), x->args.size());
    }
    case Kind::SelectorExpr: {
      auto x = static_cast<const ast::SelectorExpr*>(e);
      // An integer before "." gets a blank.
      if (x->x->kind == Kind::BasicLit || !On(x->sel->name_pos)) return false;
      size_ += 1 + static_cast<int>(x->sel->name.size());
      return Expr(x->x, token::kHighestPrec);
    }
    case Kind::StarExpr: {
      auto x = static_cast<const ast::StarExpr*>(e);
      if (!On(x->star)) return false;
      size_ += token::kUnaryPrec < prec1 ? 3 : 1;
      return Expr(x->x, token::kLowestPrec);
    }
    case Kind::UnaryExpr: {
      auto x = static_cast<const ast::UnaryExpr*>(e);
      // Two operators in a row may need a blank between them.
      if (x->op == Tok::RANGE || x->x->kind == Kind::UnaryExpr || !On(x->op_pos)) return false;
      size_ += static_cast<int>(token::String(x->op).size()) + (token::kUnaryPrec < prec1 ? 2 : 0);
      return Expr(x->x, token::kUnaryPrec);
    }
    case Kind::ParenExpr: {
      auto x = static_cast<const ast::ParenExpr*>(e);
      if (x->x->kind == Kind::ParenExpr || !On(x->lparen) || !On(x->rparen)) return false;
      size_ += 2;
      return Expr(x->x, token::kLowestPrec);
    }
    case Kind::IndexExpr: {
      auto x = static_cast<const ast::IndexExpr*>(e);
      if (!On(x->lbrack) || !On(x->rbrack)) return false;
      size_ += 2;
      return Expr(x->x, token::kHighestPrec) && Expr(x->index, token::kLowestPrec);
    }
    case Kind::ArrayType: {
      auto x = static_cast<const ast::ArrayType*>(e);
      if (!On(x->lbrack)) return false;
      size_ += 2;
      if (x->len) {
        auto dots = ast::As<ast::Ellipsis>(x->len);
        if (dots && !dots->elt && On(dots->ellipsis)) {
          size_ += 3;
        } else if (!Expr(x->len, token::kLowestPrec)) {
          return false;
        }
      }
      return Expr(x->elt, token::kLowestPrec);
    }
    case Kind::MapType: {
      auto x = static_cast<const ast::MapType*>(e);
      if (!On(x->map_pos)) return false;
      size_ += 5;  // "map[" and "]"
      return Expr(x->key, token::kLowestPrec) && Expr(x->value, token::kLowestPrec);
    }
    default:
      return false;
  }
}

// The kinds OneLineSizer may size, for a start.
bool IsQuickSizeKind(Kind k) {
  switch (k) {
    case Kind::CompositeLit:
    case Kind::KeyValueExpr:
    case Kind::CallExpr:
    case Kind::SelectorExpr:
    case Kind::StarExpr:
    case Kind::UnaryExpr:
    case Kind::ParenExpr:
    case Kind::IndexExpr:
      return true;
    default:
      return false;
  }
}

}  // namespace

QuickSizeCheck quick_size_check;

int Printer::NodeSize(const ast::Node* n, int max_size, Pos start) {
  // Sizes found without a measuring printer are cheap and depend on the
  // node alone, so they are not remembered; measured ones are.
  int size;
  if (n->kind == ast::Kind::Ident || n->kind == ast::Kind::BasicLit) {
    // A lone name or literal is one token: its text is its size, unless
    // it would break the line. A measuring printer comes to the same.
    std::string_view text;
    if (n->kind == ast::Kind::Ident) {
      text = static_cast<const ast::Ident*>(n)->name;
    } else {
      auto lit = static_cast<const ast::BasicLit*>(n);
      text = NormalizeNumber(lit->lit_kind, lit->value, &scratch_);
    }
    bool fits = static_cast<int>(text.size()) <= max_size && !HasControlByte(text);
    return fits ? static_cast<int>(text.size()) : max_size + 1;
  }
  if (IsQuickSizeKind(n->kind)) {
    const LineTable& lt = *shared_->lines;
    if (start == 0) start = ast::Start(n);
    if (lt.Contains(start)) {
      Pos lo, hi;
      lt.LineExtent(start, &lo, &hi);
      OneLineSizer sizer(lo, hi, max_size, &scratch_);
      if (sizer.Expr(static_cast<const ast::Expr*>(n), token::kLowestPrec)) {
        size = sizer.size() <= max_size ? sizer.size() : max_size + 1;
        if (quick_size_check.on.load(std::memory_order_relaxed)) {
          Printer m(shared_, nullptr, 0, max_size);
          m.Node(n);
          quick_size_check.quick.fetch_add(1, std::memory_order_relaxed);
          if (m.MeasuredSize() != size) quick_size_check.mismatches.fetch_add(1, std::memory_order_relaxed);
        }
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

}  // namespace gofront::printer
