// Running deeply recursive work (parsing, printing) on a thread whose stack
// is large enough for the deepest nesting the parser accepts.
#pragma once

#include <cstddef>
#include <functional>

namespace platform::stack {

// The stack size used by RunWithLargeStack: 1 GiB of address space, of
// which only the pages actually touched are backed by memory.
constexpr size_t kLargeStackSize = size_t{1} << 30;

// RunWithLargeStack runs fn to completion on a thread with a stack of
// stack_size bytes and returns when it is done. If no such thread can be
// made, fn runs on the caller's thread.
void RunWithLargeStack(const std::function<void()>& fn, size_t stack_size = kLargeStackSize);

}  // namespace platform::stack
