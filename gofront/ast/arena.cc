// Slow path of the arena: a new block when the current one is full. Blocks
// of the usual sizes are kept per thread when an arena goes away and serve
// the next one: a tool parses file after file, and fresh memory for each
// costs a page fault per page.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "gofront/ast/ast.h"

namespace gofront::ast {

namespace {

// Blocks double from kMinBlock up to kMaxBlock; an oversized request gets
// a block of its own, which is not kept. The last block of a tree is
// mostly unused, yet it lies in the heap among what is used: larger blocks
// would have a process touch more huge pages.
constexpr size_t kMinBlock = size_t{4} << 10;
constexpr size_t kMaxBlock = size_t{256} << 10;
constexpr int kClasses = std::countr_zero(kMaxBlock / kMinBlock) + 1;
// Memory kept per thread for later arenas: enough for the trees of the
// largest usual files.
constexpr size_t kMaxKept = size_t{8} << 20;

bool Kept(size_t size) { return size >= kMinBlock && size <= kMaxBlock && std::has_single_bit(size); }
int ClassOf(size_t size) { return std::countr_zero(size / kMinBlock); }

class BlockCache {
 public:
  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (std::vector<char*>& blocks : free_) {
      for (char* b : blocks) delete[] b;
    }
  }

  char* Take(size_t size) {
    std::vector<char*>& blocks = free_[ClassOf(size)];
    if (blocks.empty()) return new char[size];
    char* b = blocks.back();
    blocks.pop_back();
    kept_ -= size;
    return b;
  }

  void Give(char* block, size_t size) {
    if (!Kept(size) || kept_ + size > kMaxKept) {
      delete[] block;
      return;
    }
    free_[ClassOf(size)].push_back(block);
    kept_ += size;
  }

 private:
  std::array<std::vector<char*>, kClasses> free_;
  size_t kept_ = 0;
};

BlockCache& Cache() {
  static thread_local BlockCache cache;
  return cache;
}

}  // namespace

Arena::~Arena() {
  if (!block_) return;
  BlockCache& cache = Cache();
  for (char* b = block_; b != nullptr;) {
    BlockHeader h;
    std::memcpy(&h, b, sizeof h);
    cache.Give(b, h.size);
    b = h.prev;
  }
}

void* Arena::AllocateSlow(size_t size, size_t align) {
  const auto place = [this, size, align]() {
    char* const room = block_ + kHeader;
    const size_t cap = static_cast<size_t>(end_ - room);
    const uintptr_t base = reinterpret_cast<uintptr_t>(room);
    const size_t used = static_cast<size_t>(next_ - room);
    const size_t p = (base + used + align - 1) / align * align - base;
    if (p + size > cap) return static_cast<char*>(nullptr);
    // The used part stays a multiple of kGrain (or reaches the end of the
    // block).
    next_ = room + std::min(cap, (p + size + kGrain - 1) & ~(kGrain - 1));
    return room + p;
  };
  // An over-aligned request may still fit in the current block.
  if (block_ != nullptr) {
    if (char* d = place()) return d;
  }
  const size_t last = static_cast<size_t>(end_ - block_);
  const size_t next = std::clamp<size_t>(std::bit_floor(last) * 2, kMinBlock, kMaxBlock);
  size_t want = next;
  if (kHeader + size + align > next) {
    const size_t need = kHeader + size + align;
    want = need <= kMaxBlock ? std::bit_ceil(need) : need;
  }
  wasted_ += static_cast<size_t>(end_ - next_);
  char* data = Kept(want) ? Cache().Take(want) : new char[want];
  const BlockHeader h{block_, want};
  std::memcpy(data, &h, sizeof h);
  block_ = data;
  next_ = data + kHeader;
  end_ = data + want;
  total_ += want;
  // The block has room for size plus any alignment padding.
  return place();
}

}  // namespace gofront::ast
