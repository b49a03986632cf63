// The parser's fuzz target.
#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fuzz/targets.h"
#include "fuzz/walk.h"
#include "gofront/ast/ast.h"
#include "gofront/parser/parser.h"
#include "gofront/scanner/scanner.h"
#include "gofront/token/position.h"
#include "platform/stack/stack.h"

namespace quorlet::fuzz {
namespace {

namespace ast = gofront::ast;
namespace parser = gofront::parser;
namespace scanner = gofront::scanner;
namespace token = gofront::token;
using token::Tok;

// One parser run with the storage its tree rests on: the nodes come from arena and their positions
// count from fset, so file may be used only while this struct lives.
struct Parse {
  token::FileSet fset;
  ast::Arena arena;
  scanner::ErrorList errors;
  ast::File* file = nullptr;
  // Position of the source's first byte in fset. Subtracting it turns a position into a source
  // offset, so trees from different file sets can be compared with scanned lexemes.
  int base = 0;
};

// A token of the source or a node of the tree that stands for one, as
// (offset, text). The text is a copy: a scanner's carriage-return-free
// copies of comments die with it.
using Lexeme = std::pair<int, std::string>;

// What WalkTree gathers in visiting order, which need not be source order; CompareLexemes sorts
// for that reason.
struct Seen {
  std::vector<std::tuple<ast::Kind, ast::Pos, ast::Pos>> shape;  // without comments
  std::vector<Lexeme> idents;
  std::vector<Lexeme> literals;
  std::vector<const ast::CommentGroup*> groups;  // attached as doc or line comments
};

void Run(Parse* p, std::string_view src, unsigned mode) {
  // The base must be read before ParseFile adds the file to the set: at this moment it is still
  // the position that the file's first byte will get.
  p->base = p->fset.Base();
  p->file = parser::ParseFile(p->fset, "fuzz.go", src, p->arena, mode, &p->errors);
}

std::string Where(const ast::Node* n, ast::Pos start, ast::Pos end, int base) {
  return " (node kind " + std::to_string(static_cast<int>(n->kind)) + " at offsets " + std::to_string(start - base) +
         ".." + std::to_string(end - base) + ")";
}

std::string CheckSorted(const scanner::ErrorList& errors) {
  const auto key = [](const scanner::Error& e) {
    return std::tie(e.pos.filename, e.pos.line, e.pos.column, e.msg);
  };
  for (size_t i = 1; i < errors.size(); ++i) {
    if (key(errors.errors()[i]) < key(errors.errors()[i - 1])) {
      return "errors out of order: " + errors.errors()[i - 1].String() + " before " + errors.errors()[i].String();
    }
  }
  return {};
}

// WalkTree visits the tree once, checking that every node lies within the
// file and within its parent (comments, which sit before or after what they
// belong to, apart).
std::string WalkTree(const Parse& p, size_t size, Seen* w) {
  std::string violation;
  struct Open {
    ast::Pos start, end;
    bool comment;
  };
  // The ancestors of the node being visited, innermost last. Walk calls visit with null once a
  // node's children are done, and that pops what the node pushed.
  std::vector<Open> open;
  const ast::Pos lo = p.base;
  const ast::Pos hi = p.base + static_cast<ast::Pos>(size);
  auto visit = [&](ast::Node* n) {
    if (!n) {
      open.pop_back();
      return true;
    }
    const ast::Pos start = ast::Start(n);
    const ast::Pos end = ast::End(n);
    // The flag is inherited, so whatever lies below a comment group also skips the parent check
    // and stays out of shape, which has to match between a parse with comments and one without.
    const bool comment = n->kind == ast::Kind::CommentGroup || n->kind == ast::Kind::Comment ||
                         (!open.empty() && open.back().comment);
    // Only the first violation is kept. The walk still goes on, so that pushes and pops stay
    // paired.
    if (violation.empty()) {
      // An end equal to hi is allowed, as ends are exclusive: with 10 bytes of source a node may
      // cover offsets 0..10.
      if (start < lo || end > hi || start > end) {
        violation = "node outside the file" + Where(n, start, end, p.base);
      } else if (!comment && !open.empty() && (start < open.back().start || end > open.back().end)) {
        violation = "node outside its parent" + Where(n, start, end, p.base) + " in offsets " +
                    std::to_string(open.back().start - p.base) + ".." + std::to_string(open.back().end - p.base);
      }
    }
    open.push_back({start, end, comment});
    if (n->kind == ast::Kind::CommentGroup) w->groups.push_back(static_cast<const ast::CommentGroup*>(n));
    if (comment) return true;
    w->shape.emplace_back(n->kind, start, end);
    // The dot of a dot import is an Ident named "." in the tree but a period token to the scanner,
    // so counting it would give the tree one identifier too many.
    if (const auto* id = ast::As<ast::Ident>(n); id && id->name != ".") {
      w->idents.emplace_back(id->name_pos - p.base, std::string(id->name));
    } else if (const auto* lit = ast::As<ast::BasicLit>(n)) {
      w->literals.emplace_back(lit->value_pos - p.base, std::string(lit->value));
    }
    return true;
  };
  Walk(p.file, visit);
  return violation;
}

struct Lexemes {
  std::vector<Lexeme> idents, literals, comments;
};

// Scans the source independently of the parser, giving lists in source order to hold the tree
// against. Check calls it only for sources that parsed without errors, so no error handler is
// passed.
Lexemes ScanLexemes(std::string_view src) {
  Lexemes out;
  token::FileSet fset;
  token::File* file = fset.AddFile("fuzz.go", static_cast<int>(src.size()));
  scanner::Scanner s;
  s.Init(file, src, nullptr, scanner::kScanComments);
  for (;;) {
    token::Pos pos = 0;
    std::string_view lit;
    const Tok tok = s.Scan(&pos, &lit);
    if (tok == Tok::END_OF_FILE) break;
    Lexeme l{pos - file->Base(), std::string(lit)};
    // Identifiers are tested first because IsLiteral, as in go/token, may hold for them too.
    // Operators, keywords and semicolons match no branch and are dropped.
    if (tok == Tok::IDENT) {
      out.idents.push_back(std::move(l));
    } else if (tok == Tok::COMMENT) {
      out.comments.push_back(std::move(l));
    } else if (token::IsLiteral(tok)) {
      out.literals.push_back(std::move(l));
    }
  }
  return out;
}

// Takes tree by value to sort it by offset; source must already be in that order. A node visited
// twice counts as extra. With source offsets 8, 12, 15 and tree offsets 8, 15, the mismatch is
// found at index 1 and reported with the tree's offset, 15; the "lacks" message appears only when
// the tree's list runs out first.
std::string CompareLexemes(const char* what, std::vector<Lexeme> tree, const std::vector<Lexeme>& source) {
  std::sort(tree.begin(), tree.end());
  for (size_t i = 0; i < std::max(tree.size(), source.size()); ++i) {
    if (i >= tree.size()) return std::string("the tree lacks the ") + what + " at offset " + std::to_string(source[i].first);
    if (i >= source.size() || tree[i] != source[i]) {
      return std::string("the tree has an extra or changed ") + what + " at offset " + std::to_string(tree[i].first);
    }
  }
  return {};
}

// The file's comment groups: in source order, none empty, holding exactly
// the source's comments, and every attached group is one of them.
std::string CheckComments(const Parse& p, const Seen& w, const Lexemes& lex) {
  std::vector<Lexeme> listed;
  std::unordered_set<const ast::CommentGroup*> known;
  for (const ast::CommentGroup* g : p.file->comments) {
    if (!g || g->list.empty()) return "empty comment group";
    known.insert(g);
    for (const ast::Comment* c : g->list) listed.emplace_back(c->slash - p.base, std::string(c->text));
  }
  // Neither list is sorted here, so the order of the groups and of the comments within them is
  // checked along with offsets and texts.
  if (listed != lex.comments) return "the file's comments are not the source's comments in order";
  // Groups are matched by address, not by text: a doc or line comment must be the very object in
  // the file's list, not an equal copy.
  for (const ast::CommentGroup* g : w.groups) {
    if (!known.count(g)) return "attached comment group missing from the file's list";
  }
  return {};
}

// Parses src in both modes and returns the first broken invariant, or an empty string. Sources
// with errors get only the checks on errors and a walk of the partial tree; the comparisons with
// the scanner need a complete tree.
std::string Check(std::string_view src) {
  Parse all;
  Run(&all, src, parser::kAllErrors);
  Parse with;
  Run(&with, src, parser::kParseComments);
  for (const Parse* p : {&all, &with}) {
    const char* mode = p == &all ? "kAllErrors: " : "kParseComments: ";
    if (std::string v = CheckSorted(p->errors); !v.empty()) return mode + v;
    if (!p->errors.empty()) {
      // A partial tree must still be walkable.
      auto touch = [](ast::Node* n) {
        // The sum is thrown away; computing it makes Start and End follow the children of each
        // node, which crashes if a partial tree lacks one they rely on.
        if (n) (void)(ast::Start(n) + ast::End(n));
        return true;
      };
      Walk(p->file, touch);
    } else if (!p->file || !p->file->name) {
      return mode + std::string("no tree or package name without errors");
    }
  }
  // The modes must agree on whether src is valid, not on the number of errors, since kAllErrors
  // may list more.
  if (all.errors.empty() != with.errors.empty()) {
    return "only one mode fails: " + (all.errors.empty() ? with.errors : all.errors).String();
  }
  // Both modes agree by now, so testing one list covers the two.
  if (!all.errors.empty()) return {};

  Seen wa, ww;
  if (std::string v = WalkTree(all, src.size(), &wa); !v.empty()) return "kAllErrors: " + v;
  if (std::string v = WalkTree(with, src.size(), &ww); !v.empty()) return "kParseComments: " + v;
  if (!wa.groups.empty() || !all.file->comments.empty()) return "comments kept without kParseComments";
  if (wa.shape != ww.shape) return "the two modes give trees of different shapes";
  const Lexemes lex = ScanLexemes(src);
  if (std::string v = CompareLexemes("identifier", wa.idents, lex.idents); !v.empty()) return v;
  if (std::string v = CompareLexemes("literal", wa.literals, lex.literals); !v.empty()) return v;
  return CheckComments(with, ww, lex);
}

}  // namespace

// The view does not copy data, and the lambda writes to a local by reference, so the run on the
// large stack has to finish before violation is returned.
std::string FuzzParser(const uint8_t* data, size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  std::string violation;
  // The tree can be as deep as the parser's nesting limit.
  platform::stack::RunWithLargeStack([&] { violation = Check(src); });
  return violation;
}

}  // namespace quorlet::fuzz
