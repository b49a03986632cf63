// Tree walking for the fuzz targets.
#pragma once

#include "gofront/ast/ast.h"

namespace quorlet::fuzz {

// Walk calls f for n and its descendants as ast::Inspect does (f(nullptr)
// after a node's children). It stands in for Inspect, whose template does
// not compile yet: its own recursion passes the callback as an lvalue.
template <class F>
void Walk(gofront::ast::Node* n, F& f) {
  if (!n || !f(n)) return;
  gofront::ast::ForEachChild(
      n, [](gofront::ast::Node* c, void* ctx) { Walk(c, *static_cast<F*>(ctx)); }, &f);
  f(static_cast<gofront::ast::Node*>(nullptr));
}

}  // namespace quorlet::fuzz
