// Printing of the node kinds: expressions, statements, declarations and the
// file, as sequences of tokens, whitespace and positions for the engine in
// printer.cc. The layout decisions (where lines break, what aligns, how
// operators are spaced) are gofmt's.
#include <cmath>

#include "gofront/printer/printer_impl.h"
#include "platform/text/text.h"
#include "platform/unicode/unicode.h"

namespace gofront::printer {

using ast::Kind;

namespace {

// std::log of a list element's size, from a table for the usual sizes.
double LogOfSize(int size) {
  // The table is built once, on the first call, and only read after that. Entry 0 holds minus
  // infinity, so callers pass sizes above 0; ExprList tests size > 0 before it adds a logarithm to
  // its sum.
  static const struct Logs {
    double of[256];
    Logs() {
      for (int i = 0; i < 256; ++i) of[i] = std::log(static_cast<double>(i));
    }
  } logs;
  // A negative size would index before the table; sizes from 256 up are computed directly.
  return size < 256 ? logs.of[size] : std::log(static_cast<double>(size));
}

// Printer::FieldList puts this in the place of a null list, so that the rest of it can read
// positions and entries without null checks.
const ast::FieldList kEmptyFieldList{};

// Returns the depth to add for a left operand: 0 when it is a binary expression of the same
// precedence, so that a + b + c is spaced alike throughout, otherwise 1. In a*b + c the product is
// printed one level deeper, where Cutoff leaves it without blanks.
int DiffPrec(const ast::Expr* x, int prec) {
  auto b = ast::As<ast::BinaryExpr>(x);
  if (!b || prec != Prec(b->op)) return 1;
  return 0;
}

// The depth inside parentheses: one less, but not below 1, the value Cutoff treats as outermost.
// Depth 3 becomes 2, and 1 stays 1.
int ReduceDepth(int depth) {
  --depth;
  return depth < 1 ? 1 : depth;
}

// Follows a selector chain such as a.b.c down to its base, which must be an identifier. Null gives
// false, which covers composite literals whose type is left out.
bool IsTypeName(const ast::Expr* x) {
  for (;;) {
    if (!x) return false;
    if (x->kind == Kind::Ident) return true;
    auto s = ast::As<ast::SelectorExpr>(x);
    if (!s) return false;
    x = s->x;
  }
}

// Whether a composite literal with a plain type name sits outside any
// parentheses below n.
void FindBareCompositeLit(ast::Node* n, void* found) {
  // The flag doubles as a stop signal: once it is set, the remaining calls return at once.
  // Parentheses end the descent because a literal inside them is already protected.
  bool* f = static_cast<bool*>(found);
  if (*f || n->kind == Kind::ParenExpr) return;
  if (auto c = ast::As<ast::CompositeLit>(n)) {
    if (IsTypeName(c->type)) *f = true;
    // The walk ends at a composite literal whatever its type is, so literals among its elements
    // are not considered.
    return;
  }
  ast::ForEachChild(n, FindBareCompositeLit, found);
}

// Parentheses around a control clause's expression go, unless they protect
// a composite literal whose type is a plain name (which would otherwise
// read as the block).
const ast::Expr* StripParens(const ast::Expr* x) {
  // Takes off one pair per round and looks below each. For ((T{})) the first look stops at the
  // inner parentheses and finds nothing, so the outer pair goes; the second look finds T{} and the
  // inner pair stays.
  for (;;) {
    auto px = ast::As<ast::ParenExpr>(x);
    if (!px) return x;
    bool found = false;
    // The cast only satisfies the walker's signature: the callback writes to the flag and leaves
    // the tree as it is.
    FindBareCompositeLit(const_cast<ast::Expr*>(px->x), &found);
    if (found) return x;
    x = px->x;
  }
}

// Whether x can only be a type by its syntax alone. Plain names and selectors give false, as they
// may just as well be values.
bool IsTypeElem(const ast::Expr* x) {
  switch (x->kind) {
    case Kind::ArrayType:
    case Kind::StructType:
    case Kind::FuncType:
    case Kind::InterfaceType:
    case Kind::MapType:
    case Kind::ChanType:
      return true;
    case Kind::UnaryExpr:
      return static_cast<const ast::UnaryExpr*>(x)->op == Tok::TILDE;
    case Kind::BinaryExpr: {
      auto b = static_cast<const ast::BinaryExpr*>(x);
      // One operand that must be a type settles it for the whole union: T|[]int is a type element
      // though T alone is not.
      return IsTypeElem(b->x) || IsTypeElem(b->y);
    }
    case Kind::ParenExpr:
      return IsTypeElem(static_cast<const ast::ParenExpr*>(x)->x);
    default:
      return false;
  }
}

// Whether "name x" would read as a value expression (name*T, name*T|U),
// which a type parameter list must disambiguate with a trailing comma.
bool CombinesWithName(const ast::Expr* x) {
  // For type X[P *C] this gives true, since P *C also reads as a product; for P *[]int it gives
  // false, because []int cannot be a factor. In a union the leftmost term decides, unless the
  // right side must be a type, as in *C|~int.
  switch (x->kind) {
    case Kind::StarExpr:
      return !IsTypeElem(static_cast<const ast::StarExpr*>(x)->x);
    case Kind::BinaryExpr: {
      auto b = static_cast<const ast::BinaryExpr*>(x);
      return CombinesWithName(b->x) && !IsTypeElem(b->y);
    }
    default:
      return false;
  }
}

// Gives DeclList a token by which to tell neighbouring kinds of declaration apart; whatever is
// neither a GenDecl nor a FuncDecl shares ILLEGAL.
Tok DeclToken(const ast::Decl* d) {
  if (auto g = ast::As<ast::GenDecl>(d)) return g->tok;
  if (d->kind == Kind::FuncDecl) return Tok::FUNC;
  return Tok::ILLEGAL;
}

// Null means no doc comment, or a kind of declaration that has none; DeclList asks for a wider gap
// when it is not null.
const ast::CommentGroup* DocOf(const ast::Decl* d) {
  if (auto g = ast::As<ast::GenDecl>(d)) return g->doc;
  if (auto f = ast::As<ast::FuncDecl>(d)) return f->doc;
  return nullptr;
}

// These four tests rely on the order of ast::Kind: each pair must stay the first and last of its
// group. A kind added outside its range would fall through the dispatch in Printer::Node and print
// nothing.
bool IsExprKind(Kind k) { return k >= Kind::BadExpr && k <= Kind::ChanType; }
bool IsStmtKind(Kind k) { return k >= Kind::BadStmt && k <= Kind::RangeStmt; }
bool IsSpecKind(Kind k) { return k >= Kind::ImportSpec && k <= Kind::TypeSpec; }
bool IsDeclKind(Kind k) { return k >= Kind::BadDecl && k <= Kind::FuncDecl; }

// A const or var group keeps the type column for a run of specs with values
// when one of them has a type. For the run that starts at specs[i], a spec
// with values, returns where it ends (at the next value spec without
// values, or the end) and sets *keep.
size_t ValueRunEnd(const ast::List<ast::Spec*>& specs, size_t i, bool* keep) {
  // With specs a int = 1, b = 2, c, d = 3 and i = 0 the run ends at index 2 and *keep is true, so
  // b also gets the type column. From i = 3 the run ends at 4 and *keep is false.
  bool k = false;
  for (; i < specs.size(); ++i) {
    auto t = ast::As<ast::ValueSpec>(specs[i]);
    if (!t) continue;
    if (t->values.empty()) break;
    if (t->type) k = true;
  }
  *keep = k;
  return i;
}

}  // namespace

// Lowers the letters of the base prefix and the exponent but not hexadecimal digits: 0XABC becomes
// 0xABC, and 1E5 becomes 1e5. The result views x, *buf or a static literal, so x and *buf must
// both outlive its use.
std::string_view NormalizeNumberSlow(Tok kind, std::string_view x, std::string* buf) {
  if (kind != Tok::INT && kind != Tok::FLOAT && kind != Tok::IMAG) return x;
  // A single character has room for neither a prefix nor an exponent, and the test makes x[1]
  // below valid.
  if (x.size() < 2) return x;
  constexpr auto npos = std::string_view::npos;
  if (x[0] == '0') {
    switch (x[1]) {
      case 'X': {
        buf->assign(x);
        (*buf)[1] = 'x';
        // An integer has no exponent to look for, so the search is skipped and npos leaves the
        // digits alone.
        size_t i = kind == Tok::INT ? npos : buf->rfind('P');
        if (i != npos) (*buf)[i] = 'p';
        return *buf;
      }
      case 'x': {
        // Only hexadecimal floats have an exponent.
        if (kind == Tok::INT) return x;
        size_t i = x.rfind('P');
        if (i == npos) return x;
        buf->assign(x);
        (*buf)[i] = 'p';
        return *buf;
      }
      case 'O':
      case 'B':
        buf->assign(x);
        (*buf)[1] = x[1] == 'O' ? 'o' : 'b';
        return *buf;
      case 'o':
      case 'b':
        return x;
      // A leading zero without a base letter, as in 0123 or 0.5E3, goes on to the decimal rules.
      default:
        break;
    }
  }
  // Decimal and old-style octal integers have no exponent and no 'i'.
  if (kind == Tok::INT) return x;
  // Literals with a base prefix have all returned above, so an E here is an exponent and cannot be
  // a hexadecimal digit.
  size_t e = x.rfind('E');
  if (e != npos) {
    buf->assign(x);
    (*buf)[e] = 'e';
    return *buf;
  }
  if (x.back() == 'i' && x.find_first_of(".e") == npos) {
    // Integer imaginaries lose their leading zeros.
    size_t i = x.find_first_not_of("0_");
    // 0_12i becomes 12i. For 00i the first character kept is the i itself, which leaves a bare
    // "i"; the next line turns that into 0i, as the suffix alone would be a name.
    std::string_view t = x.substr(i == npos ? x.size() : i);
    if (t == "i") t = "0i";
    return t;
  }
  return x;
}

// ---- entry points ----------------------------------------------------------

void Printer::Node(const ast::Node* n) {
  if (!out_) {
    use_node_comments_ = true;
    NextComment();
  }
  Kind k = n->kind;
  // A node whose kind is in none of these groups prints nothing.
  if (IsExprKind(k)) {
    Expr(static_cast<const ast::Expr*>(n));
  } else if (IsStmtKind(k)) {
    // StmtAt opens a label with an unindent, so a labeled statement printed by itself starts at
    // level 1 to have a level to give up.
    if (k == Kind::LabeledStmt) indent_ = 1;
    Stmt(static_cast<const ast::Stmt*>(n), false);
  } else if (IsDeclKind(k)) {
    Decl(static_cast<const ast::Decl*>(n));
  } else if (IsSpecKind(k)) {
    // A count of 1 makes a type spec use a blank, not an alignment tab, between name and type.
    Spec(static_cast<const ast::Spec*>(n), 1, false);
  } else if (k == Kind::File) {
    File(static_cast<const ast::File*>(n));
  }
}

bool Printer::StartsWithLabel(const ast::Stmt* s) const { return s->kind == Kind::LabeledStmt; }

// Prints the package clause, then the declarations, and ends the text with a newline. The doc
// comment must be set before the package token, which it precedes.
void Printer::File(const ast::File* f) {
  SetComment(f->doc);
  TokenAt(f->package, Tok::PACKAGE);
  Ws(kBlank);
  Expr(f->name);
  DeclList(f->decls.begin(), f->decls.size());
  Ws(kNewline);
}

void Printer::DeclList(const ast::Decl* const* decls, size_t n) {
  Tok tok = Tok::ILLEGAL;
  for (size_t i = 0; i < n; ++i) {
    const ast::Decl* d = decls[i];
    Tok prev = tok;
    tok = DeclToken(d);
    // No break goes before the very first output; a list printed on its own would otherwise start
    // with empty lines.
    if (written_ > 0) {
      // Two var declarations without docs ask for one break; a var followed by a func, or any
      // declaration with a doc, asks for two, which leaves a blank line between them.
      int min = prev != tok || DocOf(d) ? 2 : 1;
      // A function that spans several lines starts a new alignment section.
      bool multi_line_func = false;
      if (tok == Tok::FUNC) {
        Pos from = ast::Start(d), to = ast::End(d);
        // Without both positions the extent cannot be measured, so the function counts as spanning
        // several lines.
        multi_line_func = from == 0 || to == 0 || LaterLine(from, to);
      }
      Linebreak(LineFor(ast::Start(d)), min, kIgnore, multi_line_func);
    }
    // A declaration without a start position is printed frozen. Testing frozen_ first means only
    // the level that turned it on turns it off; a nested call would otherwise end an outer
    // caller's frozen stretch too early.
    bool freeze = !frozen_ && ast::Start(d) == 0;
    if (freeze) SetFrozen(true);
    Decl(d);
    if (freeze) {
      SetFrozen(false);
      after_frozen_ = true;
    }
  }
}

// ---- expressions -----------------------------------------------------------

template <class E>
void Printer::ExprList(Pos prev0, E* const* list, size_t n, int depth, unsigned mode, Pos next0,
                       bool incomplete) {
  static constexpr std::string_view kFiltered = "contains filtered or unexported fields";
  // An empty list prints nothing unless fields were left out. The note is a block comment when
  // both delimiters share a line, because a line comment would swallow the closing one.
  if (n == 0) {
    if (incomplete) {
      SrcPos prev = PosFor(prev0), next = PosFor(next0);
      if (prev.IsValid() && prev.line == next.line) {
        Text("/* contains filtered or unexported fields */");
      } else {
        Ws(kNewline);
        Ws(kIndent);
        Text("// contains filtered or unexported fields");
        Ws(kUnindent);
        Ws(kNewline);
      }
    }
    return;
  }
  // The shortcut must not be taken with kCommaTerm, which may call for a trailing comma, nor for
  // an incomplete list, which needs its note.
  if (n == 1 && prev0 == 0 && (mode & kCommaTerm) == 0 && !incomplete) {
    // One element and nothing before it to break from: just the element.
    Expr0(list[0], depth);
    return;
  }
  SrcPos prev = PosFor(prev0);
  // The closing position's line is looked up only at the end: a look-up
  // there and back would cost the line table two searches.
  bool next_valid = lines_->Contains(next0);
  const Pos start0 = ast::Start(list[0]);
  int line = LineFor(start0);

  // Requires a known position before the list: without one there is no line to compare with, and
  // the general path below decides. The first element must start on that line and the last must
  // end on it.
  if (prev.IsValid() && prev.line == line && SameLine(start0, ast::End(list[n - 1]))) {
    // All on one line.
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) {
        // The comma takes the position of the next element, for comments.
        TokenAt(ast::Start(list[i]), Tok::COMMA);
        Ws(kBlank);
      }
      Expr0(list[i], depth);
    }
    if (incomplete) {
      Token(Tok::COMMA);
      Ws(kBlank);
      Text("/* contains filtered or unexported fields */");
    }
    return;
  }

  // Several lines: the source's line breaks guide ours.
  WS ws = (mode & kNoIndent) == 0 ? kIndent : kIgnore;
  // The first break is always a formfeed: this section must not depend on
  // the formatting before it.
  long prev_break = -1;
  // Linebreak reports how many breaks it made. Only if there was one has the indent in ws been
  // used up, and ws turns to kIgnore so that later breaks do not indent again. prev_break holds
  // the index of the element that the last break came before, or -1.
  if (prev.IsValid() && prev.line < line && Linebreak(line, 0, ws, true) > 0) {
    ws = kIgnore;
    prev_break = 0;
  }

  // Size of the current element, or of its key for a pair; 0 stands for unknown or too large, and
  // an element of size 0 stays out of the mean.
  int size = 0;
  // Alignment of key columns breaks where the ratio of a key's size to the
  // geometric mean of the sizes before it gets extreme.
  double lnsum = 0;
  // Number of sizes summed in lnsum since the alignment section began.
  int count = 0;

  int prev_line = prev.line;
  for (size_t i = 0; i < n; ++i) {
    // Once the output has overflowed the rest is not printed, and the closing unindent is skipped
    // with it.
    if (overflow_) return;
    const ast::Expr* x = list[i];
    const Pos start = ast::Start(x);
    line = LineFor(start);

    // Alignment breaks by default, and goes on only when both neighbouring sizes are known and
    // compare well.
    bool use_ff = true;
    // Must be saved before size is reset for this element.
    int prev_size = size;
    constexpr int kInf = 1000000;
    auto pair = ast::As<ast::KeyValueExpr>(x);
    // Sizes only count where both ends of the list have positions (the
    // measurement itself changes nothing, so it is skipped otherwise).
    size = 0;
    if (prev.IsValid() && next_valid) {
      // Elements printed at depth 1 print as they measure: the writer
      // measures them by writing them ahead.
      int whole = depth == 1 && !pair && OneLineOn() ? Prewrite(x, start) : -1;
      // A negative value means the element was not written ahead and still has to be measured.
      if (whole < 0) whole = NodeSize(x, kInf, start);
      // A pair enters with the size of its key alone, as the key column is what gets aligned, but
      // only if the whole pair is within the limit.
      if (whole <= kInf) size = pair ? NodeSize(pair->key, kInf) : whole;
    }

    if (prev_size > 0 && size > 0) {
      constexpr int kSmallSize = 40;
      // The count test also guards the division below: after a blank line resets the sums there is
      // no mean to compare with. Two neighbours of at most 40 stay aligned whatever their ratio.
      if (count == 0 || (prev_size <= kSmallSize && size <= kSmallSize)) {
        use_ff = false;
      } else {
        // After sizes 10 and 40 the geometric mean is 20. A size of 60 gives ratio 3, above 2.5,
        // and breaks the alignment; 45 gives 2.25 and keeps it. After a lone 100, a size of 30
        // gives 0.3, and 2.5 * 0.3 = 0.75 is at most 1, so that breaks too.
        constexpr double r = 2.5;
        double geomean = std::exp(lnsum / count);
        double ratio = size / geomean;
        use_ff = r * ratio <= 1 || r <= ratio;
      }
    }

    // Both lines must be known and the source must move down; the output then breaks where the
    // source did.
    bool needs_linebreak = 0 < prev_line && prev_line < line;
    if (i > 0) {
      if (!needs_linebreak) SetPos(start);
      Token(Tok::COMMA);
      bool needs_blank = true;
      // With the last break before element 0, a break before element 2 finds 0 + 1 < 2: elements 0
      // and 1 shared a line, so a formfeed is used. Before element 1 the test is false and use_ff
      // decides.
      if (needs_linebreak) {
        // Newlines keep comments aligned; formfeeds break the alignment
        // when sizes say so or several elements shared a line.
        int nbreaks = Linebreak(line, 0, ws, use_ff || prev_break + 1 < static_cast<long>(i));
        // The break takes the place of the blank after the comma and has used up the indent.
        if (nbreaks > 0) {
          ws = kIgnore;
          prev_break = static_cast<long>(i);
          needs_blank = false;
        }
        // More than one break means a blank line, which ends the alignment section, so the mean
        // starts again with this element.
        if (nbreaks > 1) {
          lnsum = 0;
          count = 0;
        }
      }
      if (needs_blank) Ws(kBlank);
    }

    // Pairs that fail this test, such as several on one line, go through Expr0, which puts a plain
    // blank after the colon.
    if (n > 1 && pair && size > 0 && needs_linebreak) {
      // A key: value pair on a line of its own: the key gets a column so
      // that consecutive values align.
      Expr(pair->key);
      TokenAt(pair->colon, Tok::COLON);
      Ws(kVtab);
      Expr(pair->value);
    } else {
      Expr0(x, depth);
    }

    if (size > 0) {
      lnsum += LogOfSize(size);
      ++count;
    }
    // The next element breaks from where this one starts: after an element
    // over several lines, even one that the next follows on its last line,
    // the comma keeps its own place, before a comment that follows.
    prev_line = line;
  }

  // Go's scanner would insert a semicolon after the last element at a line end, so the comma is
  // required there. pos_line_ is the line reached after the last element, which may lie below the
  // line it started on.
  if ((mode & kCommaTerm) != 0 && next_valid && pos_line_ < LineFor(next0)) {
    // A trailing comma when the closing token is on a later line.
    Token(Tok::COMMA);
    if (incomplete) {
      Ws(kNewline);
      Text("// contains filtered or unexported fields");
    }
    // The unindent goes out before the formfeed so that the closing token lands on the outer
    // level.
    if (ws == kIgnore && (mode & kNoIndent) == 0) Ws(kUnindent);
    Ws(kFormfeed);
    return;
  }
  // Reached when no trailing comma was called for. The line comment needs a newline after it, or
  // the closing token would become part of it.
  if (incomplete) {
    Token(Tok::COMMA);
    Ws(kNewline);
    Text("// contains filtered or unexported fields");
    Ws(kNewline);
  }
  (void)kFiltered;
  // kIgnore means an indent was used up, except under kNoIndent, where ws held that value from the
  // start and there is nothing to undo.
  if (ws == kIgnore && (mode & kNoIndent) == 0) Ws(kUnindent);
}

