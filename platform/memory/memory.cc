#include "platform/memory/memory.h"

#include <malloc.h>

namespace platform::memory {

void KeepFreedMemory() {
  // Blocks up to 32 MiB (the largest threshold the allocator documents)
  // come from the heap rather than from a mapping of their own, and the
  // heap is trimmed only when 1 GiB lies free at its top.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace platform::memory
