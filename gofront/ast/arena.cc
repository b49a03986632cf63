// Slow path of the arena: a new block when the current one is full.
#include <algorithm>

#include "gofront/ast/ast.h"

namespace gofront::ast {

void* Arena::AllocateSlow(size_t size, size_t align) {
  // Blocks double up to 1 MiB; an oversized request gets a block of its own.
  size_t want = std::max<size_t>(size + align, std::min<size_t>(std::max<size_t>(cap_ * 2, 4096), 1 << 20));
  blocks_.push_back(std::unique_ptr<char[]>(new char[want]));
  cur_ = blocks_.back().get();
  cap_ = want;
  total_ += want;
  size_t p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) / align * align - reinterpret_cast<uintptr_t>(cur_);
  used_ = p + size;
  return cur_ + p;
}

}  // namespace gofront::ast
