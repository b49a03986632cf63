// Dump: a textual rendering of a tree whose lines compare one to one with
// a reflection dump of Go's go/ast tree for the same source, which is how
// the parser is checked against Go's.
#include <cstdio>
#include <string>

#include "gofront/ast/ast.h"
#include "platform/unicode/unicode.h"

namespace gofront::ast {

namespace {

// Quote writes s as Go's %q verb does.
void Quote(std::string* out, std::string_view s) {
  // The view s is taken by value and shortened from the front on each pass, so the caller's view
  // is untouched. An empty string still yields the two quote marks.
  out->push_back('"');
  // The longest escape formatted here is \U with eight hex digits, ten characters plus the
  // terminating null, so 16 bytes suffice.
  char buf[16];
  while (!s.empty()) {
    auto d = platform::unicode::DecodeRune(s);
    unsigned char c = static_cast<unsigned char>(s[0]);
    // The size test matters: a byte that is not valid UTF-8 decodes to the error rune with size 1,
    // while a real U+FFFD in the source takes three bytes and must be treated as an ordinary rune.
    // The bad byte itself is printed, so 0xff becomes \xff and no information is lost.
    if (d.rune == platform::unicode::kRuneError && d.size == 1) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out->append(buf);
    } else if (d.rune == '"' || d.rune == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(d.rune));
    } else if (platform::unicode::IsPrint(d.rune)) {
      // Copies the rune's original bytes instead of encoding it again, so printable non-ASCII text
      // appears unchanged.
      out->append(s.substr(0, static_cast<size_t>(d.size)));
    } else {
      switch (d.rune) {
        case '\a': out->append("\\a"); break;
        case '\b': out->append("\\b"); break;
        case '\f': out->append("\\f"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        case '\v': out->append("\\v"); break;
        default:
          if (d.rune < 0x20 || d.rune == 0x7f) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(d.rune));
          } else if (d.rune < 0x10000) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(d.rune));
          } else {
            std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(d.rune));
          }
          out->append(buf);
      }
    }
    // Steps over the whole rune, not one byte; otherwise the continuation bytes of a multi-byte
    // rune would be decoded again as errors.
    s.remove_prefix(static_cast<size_t>(d.size));
  }
  out->push_back('"');
}

// Builds the dump by appending to out, which is never reset, so one Dumper serves one dump. Node
// writes a node's line, calling Fields for the middle of it, and then recurses into the children;
// Tail adds the file-level lists and has to run after the tree is written. The small helpers each
// append one item with a leading space, so they can be chained in any order without separators.
class Dumper {
 public:
  explicit Dumper(Pos base) : base_(base) {}

  // Inside this class the name Node means this method, which is why the tree type is spelled
  // ast::Node throughout.
  void Node(const ast::Node* n, int depth);
  void Tail(const File* f);
  std::string out;

 private:
  // Position 0 means "none" and must stay distinct from offset 0. With a base of 100, position 100
  // prints as 0 and 107 as 7, while an unset position prints as a dash.
  void P(const char* name, Pos p) {
    out += ' ';
    out += name;
    out += '=';
    if (p == 0) {
      out += '-';
    } else {
      out += std::to_string(p - base_);
    }
  }
  void T(const char* name, Tok t) {
    out += ' ';
    out += name;
    out += '=';
    out += token::String(t);
  }
  void S(const char* name, std::string_view s) {
    out += ' ';
    out += name;
    out += '=';
    Quote(&out, s);
  }
  void B(const char* name, bool b) {
    out += ' ';
    out += name;
    out += b ? "=true" : "=false";
  }
  // Prints only when the pointer is null. A child that is present adds nothing here, as
  // ForEachChild gives it a line of its own below the parent.
  void Nil(const char* name, const void* p) {
    if (!p) {
      out += ' ';
      out += name;
      out += "=nil";
    }
  }
  // Works for a list of any element type, since only size() is needed. The lengths are what
  // separates neighbouring lists: the children of an assignment all sit at one depth, and #Lhs=2
  // tells that the first two lines are the left side.
  template <class L>
  void N(const char* name, const L& l) {
    out += " #";
    out += name;
    out += '=';
    out += std::to_string(l.size());
  }
  void Fields(const ast::Node* n);
  Pos base_;
};