// Passes no positions, so no break goes before the first name and no trailing comma is added;
// breaks between names still follow the source. Without indent the names on later lines stay at
// the current level.
void Printer::IdentList(const ast::List<ast::Ident*>& list, bool indent) {
  ExprList(0, list.begin(), list.size(), 1, indent ? 0u : static_cast<unsigned>(kNoIndent), 0,
           false);
}

// Prints a parameter list in parentheses, or a type parameter list in brackets for the other two
// modes. As in ExprList, ws holds the indent until the first break uses it, and kIgnore afterwards
// calls for the matching unindent.
void Printer::Parameters(const ast::FieldList* fields, ParamMode mode) {
  Tok open = Tok::LPAREN, close = Tok::RPAREN;
  if (mode != kFuncParam) {
    open = Tok::LBRACK;
    close = Tok::RBRACK;
  }
  TokenAt(fields->opening, open);
  if (!fields->list.empty()) {
    int prev_line = LineFor(fields->opening);
    WS ws = kIndent;
    for (size_t i = 0; i < fields->list.size(); ++i) {
      if (overflow_) return;
      const ast::Field* par = fields->list[i];
      int beg = LineFor(ast::Start(par));
      // A field over several lines, such as one with a struct type, is left at the line where its
      // type ends, so the next field is compared with that line and not with the first.
      int end = par->type ? LineFor(ast::End(par->type)) : beg;
      bool needs_linebreak = 0 < prev_line && prev_line < beg;
      if (i > 0) {
        if (!needs_linebreak) SetPos(ast::Start(par));
        Token(Tok::COMMA);
      }
      if (needs_linebreak && Linebreak(beg, 0, ws, true) > 0) {
        ws = kIgnore;
      } else if (i > 0) {
        Ws(kBlank);
      }
      if (!par->names.empty()) {
        // The names bring their own indent only while the list has not broken yet; after that they
        // would be indented twice.
        IdentList(par->names, ws == kIndent);
        Ws(kBlank);
      }
      if (par->type) Expr(StripParensAlways(par->type));
      prev_line = end;
    }
    int closing = LineFor(fields->closing);
    // With the closing token on a later line the last field needs a comma, or Go's scanner would
    // insert a semicolon there.
    if (0 < prev_line && prev_line < closing) {
      Token(Tok::COMMA);
      Linebreak(closing, 0, kIgnore, true);
    } else if (mode == kTypeTParam && NumFields(fields) == 1 && fields->list[0]->type &&
               CombinesWithName(fields->list[0]->type)) {
      // In type T[P *C,] the comma shows that this is a type parameter; without it, P *C reads as
      // an array length.
      Token(Tok::COMMA);
    }
    if (ws == kIgnore) Ws(kUnindent);
  }
  TokenAt(fields->closing, close);
}

