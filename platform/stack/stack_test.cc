// Tests of the large-stack threads and of Guard's move to one when the
// caller's stack runs short.
#include "platform/stack/stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace platform::stack {
namespace {

// Each level keeps a buffer on the stack, so that 100000 levels need far
// more than any default thread stack.
int Recurse(Guard& guard, int depth, int* moves) {
  if (guard.Low()) {
    ++*moves;
    return guard.Deeper([&] { return Recurse(guard, depth, moves); });
  }
  volatile char buf[512];
  std::memset(const_cast<char*>(buf), (depth & 0x7f) | 1, sizeof buf);
  if (depth == 0) return buf[0] - 1;
  return Recurse(guard, depth - 1, moves) + (buf[depth % sizeof buf] != 0 ? 1 : 0);
}

TEST(StackTest, RunOnLargeStackReusesItsThread) {
  std::thread::id first;
  std::thread::id second;
  RunOnLargeStack([&] { first = std::this_thread::get_id(); });
  RunOnLargeStack([&] { second = std::this_thread::get_id(); });
  EXPECT_NE(first, std::this_thread::get_id());
  EXPECT_EQ(first, second);
}

TEST(StackTest, RunOnLargeStackRethrows) {
  EXPECT_THROW(RunOnLargeStack([] { throw std::runtime_error("x"); }), std::runtime_error);
  int ran = 0;
  RunOnLargeStack([&] { ++ran; });  // the worker survives
  EXPECT_EQ(ran, 1);
}

TEST(StackTest, RunWithLargeStackRethrows) {
  EXPECT_THROW(RunWithLargeStack([] { throw std::runtime_error("x"); }), std::runtime_error);
  std::thread::id id;
  RunWithLargeStack([&] { id = std::this_thread::get_id(); });
  EXPECT_NE(id, std::this_thread::get_id());
}

TEST(StackTest, StackLimitIsBelowTheCaller) {
  const uintptr_t limit = StackLimit(64 << 10);
  ASSERT_NE(limit, UINTPTR_MAX);
  EXPECT_LT(limit, StackAddress());
}

TEST(StackTest, ShallowWorkStaysOnTheCallersThread) {
  Guard guard;
  std::thread::id id;
  guard.Call([&] { id = std::this_thread::get_id(); });
  EXPECT_EQ(id, std::this_thread::get_id());
  int moves = 0;
  EXPECT_EQ(Recurse(guard, 100, &moves), 100);
  EXPECT_EQ(moves, 0);
}

TEST(StackTest, DeepRecursionMovesToALargeStack) {
  Guard guard;
  int moves = 0;
  EXPECT_EQ(Recurse(guard, 100000, &moves), 100000);
  EXPECT_EQ(moves, 1);
  // Back on the caller's stack, shallow work costs no move.
  EXPECT_EQ(Recurse(guard, 10, &moves), 10);
  EXPECT_EQ(moves, 1);
}

TEST(StackTest, ThreadsWithSmallStacksMoveAtOnce) {
  for (size_t size : {size_t{64} << 10, size_t{1} << 20}) {
    int result = 0;
    int moves = 0;
    RunWithLargeStack(
        [&] {
          Guard guard;
          result = Recurse(guard, 100000, &moves);
        },
        size);
    EXPECT_EQ(result, 100000) << size;
    EXPECT_EQ(moves, 1) << size;
  }
}

TEST(StackTest, DeeperRestoresTheLimitOnException) {
  Guard guard;
  EXPECT_THROW(guard.Deeper([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_FALSE(guard.Low());
}

}  // namespace
}  // namespace platform::stack