const char* Name(Kind k) {
  switch (k) {
// The macro turns each enumerator into a case returning its own spelling, so the printed name
// cannot drift from the enum. A new Kind has to be added to this list as well as to the enum, or
// its nodes print as a question mark.
#define K(x) \
  case Kind::x: \
    return #x;
    K(Comment) K(CommentGroup) K(Field) K(FieldList) K(BadExpr) K(Ident) K(Ellipsis) K(BasicLit) K(FuncLit)
    K(CompositeLit) K(ParenExpr) K(SelectorExpr) K(IndexExpr) K(IndexListExpr) K(SliceExpr) K(TypeAssertExpr)
    K(CallExpr) K(StarExpr) K(UnaryExpr) K(BinaryExpr) K(KeyValueExpr) K(ArrayType) K(StructType) K(FuncType)
    K(InterfaceType) K(MapType) K(ChanType) K(BadStmt) K(DeclStmt) K(EmptyStmt) K(LabeledStmt) K(ExprStmt)
    K(SendStmt) K(IncDecStmt) K(AssignStmt) K(GoStmt) K(DeferStmt) K(ReturnStmt) K(BranchStmt) K(BlockStmt)
    K(IfStmt) K(CaseClause) K(SwitchStmt) K(TypeSwitchStmt) K(CommClause) K(SelectStmt) K(ForStmt) K(RangeStmt)
    K(ImportSpec) K(ValueSpec) K(TypeSpec) K(BadDecl) K(GenDecl) K(FuncDecl) K(File)
#undef K
  }
  return "?";
}