// Prints type parameters, parameters and results, without the func keyword, so that interface
// methods can use it after their name. The one-line attempt comes first; if it fails, the parts
// are printed one by one.
void Printer::Signature(const ast::FuncType* sig) {
  if (OneLineOn() && TryOneLineSignature(sig)) return;
  if (sig->type_params) Parameters(sig->type_params, kFuncTParam);
  if (sig->params) {
    Parameters(sig->params, kFuncParam);
  } else {
    // Missing parameters still print as (), which the syntax demands.
    Token(Tok::LPAREN);
    Token(Tok::RPAREN);
  }
  const ast::FieldList* res = sig->results;
  int n = NumFields(res);
  if (n > 0) {
    Ws(kBlank);
    // A single unnamed result stands bare, as in func() int; a named one, as in func() (err
    // error), keeps its parentheses.
    if (n == 1 && res->list[0]->names.empty()) {
      Expr(StripParensAlways(res->list[0]->type));
      return;
    }
    Parameters(res, kFuncParam);
  }
}

// Whether the list holds a single field that fits between braces on one line. A tag or a comment
// rules it out, because the one-line form in FieldList prints neither.
bool Printer::IsOneLineFieldList(const ast::FieldList* fl) {
  if (fl->list.size() != 1) return false;
  const ast::Field* f = fl->list[0];
  if (f->tag || f->comment) return false;
  constexpr int kMaxSize = kOneLineFieldSize;
  int names = 0;
  for (size_t i = 0; i < f->names.size(); ++i) {
    if (i > 0) names += 2;
    std::string_view s = f->names[i]->name;
    for (char c : s)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++names;
    if (names >= kMaxSize) break;
  }
  if (names > 0) names = 1;  // the blank between names and type
  if (!f->type) return false;
  // A type that does not fit measures above kMaxSize, so the comparison also rejects types that
  // need several lines.
  return names + NodeSize(f->type, kMaxSize) <= kMaxSize;
}

