#include "platform/memory/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace platform::memory {

void KeepFreedMemory() {
  // Blocks up to 32 MiB (the largest threshold the allocator documents)
  // come from the heap rather than from a mapping of their own, and the
  // heap is trimmed only when 1 GiB lies free at its top.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

namespace {

// The blocks that fill the heap up to its first huge page boundary (see
// ReserveHeap), linked through their first word: kept for good, and
// reachable.
std::atomic<void*> pads{nullptr};

}  // namespace

void ReserveHeap(size_t bytes) {
  // Freeing the block leaves it at the top of the heap, which is kept (see
  // KeepFreedMemory): the next allocations are carved from it in order.
  void* block = std::malloc(bytes);
  if (!block) return;
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t lo = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t hi = (start + bytes) & ~(kHugePage - 1);
  if (hi <= lo) {
    std::free(block);
    return;
  }
  // Advice only: without huge pages the room is used as it is.
  madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
  std::free(block);
  // The room below the first boundary would come in small pages: a block
  // that is never used takes it, so that the next allocations start at the
  // boundary. (The allocator's own bookkeeping lies before each block.)
  constexpr size_t kOverhead = 64;
  if (lo - start > kOverhead + sizeof(void*)) {
    void* pad = std::malloc(lo - start - kOverhead);
    if (pad) {
      void* head = pads.load(std::memory_order_relaxed);
      do {
        *static_cast<void**>(pad) = head;
      } while (!pads.compare_exchange_weak(head, pad, std::memory_order_relaxed));
    }
  }
#else
  std::free(block);
#endif
}

}  // namespace platform::memory