// Appends the fields of n to the line that Node has begun. Each static_cast relies on the kind tag
// that Arena::New sets. The comma operator evaluates left to right, so the order of the calls is
// the order of the output, and changing it changes every compared line. The cached start fields
// are left out, because they only speed up Start and its result is already in the extent.
void Dumper::Fields(const ast::Node* n) {
  switch (n->kind) {
    case Kind::Comment: {
      auto* x = static_cast<const Comment*>(n);
      P("Slash", x->slash), S("Text", x->text);
      break;
    }
    case Kind::CommentGroup:
      N("List", static_cast<const CommentGroup*>(n)->list);
      break;
    case Kind::Field: {
      auto* x = static_cast<const Field*>(n);
      Nil("Doc", x->doc), N("Names", x->names), Nil("Type", x->type), Nil("Tag", x->tag),
          Nil("Comment", x->comment);
      break;
    }
    case Kind::FieldList: {
      auto* x = static_cast<const FieldList*>(n);
      P("Opening", x->opening), N("List", x->list), P("Closing", x->closing);
      break;
    }
    case Kind::BadExpr: {
      auto* x = static_cast<const BadExpr*>(n);
      P("From", x->from), P("To", x->to);
      break;
    }
    case Kind::Ident: {
      auto* x = static_cast<const Ident*>(n);
      P("NamePos", x->name_pos), S("Name", x->name);
      break;
    }
    case Kind::Ellipsis: {
      auto* x = static_cast<const Ellipsis*>(n);
      P("Ellipsis", x->ellipsis), Nil("Elt", x->elt);
      break;
    }
    case Kind::BasicLit: {
      auto* x = static_cast<const BasicLit*>(n);
      // The value already holds its source quotes, and S quotes it once more: the Go literal "a"
      // prints as Value="\"a\"".
      P("ValuePos", x->value_pos), T("Kind", x->lit_kind), S("Value", x->value);
      break;
    }
    case Kind::FuncLit: {
      auto* x = static_cast<const FuncLit*>(n);
      Nil("Type", x->type), Nil("Body", x->body);
      break;
    }
    case Kind::CompositeLit: {
      auto* x = static_cast<const CompositeLit*>(n);
      // The output follows source order, with the elements before the closing brace, although the
      // struct stores both braces first.
      Nil("Type", x->type), P("Lbrace", x->lbrace), N("Elts", x->elts), P("Rbrace", x->rbrace),
          B("Incomplete", x->incomplete);
      break;
    }
    case Kind::ParenExpr: {
      auto* x = static_cast<const ParenExpr*>(n);
      P("Lparen", x->lparen), Nil("X", x->x), P("Rparen", x->rparen);
      break;
    }
    case Kind::SelectorExpr: {
      auto* x = static_cast<const SelectorExpr*>(n);
      Nil("X", x->x), Nil("Sel", x->sel);
      break;
    }
    case Kind::IndexExpr: {
      auto* x = static_cast<const IndexExpr*>(n);
      Nil("X", x->x), P("Lbrack", x->lbrack), Nil("Index", x->index), P("Rbrack", x->rbrack);
      break;
    }
    case Kind::IndexListExpr: {
      auto* x = static_cast<const IndexListExpr*>(n);
      Nil("X", x->x), P("Lbrack", x->lbrack), N("Indices", x->indices), P("Rbrack", x->rbrack);
      break;
    }
    case Kind::SliceExpr: {
      auto* x = static_cast<const SliceExpr*>(n);
      // Max=nil alone could not tell x[a:b] from a three-index slice whose last index is absent,
      // so the flag is printed too.
      Nil("X", x->x), P("Lbrack", x->lbrack), Nil("Low", x->low), Nil("High", x->high), Nil("Max", x->max),
          B("Slice3", x->slice3), P("Rbrack", x->rbrack);
      break;
    }
    case Kind::TypeAssertExpr: {
      auto* x = static_cast<const TypeAssertExpr*>(n);
      Nil("X", x->x), P("Lparen", x->lparen), Nil("Type", x->type), P("Rparen", x->rparen);
      break;
    }
    case Kind::CallExpr: {
      auto* x = static_cast<const CallExpr*>(n);
      Nil("Fun", x->fun), P("Lparen", x->lparen), N("Args", x->args), P("Ellipsis", x->ellipsis),
          P("Rparen", x->rparen);
      break;
    }
    case Kind::StarExpr: {
      auto* x = static_cast<const StarExpr*>(n);
      P("Star", x->star), Nil("X", x->x);
      break;
    }
    case Kind::UnaryExpr: {
      auto* x = static_cast<const UnaryExpr*>(n);
      P("OpPos", x->op_pos), T("Op", x->op), Nil("X", x->x);
      break;
    }
    case Kind::BinaryExpr: {
      auto* x = static_cast<const BinaryExpr*>(n);
      Nil("X", x->x), P("OpPos", x->op_pos), T("Op", x->op), Nil("Y", x->y);
      break;
    }
    case Kind::KeyValueExpr: {
      auto* x = static_cast<const KeyValueExpr*>(n);
      Nil("Key", x->key), P("Colon", x->colon), Nil("Value", x->value);
      break;
    }
    case Kind::ArrayType: {
      auto* x = static_cast<const ArrayType*>(n);
      P("Lbrack", x->lbrack), Nil("Len", x->len), Nil("Elt", x->elt);
      break;
    }
    case Kind::StructType: {
      auto* x = static_cast<const StructType*>(n);
      P("Struct", x->struct_pos), Nil("Fields", x->fields), B("Incomplete", x->incomplete);
      break;
    }
    case Kind::FuncType: {
      auto* x = static_cast<const FuncType*>(n);
      // Func prints as a dash for an interface method, whose func_pos is 0.
      P("Func", x->func_pos), Nil("TypeParams", x->type_params), Nil("Params", x->params),
          Nil("Results", x->results);
      break;
    }
    case Kind::InterfaceType: {
      auto* x = static_cast<const InterfaceType*>(n);
      P("Interface", x->interface_pos), Nil("Methods", x->methods), B("Incomplete", x->incomplete);
      break;
    }
    case Kind::MapType: {
      auto* x = static_cast<const MapType*>(n);
      P("Map", x->map_pos), Nil("Key", x->key), Nil("Value", x->value);
      break;
    }
    case Kind::ChanType: {
      auto* x = static_cast<const ChanType*>(n);
      P("Begin", x->begin), P("Arrow", x->arrow);
      // to_string widens the byte to an int, so the direction prints as a digit: 1 for send, 2 for
      // receive, 3 for both. Appending dir directly would add a raw control character.
      out += " Dir=" + std::to_string(x->dir);
      Nil("Value", x->value);
      break;
    }
    case Kind::BadStmt: {
      auto* x = static_cast<const BadStmt*>(n);
      P("From", x->from), P("To", x->to);
      break;
    }
    case Kind::DeclStmt:
      Nil("Decl", static_cast<const DeclStmt*>(n)->decl);
      break;
    case Kind::EmptyStmt: {
      auto* x = static_cast<const EmptyStmt*>(n);
      P("Semicolon", x->semicolon), B("Implicit", x->implicit);
      break;
    }
    case Kind::LabeledStmt: {
      auto* x = static_cast<const LabeledStmt*>(n);
      Nil("Label", x->label), P("Colon", x->colon), Nil("Stmt", x->stmt);
      break;
    }
    case Kind::ExprStmt:
      Nil("X", static_cast<const ExprStmt*>(n)->x);
      break;
    case Kind::SendStmt: {
      auto* x = static_cast<const SendStmt*>(n);
      Nil("Chan", x->chan), P("Arrow", x->arrow), Nil("Value", x->value);
      break;
    }
    case Kind::IncDecStmt: {
      auto* x = static_cast<const IncDecStmt*>(n);
      Nil("X", x->x), P("TokPos", x->tok_pos), T("Tok", x->tok);
      break;
    }
    case Kind::AssignStmt: {
      auto* x = static_cast<const AssignStmt*>(n);
      N("Lhs", x->lhs), P("TokPos", x->tok_pos), T("Tok", x->tok), N("Rhs", x->rhs);
      break;
    }
    case Kind::GoStmt: {
      auto* x = static_cast<const GoStmt*>(n);
      P("Go", x->go), Nil("Call", x->call);
      break;
    }
    case Kind::DeferStmt: {
      auto* x = static_cast<const DeferStmt*>(n);
      P("Defer", x->defer), Nil("Call", x->call);
      break;
    }
    case Kind::ReturnStmt: {
      auto* x = static_cast<const ReturnStmt*>(n);
      P("Return", x->return_pos), N("Results", x->results);
      break;
    }
    case Kind::BranchStmt: {
      auto* x = static_cast<const BranchStmt*>(n);
      P("TokPos", x->tok_pos), T("Tok", x->tok), Nil("Label", x->label);
      break;
    }
    case Kind::BlockStmt: {
      auto* x = static_cast<const BlockStmt*>(n);
      P("Lbrace", x->lbrace), N("List", x->list), P("Rbrace", x->rbrace);
      break;
    }
    case Kind::IfStmt: {
      auto* x = static_cast<const IfStmt*>(n);
      P("If", x->if_pos), Nil("Init", x->init), Nil("Cond", x->cond), Nil("Body", x->body),
          Nil("Else", x->else_stmt);
      break;
    }
    case Kind::CaseClause: {
      auto* x = static_cast<const CaseClause*>(n);
      // The case expressions and body statements are printed as siblings, and #List says where the
      // first end. A default clause shows #List=0.
      P("Case", x->case_pos), N("List", x->list), P("Colon", x->colon), N("Body", x->body);
      break;
    }
    case Kind::SwitchStmt: {
      auto* x = static_cast<const SwitchStmt*>(n);
      P("Switch", x->switch_pos), Nil("Init", x->init), Nil("Tag", x->tag), Nil("Body", x->body);
      break;
    }
    case Kind::TypeSwitchStmt: {
      auto* x = static_cast<const TypeSwitchStmt*>(n);
      P("Switch", x->switch_pos), Nil("Init", x->init), Nil("Assign", x->assign), Nil("Body", x->body);
      break;
    }
    case Kind::CommClause: {
      auto* x = static_cast<const CommClause*>(n);
      // A default clause shows Comm=nil here, where a CaseClause shows an empty list.
      P("Case", x->case_pos), Nil("Comm", x->comm), P("Colon", x->colon), N("Body", x->body);
      break;
    }
    case Kind::SelectStmt: {
      auto* x = static_cast<const SelectStmt*>(n);
      P("Select", x->select_pos), Nil("Body", x->body);
      break;
    }
    case Kind::ForStmt: {
      auto* x = static_cast<const ForStmt*>(n);
      P("For", x->for_pos), Nil("Init", x->init), Nil("Cond", x->cond), Nil("Post", x->post),
          Nil("Body", x->body);
      break;
    }
    case Kind::RangeStmt: {
      auto* x = static_cast<const RangeStmt*>(n);
      // For a loop without a key, Key=nil comes with Tok printed from ILLEGAL.
      P("For", x->for_pos), Nil("Key", x->key), Nil("Value", x->value), P("TokPos", x->tok_pos),
          T("Tok", x->tok), Nil("X", x->x), Nil("Body", x->body);
      break;
    }
    case Kind::ImportSpec: {
      auto* x = static_cast<const ImportSpec*>(n);
      // A dash for EndPos does not mean the end is unknown: the spec then ends where its path
      // ends.
      Nil("Doc", x->doc), Nil("Name", x->name), Nil("Path", x->path), Nil("Comment", x->comment),
          P("EndPos", x->end_pos);
      break;
    }
    case Kind::ValueSpec: {
      auto* x = static_cast<const ValueSpec*>(n);
      Nil("Doc", x->doc), N("Names", x->names), Nil("Type", x->type), N("Values", x->values),
          Nil("Comment", x->comment);
      break;
    }
    case Kind::TypeSpec: {
      auto* x = static_cast<const TypeSpec*>(n);
      Nil("Doc", x->doc), Nil("Name", x->name), Nil("TypeParams", x->type_params), P("Assign", x->assign),
          Nil("Type", x->type), Nil("Comment", x->comment);
      break;
    }
    case Kind::BadDecl: {
      auto* x = static_cast<const BadDecl*>(n);
      P("From", x->from), P("To", x->to);
      break;
    }
    case Kind::GenDecl: {
      auto* x = static_cast<const GenDecl*>(n);
      Nil("Doc", x->doc), P("TokPos", x->tok_pos), T("Tok", x->tok), P("Lparen", x->lparen),
          N("Specs", x->specs), P("Rparen", x->rparen);
      break;
    }
    case Kind::FuncDecl: {
      auto* x = static_cast<const FuncDecl*>(n);
      Nil("Doc", x->doc), Nil("Recv", x->recv), Nil("Name", x->name), Nil("Type", x->type),
          Nil("Body", x->body);
      break;
    }
    case Kind::File: {
      auto* x = static_cast<const File*>(n);
      // Imports and comments are not counted here; Tail lists them after the tree. The file_start
      // and file_end range is not printed at all.
      Nil("Doc", x->doc), P("Package", x->package), Nil("Name", x->name), N("Decls", x->decls);
      break;
    }
  }
}