// Prints the body of a struct or an interface: on one line if the source has it so, nothing was
// left out, no comment stands before the closing brace and the content is small; otherwise one
// field to a line.
void Printer::FieldList(const ast::FieldList* fields, bool is_struct, bool incomplete) {
  if (!fields) fields = &kEmptyFieldList;
  Pos lbrace = fields->opening, rbrace = fields->closing;
  const auto& list = fields->list;
  // A comment inside the braces, or the note about fields left out, needs the form over several
  // lines.
  bool has_comments = incomplete || CommentBeforePos(rbrace);
  bool src_one_line = lbrace != 0 && rbrace != 0 && SameLine(lbrace, rbrace);

  if (!has_comments && src_one_line) {
    if (list.empty()) {
      TokenAt(lbrace, Tok::LBRACE);
      TokenAt(rbrace, Tok::RBRACE);
      return;
    }
    if (IsOneLineFieldList(fields)) {
      TokenAt(lbrace, Tok::LBRACE);
      Ws(kBlank);
      const ast::Field* f = list[0];
      if (is_struct) {
        for (size_t i = 0; i < f->names.size(); ++i) {
          if (i > 0) {
            Token(Tok::COMMA);
            Ws(kBlank);
          }
          Expr(f->names[i]);
        }
        if (!f->names.empty()) Ws(kBlank);
        Expr(f->type);
      } else if (!f->names.empty() && f->type->kind == Kind::FuncType) {
        // A method prints as its name and signature, without the func keyword its type would
        // otherwise bring.
        Expr(f->names[0]);
        Signature(static_cast<const ast::FuncType*>(f->type));
      } else {
        Expr(f->type);
      }
      Ws(kBlank);
      TokenAt(rbrace, Tok::RBRACE);
      return;
    }
  }

  Ws(kBlank);
  TokenAt(lbrace, Tok::LBRACE);
  Ws(kIndent);
  if (has_comments || !list.empty()) Ws(kFormfeed);

  int line = 0;
  // Declared after line, whose address it is given, so that it is destroyed first. RecordLine
  // marks where an entry starts, and LinesFrom then tells whether that entry went over several
  // lines.
  LineSlot slot(this, &line);
  if (is_struct) {
    // A lone field has nothing to align with, so a blank separates its parts; several fields use
    // tabs as column separators.
    WS sep = list.size() == 1 ? kBlank : kVtab;
    for (size_t i = 0; i < list.size(); ++i) {
      if (overflow_) return;
      const ast::Field* f = list[i];
      // After a field over several lines a new alignment section starts, so its width does not
      // push the columns of the fields below it.
      if (i > 0) LinebreakBefore(LineFor(ast::Start(f)), LinesFrom(line) > 0);
      // Columns to step over so that trailing comments line up: 1 after a name and type, 2 after
      // an embedded type, which fills only the first column, and 0 after a tag.
      int extra_tabs = 0;
      SetComment(f->doc);
      RecordLine(&line);
      if (!f->names.empty()) {
        IdentList(f->names, false);
        Ws(sep);
        Expr(f->type);
        extra_tabs = 1;
      } else {
        Expr(f->type);
        extra_tabs = 2;
      }
      if (f->tag) {
        // One more separator keeps the tag in its column when the field has a name.
        if (!f->names.empty() && sep == kVtab) Ws(sep);
        Ws(sep);
        Expr(f->tag);
        extra_tabs = 0;
      }
      if (f->comment) {
        for (; extra_tabs > 0; --extra_tabs) Ws(sep);
        SetComment(f->comment);
      }
    }
  } else {
    for (size_t i = 0; i < list.size(); ++i) {
      if (overflow_) return;
      const ast::Field* f = list[i];
      if (i > 0) LinebreakBefore(LineFor(ast::Start(f)), LinesFrom(line) > 0);
      SetComment(f->doc);
      RecordLine(&line);
      if (!f->names.empty() && f->type && f->type->kind == Kind::FuncType) {
        Expr(f->names[0]);
        Signature(static_cast<const ast::FuncType*>(f->type));
      } else if (f->type) {
        // Embedded types and unions print as plain expressions.
        Expr(f->type);
      }
      SetComment(f->comment);
    }
  }
  Ws(kUnindent);
  Ws(kFormfeed);
  TokenAt(rbrace, Tok::RBRACE);
}

// Collects what Cutoff needs to know about a chain of operators: whether precedences 4 and 5 occur
// and the worst clash of an operator with a unary operator after it. It descends only into
// operands that print without parentheses. Results are kept by node, since each nested operator
// asks again and long chains would be walked over and over.
BinaryFacts Printer::WalkBinary(const ast::BinaryExpr* e) {
  BinaryFacts f;
  const int prec = Prec(e->op);
  // A lower-precedence operand gets parentheses: it counts as one. Only
  // the facts of a node with operands to walk are worth remembering.
  auto l = ast::As<ast::BinaryExpr>(e->x);
  if (l && Prec(l->op) < prec) l = nullptr;
  auto r = ast::As<ast::BinaryExpr>(e->y);
  // A right operand of equal precedence is not walked either: BinaryExpr asks for prec + 1 there
  // and so puts it in parentheses, as in a - (b - c).
  const bool walk = l || (r && Prec(r->op) > prec);
  if (walk && shared_->binary.Find(e, &f)) return f;
  if (prec == 4) f.has4 = true;
  if (prec == 5) f.has5 = true;
  if (l) {
    BinaryFacts g = WalkBinary(l);
    f.has4 = f.has4 || g.has4;
    f.has5 = f.has5 || g.has5;
    if (f.max_problem < g.max_problem) f.max_problem = g.max_problem;
  }
  if (r) {
    if (Prec(r->op) > prec) {
      BinaryFacts g = WalkBinary(r);
      f.has4 = f.has4 || g.has4;
      f.has5 = f.has5 || g.has5;
      if (f.max_problem < g.max_problem) f.max_problem = g.max_problem;
    }
  } else if (e->y->kind == Kind::StarExpr) {
    if (e->op == Tok::QUO) f.max_problem = 5;  // x/ *y would open a comment
  } else if (auto u = ast::As<ast::UnaryExpr>(e->y)) {
    Tok a = e->op, b = u->op;
    // Without blanks these pairs would scan as other tokens: a & &b as a && b, and a & ^b as a &^
    // b.
    if ((a == Tok::QUO && b == Tok::MUL) || (a == Tok::AND && b == Tok::AND) ||
        (a == Tok::AND && b == Tok::XOR)) {
      f.max_problem = 5;
    } else if ((a == Tok::ADD && b == Tok::ADD) || (a == Tok::SUB && b == Tok::SUB)) {
      // x + +y would scan as x ++ y. Value 4 makes the cutoff 5, enough for blanks around + and -,
      // while * stays tight.
      if (f.max_problem < 4) f.max_problem = 4;
    }
  }
  // Stored only once both operands have been merged in, so that a later Find gets complete facts.
  if (walk) shared_->binary.Put(e, f);
  return f;
}

// Operators with a precedence below the result get blanks. At depth 1, a + b gets 6 and is spaced.
// With + and * mixed it gets 5, giving a*b + c. Deeper down it gets 4, which tightens a+b but
// leaves blanks around comparisons and logical operators.
int Printer::Cutoff(const ast::BinaryExpr* e, int depth) {
  BinaryFacts f = WalkBinary(e);
  // One above the problem precedence, so that the clashing operator itself gets blanks at any
  // depth.
  if (f.max_problem > 0) return f.max_problem + 1;
  if (f.has4 && f.has5) return depth == 1 ? 5 : 4;
  return depth == 1 ? 6 : 4;
}

// Prints both operands around the operator. The left one is asked for at prec, so a chain of equal
// operators needs no parentheses; the right one at prec + 1, so that grouping to the right stays
// visible.
void Printer::BinaryExpr(const ast::BinaryExpr* x, int prec1, int cutoff, int depth) {
  int prec = Prec(x->op);
  if (prec < prec1) {
    // Only for trees not made by the parser, which adds ParenExprs.
    TokenAt(ast::Start(x), Tok::LPAREN);
    // Expr0 starts again with no precedence to meet, so the same node does not come back to this
    // branch.
    Expr0(x, ReduceDepth(depth));
    Token(Tok::RPAREN);
    return;
  }
  bool print_blank = prec < cutoff;
  WS ws = kIndent;
  Expr1(x->x, prec, depth + DiffPrec(x->x, prec));
  if (print_blank) Ws(kBlank);
  int xline = pos_line_;  // before the operator, which may be on the next line
  int yline = LineFor(ast::Start(x->y));
  TokenAt(x->op_pos, x->op);
  if (xline != yline && xline > 0 && yline > 0) {
    // The break comes after the operator: at a line end after an operand, Go's scanner would
    // insert a semicolon and cut the expression in two.
    if (Linebreak(yline, 1, ws, true) > 0) {
      ws = kIgnore;
      print_blank = false;
    }
  }
  if (print_blank) Ws(kBlank);
  Expr1(x->y, prec + 1, depth + 1);
  if (ws == kIgnore) Ws(kUnindent);
}

