// What gofmt itself does that the format and service-edit targets must
// allow: the formatter is held to gofmt's output, not to an ideal.
#pragma once

#include <string_view>

#include "fuzz/walk.h"
#include "gofront/ast/ast.h"

namespace quorlet::fuzz {

// IsBuildLine tells whether gofmt may take a comment for a build
// constraint line, which it rewrites or moves: //go:build, or //+build with
// or without white space before the plus (a vertical tab counts:
// //\v+build becomes //go:build ignore).
inline bool IsBuildLine(std::string_view text) {
  if (text.starts_with("//go:build")) return true;
  if (!text.starts_with("//")) return false;
  text.remove_prefix(2);
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text[0])) text.remove_prefix(1);
  return text.starts_with("+build");
}

// IsExprConstraint tells whether a constraint is, or has among the terms
// of its union, a binary expression other than a union or a unary one other
// than ~.
inline bool IsExprConstraint(const gofront::ast::Expr* e) {
  if (auto* b = gofront::ast::As<gofront::ast::BinaryExpr>(e)) {
    return b->op != gofront::token::Tok::OR || IsExprConstraint(b->x) || IsExprConstraint(b->y);
  }
  auto* u = gofront::ast::As<gofront::ast::UnaryExpr>(e);
  return u && u->op != gofront::token::Tok::TILDE;
}

// HasExprTypeParam tells whether a type parameter's constraint is such an
// expression, as P (o*i), P (+i) and P (&i|t) parse: gofmt drops the
// parentheses and the comma even where the list then reads as an array
// length. type _[P(o*i),]t gives type _[P o * i] t, which does not parse,
// and type _[i(+i),]i gives type _[i +i] i, an array type.
inline bool HasExprTypeParam(const gofront::ast::File* file) {
  bool found = false;
  auto visit = [&](gofront::ast::Node* n) {
    if (!n || found) return !found;
    const gofront::ast::FieldList* params = nullptr;
    if (auto* t = gofront::ast::As<gofront::ast::TypeSpec>(n)) params = t->type_params;
    if (auto* f = gofront::ast::As<gofront::ast::FuncType>(n)) params = f->type_params;
    if (params) {
      for (const gofront::ast::Field* f : params->list) found = found || IsExprConstraint(f->type);
    }
    return !found;
  };
  Walk(const_cast<gofront::ast::File*>(file), visit);
  return found;
}

// MayBreak tells whether gofmt's output for src need not parse: gofmt moves
// build constraint lines to the top of the file, even from inside a
// function, where the line it leaves can join two statements
// (func i(){m//go:build\nm} gives "m  m"); it puts the comments before the
// package clause at column 1, where an indented "//line x::" becomes a line
// directive that does not parse; and its column writer takes a form feed in
// a comment for a line end.
inline bool MayBreak(std::string_view src, const gofront::ast::File* file) {
  if (src.find('\f') != std::string_view::npos) return true;
  if (HasExprTypeParam(file)) return true;
  for (const gofront::ast::CommentGroup* g : file->comments) {
    for (const gofront::ast::Comment* c : g->list) {
      if (IsBuildLine(c->text)) return true;
      if (c->text == "//") return true;
      if (c->slash < file->package && (c->text.starts_with("//line ") || c->text.starts_with("/*line "))) return true;
    }
  }
  return false;
}

// MovesBuildLine tells whether gofmt takes a build constraint line out of
// the code below the package clause to the top of the file. What it leaves
// can join two lines into one statement or expression (x//go:build\n+f
// becomes x + f), so the token sequence need not survive.
inline bool MovesBuildLine(const gofront::ast::File* file) {
  for (const gofront::ast::CommentGroup* g : file->comments) {
    for (const gofront::ast::Comment* c : g->list) {
      if (c->slash > file->package && IsBuildLine(c->text)) return true;
    }
  }
  return false;
}

inline bool IsBlockOfSeveralLines(const gofront::ast::Comment* c) {
  return c->text.starts_with("/*") && c->text.find('\n') != std::string_view::npos;
}

// MaySettleLate tells whether formatting gofmt's output again may change it
// more than once, as gofmt's own output does when:
//   - a doc comment holds `` or '', which become curly quotes a pair per pass;
//   - a /*-comment of several lines stands in a file with carriage returns:
//     it may become a doc comment only in the second pass, which the third
//     rewrites once more (/*\r\ta\r\n){\n\ty*/ above a package clause);
//   - a //go:build line does not parse: beside it gofmt adds one more copy
//     of an empty //+build line in every pass;
//   - an empty // comment goes only in the second pass, which lets the
//     third join the lines around it (package\n//\n\tc);
//   - a form feed in a comment moves what follows it once more in each pass
//     (package/*\f*/\n\nf);
//   - a /*-comment of several lines is in the doc comment of the package
//     clause or of a top-level declaration: gofmt rewrites its text as doc
//     text, and the result may be rewritten once more in each of the next
//     two passes (\t/*\te\n{\n\ti*/ or /* * N\n{\n\tc*/ above a package
//     clause);
//   - a /*-comment of several lines stands in a parenthesised import
//     declaration: sorting moves the specs around it, and their line
//     comments, once more in each pass ("t"///\n"s"///\n"s"/*\n*///\n).
// Other second-pass changes, such as a block comment indented anew or a
// one-line block broken once the lines around it have moved, settle in the
// second pass.
inline bool MaySettleLate(const gofront::ast::File* file, std::string_view src) {
  if (src.find('\f') != std::string_view::npos) return true;  // see MayBreak
  const bool has_cr = src.find('\r') != std::string_view::npos;
  for (const gofront::ast::CommentGroup* g : file->comments) {
    for (const gofront::ast::Comment* c : g->list) {
      if (c->text.find("``") != std::string_view::npos || c->text.find("''") != std::string_view::npos) return true;
      if (has_cr && IsBlockOfSeveralLines(c)) return true;
      if (IsBuildLine(c->text)) return true;
      if (c->text == "//") return true;
    }
  }
  auto block_doc = [](const gofront::ast::CommentGroup* g) {
    if (!g) return false;
    for (const gofront::ast::Comment* c : g->list) {
      if (IsBlockOfSeveralLines(c)) return true;
    }
    return false;
  };
  if (block_doc(file->doc)) return true;
  for (const gofront::ast::Decl* d : file->decls) {
    auto* g = gofront::ast::As<gofront::ast::GenDecl>(d);
    if (!g || g->tok != gofront::token::Tok::IMPORT || g->lparen == 0) continue;
    for (const gofront::ast::CommentGroup* cg : file->comments) {
      for (const gofront::ast::Comment* c : cg->list) {
        if (c->slash > g->lparen && c->slash < g->rparen && IsBlockOfSeveralLines(c)) return true;
      }
    }
  }
  for (const gofront::ast::Decl* d : file->decls) {
    if (auto* g = gofront::ast::As<gofront::ast::GenDecl>(d); g && block_doc(g->doc)) return true;
    if (auto* f = gofront::ast::As<gofront::ast::FuncDecl>(d); f && block_doc(f->doc)) return true;
  }
  return false;
}

}  // namespace quorlet::fuzz