// Writes n and everything below it in pre-order, indenting one space per level. n must not be
// null. The line is finished, newline included, before any child is visited, since the children
// append to the same string. The recursion goes as deep as the tree.
void Dumper::Node(const ast::Node* n, int depth) {
  out.append(static_cast<size_t>(depth), ' ');
  out += Name(n->kind);
  auto off = [this](Pos p) { return p == 0 ? std::string("-") : std::to_string(p - base_); };
  // The extent is half-open: with base 100, a three-byte identifier at 105 prints as [5,8).
  out += " [" + off(Start(n)) + "," + off(End(n)) + ")";
  Fields(n);
  out += '\n';
  // ForEachChild takes a plain function pointer, so the lambda cannot capture; the dumper and the
  // child depth travel through this struct instead. It lives on the stack, which suffices because
  // it is used only during the call.
  struct Ctx {
    Dumper* d;
    int depth;
  } ctx{this, depth + 1};
  ForEachChild(
      const_cast<ast::Node*>(n),
      [](ast::Node* c, void* p) {
        auto* x = static_cast<Ctx*>(p);
        x->d->Node(c, x->depth);
      },
      &ctx);
}

// Writes the file's import and comment lists, which follow the tree without depth indentation. The
// IMPORTS line appears even when its count is 0, while comment groups have no count line.
void Dumper::Tail(const File* f) {
  auto off = [this](Pos p) { return p == 0 ? std::string("-") : std::to_string(p - base_); };
  out += "IMPORTS " + std::to_string(f->imports.size()) + "\n";
  for (const ImportSpec* s : f->imports) {
    out += " IMPORT ";
    // The path is written as it stands in the source, with its own quotes and no escaping. A spec
    // without a path leaves this place empty.
    out += s->path ? s->path->value : std::string_view();
    out += " end=" + off(s->end_pos) + "\n";
  }
  for (const CommentGroup* g : f->comments) {
    out += "GROUP [" + off(Start(g)) + "," + off(End(g)) + ")\n";
    for (const Comment* c : g->list) {
      out += " C " + off(c->slash) + " ";
      // Quoting keeps a block comment that spans several lines on one output line, its newlines
      // shown as \n.
      Quote(&out, c->text);
      out += '\n';
    }
  }
}

}  // namespace

std::string Dump(const Node* n, Pos base) {
  Dumper d(base);
  // A null tree gives an empty string, as Node would dereference it.
  if (!n) return d.out;
  d.Node(n, 0);
  // Only a File at the root gets the trailing lists; dumping a single expression or declaration
  // ends with its subtree.
  if (auto* f = As<File>(n)) d.Tail(f);
  return d.out;
}

}  // namespace gofront::ast