// Returns whether the selector moved to a new line. With is_method the indent is then still open,
// and the caller must issue the unindent; without it the indent is closed here.
bool Printer::SelectorExpr(const ast::SelectorExpr* x, int depth, bool is_method) {
  Expr1(x->x, token::kHighestPrec, depth);
  Token(Tok::PERIOD);
  int line = LineFor(x->sel->name_pos);
  // The break follows the period, as a line ending in the operand would end the statement.
  if (pos_line_ > 0 && pos_line_ < line) {
    Ws(kIndent);
    Ws(kNewline);
    Ident(x->sel);
    if (!is_method) Ws(kUnindent);
    return true;
  }
  Ident(x->sel);
  return false;
}

// True means an indent is left open: CallExpr closes it after the right parenthesis, so that the
// arguments of a chained call are indented along with the method name.
bool Printer::PossibleSelectorExpr(const ast::Expr* x, int prec1, int depth) {
  if (auto s = ast::As<ast::SelectorExpr>(x)) return SelectorExpr(s, depth, true);
  Expr1(x, prec1, depth);
  return false;
}

// Brings a raw path such as `fmt` into double quotes and leaves the rest as written, including
// paths that cannot be unquoted, are empty or hold a character refused below.
void Printer::ImportPath(const ast::BasicLit* lit) {
  SetPos(lit->value_pos);
  std::string_view v = lit->value;
  // A double-quoted path of ASCII without escapes prints as written: its
  // bytes either all may stand in a path, and quoting them again gives them
  // back, or one may not, and the path stays as it is.
  bool plain = lit->lit_kind != Tok::STRING || (!v.empty() && v[0] == '"');
  for (size_t i = 0; plain && i < v.size(); ++i) {
    const auto c = static_cast<unsigned char>(v[i]);
    plain = c != '\\' && c < 0x80;
  }
  if (plain) {
    Lit(Tok::STRING, v);
    return;
  }
  // Declared at this level because v may view it until Lit has run.
  std::string quoted;
  std::string s;
  if (lit->lit_kind == Tok::STRING && platform::text::Unquote(v, &s) && !s.empty()) {
    // Paths with characters an import path may not hold stay as written.
    static constexpr std::u32string_view kIllegal = U"!\"#$%&'()*,:;<=>?[\\]^{|}`\uFFFD";
    bool ok = true;
    std::string_view rest = s;
    while (!rest.empty()) {
      auto d = platform::unicode::DecodeRune(rest);
      // The loop ends because each round takes the decoded bytes off rest.
      rest.remove_prefix(static_cast<size_t>(d.size));
      char32_t r = d.rune;
      if (!platform::unicode::IsPrint(r) || r == ' ' ||
          kIllegal.find(r) != std::u32string_view::npos) {
        ok = false;
        break;
      }
    }
    if (ok) {
      quoted = platform::text::Quote(s);
      v = quoted;
    }
  }
  Lit(Tok::STRING, v);
}

// Every expression but a name, which Expr1 prints itself.
void Printer::ExprSlow(const ast::Expr* expr, int prec1, int depth) {
  // The one-line attempt prints the expression itself when it succeeds; only a failure leads to
  // the general form.
  if (overflow_) return;
  if (OneLineOn() && TryOneLine(expr, prec1, depth)) return;
  ExprGeneral(expr, prec1, depth);
}

