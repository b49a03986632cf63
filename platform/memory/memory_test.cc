#include "platform/memory/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace platform::memory {
namespace {

// Allocations after a reserve, on several threads at once, hold what is
// written to them, whatever the size reserved.
TEST(ReserveHeapTest, AllocationsWorkAfterReserves) {
  KeepFreedMemory();
  auto work = [](size_t reserve) {
    ReserveHeap(reserve);
    std::vector<void*> blocks;
    for (size_t n = 1; n <= (size_t{4} << 20); n *= 3) {
      void* p = std::malloc(n);
      ASSERT_NE(p, nullptr);
      std::memset(p, static_cast<int>(n & 0xff), n);
      blocks.push_back(p);
    }
    size_t n = 1;
    for (void* p : blocks) {
      const unsigned char* b = static_cast<const unsigned char*>(p);
      EXPECT_EQ(b[0], n & 0xff);
      EXPECT_EQ(b[n - 1], n & 0xff);
      std::free(p);
      n *= 3;
    }
  };
  std::vector<std::thread> threads;
  for (size_t reserve : {size_t{0}, size_t{1} << 20, size_t{16} << 20}) {
    threads.emplace_back(work, reserve);
  }
  for (std::thread& t : threads) t.join();
  work(size_t{8} << 20);
}

}  // namespace
}  // namespace platform::memory
