// Running deeply recursive work (parsing, printing) without overflowing the
// stack: on a thread whose stack is large enough for the deepest nesting
// the parser accepts, either for the whole job or only once the caller's
// own stack runs short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace platform::stack {

// The stack size used by RunWithLargeStack: 1 GiB of address space, of
// which only the pages actually touched are backed by memory.
constexpr size_t kLargeStackSize = size_t{1} << 30;

// RunWithLargeStack runs fn to completion on a new thread with a stack of
// stack_size bytes and returns when it is done. Where the process may not
// have that much address space, the stack is the largest half, quarter ...
// of it that can be had, down to 16 MiB; if no such thread can be made, fn
// runs on the caller's thread. An exception thrown by fn is rethrown to the
// caller.
void RunWithLargeStack(const std::function<void()>& fn, size_t stack_size = kLargeStackSize);

// RunOnLargeStack runs fn to completion on a thread with a stack of
// kLargeStackSize bytes. The thread is made on the first call and kept for
// the life of the calling thread, so later calls cost a hand-off rather
// than a thread. An exception thrown by fn is rethrown to the caller. The
// stack shrinks as for RunWithLargeStack; if no such thread can be made, fn
// runs on the caller's thread.
void RunOnLargeStack(const std::function<void()>& fn);

// StackLimit is the address below which the calling thread's stack has
// fewer than reserve bytes left (stacks grow down). It is UINTPTR_MAX when
// the stack's extent is unknown, so that every check finds it short.
uintptr_t StackLimit(size_t reserve);

// The current stack address, as compared with StackLimit.
inline uintptr_t StackAddress() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

// Guard lets a recursion run on the caller's stack for as long as there is
// room, and move to a large stack (RunOnLargeStack) at the point where
// there is not: most inputs never pay for a thread hand-off, and the
// deepest ones still cannot overflow. Every cycle of the recursion must
// pass through a check, and reserve must cover the stack used between two
// checks. A Guard belongs to one recursion on one thread at a time.
class Guard {
 public:
#if defined(__SANITIZE_ADDRESS__)
  static constexpr size_t kDefaultReserve = size_t{2} << 20;  // sanitizer frames are large
#else
  static constexpr size_t kDefaultReserve = size_t{256} << 10;
#endif
  explicit Guard(size_t reserve = kDefaultReserve) : reserve_(reserve), limit_(StackLimit(reserve)) {}

  // Low reports whether the stack has less than the reserve left.
  bool Low() const { return StackAddress() < limit_; }

  // Deeper returns f() (a value, or void), called on a large stack;
  // checks made by f and its callees are measured against that stack.
  template <class F>
  auto Deeper(F&& f) -> decltype(f()) {
    using R = decltype(f());
    struct Restore {
      Guard* guard;
      uintptr_t limit;
      ~Restore() { guard->limit_ = limit; }
    } restore{this, limit_};
    if constexpr (std::is_void_v<R>) {
      RunOnLargeStack([&] {
        Measure();
        f();
      });
    } else {
      R value{};
      RunOnLargeStack([&] {
        Measure();
        value = f();
      });
      return value;
    }
  }

  // Call returns f(), on the current stack while there is room.
  template <class F>
  auto Call(F&& f) -> decltype(f()) {
    if (Low()) return Deeper(std::forward<F>(f));
    return f();
  }

 private:
  // Measure takes the limit of the stack the work now runs on. A stack
  // that is short from the start (no large one could be made) gets no
  // checks at all, rather than endless moves.
  void Measure() {
    limit_ = StackLimit(reserve_);
    if (Low()) limit_ = 0;
  }

  size_t reserve_;
  uintptr_t limit_;
};

}  // namespace platform::stack