// prec1 is the binding strength the context needs: operators that bind less tightly get
// parentheses. depth steers blanks around binary operators, 1 being the loosest.
void Printer::ExprGeneral(const ast::Expr* expr, int prec1, int depth) {
  switch (expr->kind) {
    // These start with their left operand, which sets the same position
    // itself; finding it here would walk operand chains again and again.
    case Kind::BinaryExpr:
    case Kind::KeyValueExpr:
    case Kind::SelectorExpr:
    case Kind::TypeAssertExpr:
    case Kind::IndexExpr:
    case Kind::IndexListExpr:
    case Kind::SliceExpr:
    case Kind::CompositeLit:
      break;
    case Kind::CallExpr:
      // A parenthesis is printed before a function type here, so the position has to be set before
      // it.
      if (static_cast<const ast::CallExpr*>(expr)->fun->kind == Kind::FuncType) SetPos(ast::Start(expr));
      break;
    default:
      SetPos(ast::Start(expr));
      break;
  }
  switch (expr->kind) {
    case Kind::BadExpr:
      Text("BadExpr");
      break;
    case Kind::BinaryExpr: {
      auto x = static_cast<const ast::BinaryExpr*>(expr);
      if (depth < 1) depth = 1;
      BinaryExpr(x, prec1, Cutoff(x, depth), depth);
      break;
    }
    case Kind::KeyValueExpr: {
      auto x = static_cast<const ast::KeyValueExpr*>(expr);
      Expr(x->key);
      TokenAt(x->colon, Tok::COLON);
      Ws(kBlank);
      Expr(x->value);
      break;
    }
    case Kind::StarExpr: {
      auto x = static_cast<const ast::StarExpr*>(expr);
      // In a context that binds tighter, as in (*p).x, the star needs parentheses; *p.x would
      // dereference the field.
      if (token::kUnaryPrec < prec1) {
        Token(Tok::LPAREN);
        Token(Tok::MUL);
        Expr(x->x);
        Token(Tok::RPAREN);
      } else {
        Token(Tok::MUL);
        Expr(x->x);
      }
      break;
    }
    case Kind::UnaryExpr: {
      auto x = static_cast<const ast::UnaryExpr*>(expr);
      if (token::kUnaryPrec < prec1) {
        Token(Tok::LPAREN);
        // Printed again without a precedence to meet, the same node takes the other branch and is
        // not wrapped twice.
        Expr(x);
        Token(Tok::RPAREN);
      } else {
        Token(x->op);
        // range is a word and would otherwise run into its operand.
        if (x->op == Tok::RANGE) Ws(kBlank);
        Expr1(x->x, token::kUnaryPrec, depth);
      }
      break;
    }
    case Kind::BasicLit: {
      auto x = static_cast<const ast::BasicLit*>(expr);
      // Must live until Lit returns, since the normalized text may be a view of it.
      std::string buf;
      Lit(x->lit_kind, NormalizeNumber(x->lit_kind, x->value, &buf));
      break;
    }
    case Kind::FuncLit: {
      auto x = static_cast<const ast::FuncLit*>(expr);
      Pos start = ast::Start(x->type);
      TokenAt(start, Tok::FUNC);
      // The column where "func" began, four characters back. FuncBody needs the width from there
      // to the end of the signature to tell whether the body still fits on the line.
      int start_col = out_column_ - 4;
      Signature(x->type);
      FuncBody(DistanceFrom(start, start_col), kBlank, x->body);
      break;
    }
    case Kind::ParenExpr: {
      auto x = static_cast<const ast::ParenExpr*>(expr);
      if (x->x->kind == Kind::ParenExpr) {
        // Only the innermost pair is printed: ((x)) comes out as (x).
        Expr0(x->x, depth);  // no double parentheses
      } else {
        Token(Tok::LPAREN);
        Expr0(x->x, ReduceDepth(depth));
        TokenAt(x->rparen, Tok::RPAREN);
      }
      break;
    }
    case Kind::SelectorExpr:
      SelectorExpr(static_cast<const ast::SelectorExpr*>(expr), depth, false);
      break;
    case Kind::TypeAssertExpr: {
      auto x = static_cast<const ast::TypeAssertExpr*>(expr);
      Expr1(x->x, token::kHighestPrec, depth);
      Token(Tok::PERIOD);
      TokenAt(x->lparen, Tok::LPAREN);
      if (x->type) {
        Expr(x->type);
      } else {
        Token(Tok::TYPE);
      }
      TokenAt(x->rparen, Tok::RPAREN);
      break;
    }
    case Kind::IndexExpr: {
      auto x = static_cast<const ast::IndexExpr*>(expr);
      Expr1(x->x, token::kHighestPrec, 1);
      TokenAt(x->lbrack, Tok::LBRACK);
      // One level deeper, so that a sum in an index is tight: in a[i+1] the index has depth 2,
      // Cutoff gives 4, and + gets no blanks.
      Expr0(x->index, depth + 1);
      TokenAt(x->rbrack, Tok::RBRACK);
      break;
    }
    case Kind::IndexListExpr: {
      auto x = static_cast<const ast::IndexListExpr*>(expr);
      Expr1(x->x, token::kHighestPrec, 1);
      TokenAt(x->lbrack, Tok::LBRACK);
      ExprList(x->lbrack, x->indices.begin(), x->indices.size(), depth + 1, kCommaTerm, x->rbrack,
               false);
      TokenAt(x->rbrack, Tok::RBRACK);
      break;
    }
    case Kind::SliceExpr: {
      auto x = static_cast<const ast::SliceExpr*>(expr);
      Expr1(x->x, token::kHighestPrec, 1);
      TokenAt(x->lbrack, Tok::LBRACK);
      // Null entries are indices left out, as in s[:n]. A third index adds a second colon.
      const ast::Expr* idx[3] = {x->low, x->high, x->max};
      int n = x->max ? 3 : 2;
      const bool needs_blanks = depth <= 1 && SliceIndicesNeedBlanks(idx, n);
      for (int i = 0; i < n; ++i) {
        if (i > 0) {
          // Blanks go only on a side that has an index, so s[a+b :] gets none after the colon.
          if (idx[i - 1] && needs_blanks) Ws(kBlank);
          Token(Tok::COLON);
          if (idx[i] && needs_blanks) Ws(kBlank);
        }
        if (idx[i]) Expr0(idx[i], depth + 1);
      }
      TokenAt(x->rbrack, Tok::RBRACK);
      break;
    }
    case Kind::CallExpr: {
      auto x = static_cast<const ast::CallExpr*>(expr);
      // Several arguments are printed tighter: f(a + b) but f(a+b, c).
      if (x->args.size() > 1) ++depth;
      bool was_indented;
      if (x->fun->kind == Kind::FuncType) {
        // A conversion to a function type needs parentheses around it.
        Token(Tok::LPAREN);
        was_indented = PossibleSelectorExpr(x->fun, token::kHighestPrec, depth);
        Token(Tok::RPAREN);
      } else {
        was_indented = PossibleSelectorExpr(x->fun, token::kHighestPrec, depth);
      }
      TokenAt(x->lparen, Tok::LPAREN);
      if (x->ellipsis) {
        // The list ends at the ellipsis, without kCommaTerm: a comma there would come between the
        // last argument and its dots. It is added after the dots if the parenthesis is on a later
        // line.
        ExprList(x->lparen, x->args.begin(), x->args.size(), depth, 0, x->ellipsis, false);
        TokenAt(x->ellipsis, Tok::ELLIPSIS);
        if (x->rparen && LineFor(x->ellipsis) < LineFor(x->rparen)) {
          Token(Tok::COMMA);
          Ws(kFormfeed);
        }
      } else {
        ExprList(x->lparen, x->args.begin(), x->args.size(), depth, kCommaTerm, x->rparen, false);
      }
      TokenAt(x->rparen, Tok::RPAREN);
      if (was_indented) Ws(kUnindent);
      break;
    }
    case Kind::CompositeLit: {
      auto x = static_cast<const ast::CompositeLit*>(expr);
      if (x->type) Expr1(x->type, token::kHighestPrec, depth);
      ++level_;
      TokenAt(x->lbrace, Tok::LBRACE);
      // Elements start again at depth 1, so their spacing does not depend on how deep the literal
      // itself sits.
      ExprList(x->lbrace, x->elts.begin(), x->elts.size(), 1, kCommaTerm, x->rbrace, x->incomplete);
      // No line break after a /*-comment before the closing brace (it
      // could break code without a trailing comma), and no blank either
      // unless the literal is empty.
      unsigned m = kNoExtraLinebreak;
      if (!x->elts.empty()) m |= kNoExtraBlank;
      // The indent lets lone comments get the right indentation.
      Ws(kIndent);
      Ws(kUnindent);
      ToggleMode(m);
      TokenAt(x->rbrace, Tok::RBRACE);
      // A second toggle with the same bits restores the mode for what follows the brace.
      ToggleMode(m);
      --level_;
      break;
    }
    case Kind::Ellipsis: {
      auto x = static_cast<const ast::Ellipsis*>(expr);
      Token(Tok::ELLIPSIS);
      if (x->elt) Expr(x->elt);
      break;
    }
    case Kind::ArrayType: {
      auto x = static_cast<const ast::ArrayType*>(expr);
      Token(Tok::LBRACK);
      if (x->len) Expr(x->len);
      Token(Tok::RBRACK);
      Expr(x->elt);
      break;
    }
    case Kind::StructType: {
      auto x = static_cast<const ast::StructType*>(expr);
      Token(Tok::STRUCT);
      FieldList(x->fields, true, x->incomplete);
      break;
    }
    case Kind::FuncType: {
      Token(Tok::FUNC);
      Signature(static_cast<const ast::FuncType*>(expr));
      break;
    }
    case Kind::InterfaceType: {
      auto x = static_cast<const ast::InterfaceType*>(expr);
      Token(Tok::INTERFACE);
      FieldList(x->methods, false, x->incomplete);
      break;
    }
    case Kind::MapType: {
      auto x = static_cast<const ast::MapType*>(expr);
      Token(Tok::MAP);
      Token(Tok::LBRACK);
      Expr(x->key);
      Token(Tok::RBRACK);
      Expr(x->value);
      break;
    }
    case Kind::ChanType: {
      auto x = static_cast<const ast::ChanType*>(expr);
      // Both directions print as chan T, receive only as <-chan T and send only as chan<- T.
      if (x->dir == (ast::kSend | ast::kRecv)) {
        Token(Tok::CHAN);
      } else if (x->dir == ast::kRecv) {
        Token(Tok::ARROW);
        Token(Tok::CHAN);
      } else {
        Token(Tok::CHAN);
        TokenAt(x->arrow, Tok::ARROW);
      }
      Ws(kBlank);
      Expr(x->value);
      break;
    }
    default:
      Text("BadExpr");
      break;
  }
}

// ---- statements ------------------------------------------------------------

void Printer::StmtList(const ast::Stmt* const* list, size_t n, int nindent, bool next_is_rbrace) {
  // Switch and select bodies pass 0, which puts their clauses level with the keyword; other blocks
  // pass 1.
  if (nindent > 0) Ws(kIndent);
  int line = 0;
  LineSlot slot(this, &line);
  // Counts the statements printed, not those in the list, so an empty statement at the front does
  // not take the place of the first.
  size_t i = 0;
  for (size_t k = 0; k < n; ++k) {
    const ast::Stmt* s = list[k];
    const Kind kind = s->kind;
    if (kind == Kind::EmptyStmt) continue;  // empty statements vanish
    if (overflow_) return;
    const Pos start = ast::Start(s);
    if (written_ > 0) {
      // Case clauses (nindent 0) each start a new section.
      LinebreakBefore(LineFor(start), i == 0 || nindent == 0 || LinesFrom(line) > 0);
    }
    RecordLine(&line);
    StmtFrom(s, start, next_is_rbrace && i == n - 1);
    // Labels sit on lines of their own; count from the statement's line.
    if (kind == Kind::LabeledStmt) [[unlikely]] {
      // For two labels in a row, L: M: x, this adds 2 to the recorded line, so that a one-line x
      // is not taken for a statement over several lines.
      for (const ast::Stmt* t = s; t && t->kind == Kind::LabeledStmt;
           t = static_cast<const ast::LabeledStmt*>(t)->stmt)
        ++line;
    }
    ++i;
  }
  if (nindent > 0) Ws(kUnindent);
}

// nindent goes on to StmtList. The closing brace always gets a break before it, which also starts
// a new alignment section.
void Printer::Block(const ast::BlockStmt* b, int nindent) {
  TokenAt(b->lbrace, Tok::LBRACE);
  StmtList(b->list.begin(), b->list.size(), nindent, true);
  LinebreakBefore(LineFor(b->rbrace), true);
  LineTokenAt(b->rbrace, Tok::RBRACE);
}

// Width of the body on one line, or a value above max_size if it must not go there: the source has
// the braces on different lines, or there are too many statements. Statements of widths 5 and 7
// with no comments give 5 + 2 + 7 = 14.
int Printer::BodySize(const ast::BlockStmt* b, int max_size) {
  Pos p1 = b->lbrace, p2 = b->rbrace;
  if (p1 != 0 && p2 != 0 && !SameLine(p1, p2)) return max_size + 1;
  if (b->list.size() > kOneLineBodyStmts) return max_size + 1;
  // Comments before the closing brace take up room on the line as well.
  int size = CommentSizeBefore(lines_->OffsetOrZero(p2));
  for (size_t i = 0; i < b->list.size(); ++i) {
    if (size > max_size) break;
    if (i > 0) size += 2;  // "; "
    size += NodeSize(b->list[i], max_size);
  }
  return size;
}

// Prints the body on one line if header and body together fit, otherwise as a block. A null body,
// as in a declaration of a function implemented elsewhere, prints nothing. sep only sets the space
// before a one-line body; a block gets a blank instead.
void Printer::FuncBody(int header_size, WS sep, const ast::BlockStmt* b) {
  if (!b) return;
  int saved_level = level_;
  // A body counts its nesting from zero, whatever encloses it; both ways out below restore the
  // saved level.
  level_ = 0;
  constexpr int kMaxSize = kOneLineBodySize;
  if (header_size + BodySize(b, kMaxSize) <= kMaxSize) {
    // Small enough for one line.
    Ws(sep);
    TokenAt(b->lbrace, Tok::LBRACE);
    if (!b->list.empty()) {
      Ws(kBlank);
      for (size_t i = 0; i < b->list.size(); ++i) {
        if (i > 0) {
          Token(Tok::SEMICOLON);
          Ws(kBlank);
        }
        Stmt(b->list[i], i == b->list.size() - 1);
      }
      Ws(kBlank);
    }
    ToggleMode(kNoExtraLinebreak);
    TokenAt(b->rbrace, Tok::RBRACE);
    ToggleMode(kNoExtraLinebreak);
    level_ = saved_level;
    return;
  }
  if (sep != kIgnore) Ws(kBlank);
  Block(b, 1);
  level_ = saved_level;
}

// Prints what stands between the keyword and the opening brace, including the blanks at both ends.
// needs_blank is true only when the last thing printed was not already followed by a blank.
void Printer::ControlClause(bool is_for, const ast::Stmt* init, const ast::Expr* expr,
                            const ast::Stmt* post) {
  Ws(kBlank);
  bool needs_blank = false;
  // A condition alone prints without semicolons, so for ; cond ; {} becomes for cond {}.
  if (!init && !post) {
    if (expr) {
      Expr(StripParens(expr));
      needs_blank = true;
    }
  } else {
    if (init) Stmt(init, false);
    Token(Tok::SEMICOLON);
    Ws(kBlank);
    if (expr) {
      Expr(StripParens(expr));
      needs_blank = true;
    }
    // A for clause keeps both semicolons even if the parts between are missing; if and switch have
    // only the one after init.
    if (is_for) {
      Token(Tok::SEMICOLON);
      Ws(kBlank);
      needs_blank = false;
      if (post) {
        Stmt(post, false);
        needs_blank = true;
      }
    }
  }
  if (needs_blank) Ws(kBlank);
}

// Whether a result list reads better indented as a whole: several multi-line
// elements, or an element that starts below where the previous one ended.
bool Printer::IndentList(const ast::List<ast::Expr*>& list) {
  if (list.size() < 2) return false;
  int b = LineFor(ast::Start(list[0]));
  int e = LineFor(ast::End(list.back()));
  // False if positions are unknown or everything is on one line.
  if (!(0 < b && b < e)) return false;
  int n = 0;
  int line = b;
  for (const ast::Expr* x : list) {
    int xb = LineFor(ast::Start(x));
    int xe = LineFor(ast::End(x));
    // The line compared is where the previous element ended, so a function literal that starts on
    // the closing line of the one before does not count as a break.
    if (line < xb) return true;
    if (xb < xe) ++n;
    line = xe;
  }
  return n > 1;
}

// next_is_rbrace tells that a closing brace comes right after the statement. Only labels act on
// it; else branches and clause bodies pass it on.
void Printer::StmtAt(const ast::Stmt* stmt, Pos start, bool next_is_rbrace) {
  SetPos(start);
  switch (stmt->kind) {
    case Kind::BadStmt:
      Text("BadStmt");
      break;
    case Kind::DeclStmt:
      Decl(static_cast<const ast::DeclStmt*>(stmt)->decl);
      break;
    case Kind::EmptyStmt:
      break;
    case Kind::LabeledStmt: {
      auto s = static_cast<const ast::LabeledStmt*>(stmt);
      // A correcting unindent; after a line break it moves before it (see
      // WriteWhitespace) unless a comment intervenes.
      Ws(kUnindent);
      Expr(s->label);
      TokenAt(s->colon, Tok::COLON);
      Ws(kIndent);
      if (auto e = ast::As<ast::EmptyStmt>(s->stmt)) {
        // A label at the end of a block may stand directly before the brace; elsewhere the empty
        // statement is kept as a semicolon on a line of its own.
        if (!next_is_rbrace) {
          Ws(kNewline);
          TokenAt(e->semicolon, Tok::SEMICOLON);
          break;
        }
      } else {
        LinebreakBefore(LineFor(ast::Start(s->stmt)), true);
      }
      Stmt(s->stmt, next_is_rbrace);
      break;
    }
    case Kind::ExprStmt:
      Expr0(static_cast<const ast::ExprStmt*>(stmt)->x, 1);
      break;
    case Kind::SendStmt: {
      auto s = static_cast<const ast::SendStmt*>(stmt);
      Expr0(s->chan, 1);
      Ws(kBlank);
      TokenAt(s->arrow, Tok::ARROW);
      Ws(kBlank);
      Expr0(s->value, 1);
      break;
    }
    case Kind::IncDecStmt: {
      auto s = static_cast<const ast::IncDecStmt*>(stmt);
      Expr0(s->x, 2);
      TokenAt(s->tok_pos, s->tok);
      break;
    }
    case Kind::AssignStmt: {
      auto s = static_cast<const ast::AssignStmt*>(stmt);
      int depth = 1;
      // With several values on both sides operators are tight, as in a, b = x+1, y+2, while a = x
      // + 1 has blanks.
      if (s->lhs.size() > 1 && s->rhs.size() > 1) ++depth;
      ExprList(ast::Start(s), s->lhs.begin(), s->lhs.size(), depth, 0, s->tok_pos, false);
      Ws(kBlank);
      TokenAt(s->tok_pos, s->tok);
      Ws(kBlank);
      // The position of the operator lets the first value move to a new line if it does so in the
      // source.
      ExprList(s->tok_pos, s->rhs.begin(), s->rhs.size(), depth, 0, 0, false);
      break;
    }
    case Kind::GoStmt: {
      Token(Tok::GO);
      Ws(kBlank);
      Expr(static_cast<const ast::GoStmt*>(stmt)->call);
      break;
    }
    case Kind::DeferStmt: {
      Token(Tok::DEFER);
      Ws(kBlank);
      Expr(static_cast<const ast::DeferStmt*>(stmt)->call);
      break;
    }
    case Kind::ReturnStmt: {
      auto s = static_cast<const ast::ReturnStmt*>(stmt);
      Token(Tok::RETURN);
      if (!s->results.empty()) {
        Ws(kBlank);
        if (IndentList(s->results)) {
          Ws(kIndent);
          // No position, so that no line break goes before the results.
          ExprList(0, s->results.begin(), s->results.size(), 1, kNoIndent, 0, false);
          Ws(kUnindent);
        } else {
          ExprList(0, s->results.begin(), s->results.size(), 1, 0, 0, false);
        }
      }
      break;
    }
    case Kind::BranchStmt: {
      auto s = static_cast<const ast::BranchStmt*>(stmt);
      Token(s->tok);
      if (s->label) {
        Ws(kBlank);
        Expr(s->label);
      }
      break;
    }
    case Kind::BlockStmt:
      Block(static_cast<const ast::BlockStmt*>(stmt), 1);
      break;
    case Kind::IfStmt: {
      auto s = static_cast<const ast::IfStmt*>(stmt);
      Token(Tok::IF);
      ControlClause(false, s->init, s->cond, nullptr);
      Block(s->body, 1);
      if (s->else_stmt) {
        Ws(kBlank);
        Token(Tok::ELSE);
        Ws(kBlank);
        Kind k = s->else_stmt->kind;
        if (k == Kind::BlockStmt || k == Kind::IfStmt) {
          Stmt(s->else_stmt, next_is_rbrace);
        } else {
          // Only in hand-made trees; print it so that it parses.
          Token(Tok::LBRACE);
          Ws(kIndent);
          Ws(kFormfeed);
          Stmt(s->else_stmt, true);
          Ws(kUnindent);
          Ws(kFormfeed);
          Token(Tok::RBRACE);
        }
      }
      break;
    }
    case Kind::CaseClause: {
      auto s = static_cast<const ast::CaseClause*>(stmt);
      if (!s->list.empty()) {
        LineToken(Tok::CASE);
        Ws(kBlank);
        // The start of the clause serves as the position before the list; without kCommaTerm no
        // comma can come before the colon.
        ExprList(ast::Start(s), s->list.begin(), s->list.size(), 1, 0, s->colon, false);
      } else {
        LineToken(Tok::DEFAULT);
      }
      TokenAt(s->colon, Tok::COLON);
      StmtList(s->body.begin(), s->body.size(), 1, next_is_rbrace);
      break;
    }
    case Kind::SwitchStmt: {
      auto s = static_cast<const ast::SwitchStmt*>(stmt);
      Token(Tok::SWITCH);
      ControlClause(false, s->init, s->tag, nullptr);
      Block(s->body, 0);
      break;
    }
    case Kind::TypeSwitchStmt: {
      auto s = static_cast<const ast::TypeSwitchStmt*>(stmt);
      Token(Tok::SWITCH);
      if (s->init) {
        Ws(kBlank);
        Stmt(s->init, false);
        Token(Tok::SEMICOLON);
      }
      Ws(kBlank);
      Stmt(s->assign, false);
      Ws(kBlank);
      Block(s->body, 0);
      break;
    }
    case Kind::CommClause: {
      auto s = static_cast<const ast::CommClause*>(stmt);
      if (s->comm) {
        LineToken(Tok::CASE);
        Ws(kBlank);
        Stmt(s->comm, false);
      } else {
        LineToken(Tok::DEFAULT);
      }
      TokenAt(s->colon, Tok::COLON);
      StmtList(s->body.begin(), s->body.size(), 1, next_is_rbrace);
      break;
    }
    case Kind::SelectStmt: {
      auto s = static_cast<const ast::SelectStmt*>(stmt);
      Token(Tok::SELECT);
      Ws(kBlank);
      const ast::BlockStmt* body = s->body;
      // An empty select prints as select {} on one line, unless a comment before the closing brace
      // needs room.
      if (body->list.empty() && !CommentBeforePos(body->rbrace)) {
        TokenAt(body->lbrace, Tok::LBRACE);
        TokenAt(body->rbrace, Tok::RBRACE);
      } else {
        Block(body, 0);
      }
      break;
    }
    case Kind::ForStmt: {
      auto s = static_cast<const ast::ForStmt*>(stmt);
      Token(Tok::FOR);
      ControlClause(true, s->init, s->cond, s->post);
      Block(s->body, 1);
      break;
    }
    case Kind::RangeStmt: {
      auto s = static_cast<const ast::RangeStmt*>(stmt);
      Token(Tok::FOR);
      Ws(kBlank);
      // Without a key, as in for range x, the assignment token is left out as well.
      if (s->key) {
        Expr(s->key);
        if (s->value) {
          TokenAt(ast::Start(s->value), Tok::COMMA);
          Ws(kBlank);
          Expr(s->value);
        }
        Ws(kBlank);
        TokenAt(s->tok_pos, s->tok);
        Ws(kBlank);
      }
      Token(Tok::RANGE);
      Ws(kBlank);
      // The block's brace follows directly, so a bare composite literal keeps its parentheses, as
      // in the other control clauses.
      Expr(StripParens(s->x));
      Ws(kBlank);
      Block(s->body, 1);
      break;
    }
    default:
      Text("BadStmt");
      break;
  }
}

// ---- declarations ----------------------------------------------------------

void Printer::ValueSpec(const ast::ValueSpec* s, bool keep_type) {
  // Prints a spec of a const or var group in columns: names, type, values, comment. Spec handles
  // the ungrouped form with plain blanks.
  SetComment(s->doc);
  IdentList(s->names, false);
  // Tabs from the names to the comment column; the type and the values each use one up. A spec
  // with names only puts out 3 tabs before its comment, one with type and values just 1.
  int extra_tabs = 3;
  if (s->type || keep_type) {
    // With keep_type and no type the column stays empty, so that the values line up with those of
    // typed neighbours.
    Ws(kVtab);
    --extra_tabs;
  }
  if (s->type) Expr(s->type);
  if (!s->values.empty()) {
    Ws(kVtab);
    Token(Tok::ASSIGN);
    Ws(kBlank);
    ExprList(0, s->values.begin(), s->values.size(), 1, 0, 0, false);
    --extra_tabs;
  }
  if (s->comment) {
    for (; extra_tabs > 0; --extra_tabs) Ws(kVtab);
    SetComment(s->comment);
  }
}

// n is the size of the group: with a single type spec a blank, not a column, separates name and
// type. do_indent matters only to value specs and is set when one stands without parentheses.
void Printer::Spec(const ast::Spec* spec, size_t n, bool do_indent) {
  switch (spec->kind) {
    case Kind::ImportSpec: {
      auto s = static_cast<const ast::ImportSpec*>(spec);
      SetComment(s->doc);
      if (s->name) {
        Expr(s->name);
        Ws(kBlank);
      }
      ImportPath(s->path);
      SetComment(s->comment);
      SetPos(s->end_pos);
      break;
    }
    case Kind::ValueSpec: {
      auto s = static_cast<const ast::ValueSpec*>(spec);
      SetComment(s->doc);
      IdentList(s->names, do_indent);
      if (s->type) {
        Ws(kBlank);
        Expr(s->type);
      }
      if (!s->values.empty()) {
        Ws(kBlank);
        Token(Tok::ASSIGN);
        Ws(kBlank);
        ExprList(0, s->values.begin(), s->values.size(), 1, 0, 0, false);
      }
      SetComment(s->comment);
      break;
    }
    case Kind::TypeSpec: {
      auto s = static_cast<const ast::TypeSpec*>(spec);
      SetComment(s->doc);
      Expr(s->name);
      if (s->type_params) Parameters(s->type_params, kTypeTParam);
      Ws(n == 1 ? kBlank : kVtab);
      if (s->assign) {
        Token(Tok::ASSIGN);
        Ws(kBlank);
      }
      Expr(s->type);
      SetComment(s->comment);
      break;
    }
    default:
      break;
  }
}

// Prints an import, const, type or var declaration. More than one spec gets parentheses even if
// the tree has no position for them, as they could not be told apart without.
void Printer::GenDecl(const ast::GenDecl* d) {
  SetComment(d->doc);
  TokenAt(d->tok_pos, d->tok);
  Ws(kBlank);
  size_t n = d->specs.size();
  if (d->lparen != 0 || n > 1) {
    TokenAt(d->lparen, Tok::LPAREN);
    if (n > 0) {
      Ws(kIndent);
      Ws(kFormfeed);
      int line = 0;
      LineSlot slot(this, &line);
      if (n > 1 && (d->tok == Tok::CONST || d->tok == Tok::VAR)) {
        size_t run_end = 0;
        bool keep_type = false;
        for (size_t i = 0; i < n; ++i) {
          const ast::Spec* s = d->specs[i];
          if (i > 0) LinebreakBefore(LineFor(ast::Start(s)), LinesFrom(line) > 0);
          RecordLine(&line);
          if (auto v = ast::As<ast::ValueSpec>(s)) {
            if (v->values.empty()) {
              ValueSpec(v, false);
            } else {
              // The run is worked out when its first spec is reached and holds for all specs up to
              // run_end. A spec without values ends it, so the next one with values starts a new
              // run.
              if (i >= run_end) run_end = ValueRunEnd(d->specs, i, &keep_type);
              ValueSpec(v, keep_type);
            }
          } else {
            Spec(s, n, false);
          }
        }
      } else {
        for (size_t i = 0; i < n; ++i) {
          const ast::Spec* s = d->specs[i];
          if (i > 0) LinebreakBefore(LineFor(ast::Start(s)), LinesFrom(line) > 0);
          RecordLine(&line);
          Spec(s, n, false);
        }
      }
      Ws(kUnindent);
      Ws(kFormfeed);
    }
    TokenAt(d->rparen, Tok::RPAREN);
  } else if (n > 0) {
    // No parentheses: names that go on to further lines are indented, since no group does it for
    // them.
    Spec(d->specs[0], 1, true);
  }
}

// Prints the doc comment, receiver, name, signature and body. The tab handed to FuncBody lets the
// one-line bodies of neighbouring functions align in a column.
void Printer::FuncDecl(const ast::FuncDecl* d) {
  SetComment(d->doc);
  Pos start = ast::Start(d);
  TokenAt(start, Tok::FUNC);
  Ws(kBlank);
  // Measured after "func" is out, as the whitespace before it may break
  // the line.
  int start_col = out_column_ - 5;
  if (d->recv) {
    Parameters(d->recv, kFuncParam);
    Ws(kBlank);
  }
  Expr(d->name);
  Signature(d->type);
  FuncBody(DistanceFrom(start, start_col), kVtab, d->body);
}

// Any other kind prints a placeholder at its position rather than nothing, so it stays visible in
// the output.
void Printer::Decl(const ast::Decl* d) {
  switch (d->kind) {
    case Kind::GenDecl:
      GenDecl(static_cast<const ast::GenDecl*>(d));
      break;
    case Kind::FuncDecl:
      FuncDecl(static_cast<const ast::FuncDecl*>(d));
      break;
    default:
      SetPos(ast::Start(d));
      Text("BadDecl");
      break;
  }
}

}  // namespace gofront::printer
