// A pthread with a caller-chosen stack size; std::thread has no such knob.
#include "platform/stack/stack.h"

#include <pthread.h>

namespace platform::stack {

namespace {
void* Trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

void RunWithLargeStack(const std::function<void()>& fn, size_t stack_size) {
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) == 0) {
    bool ok = pthread_attr_setstacksize(&attr, stack_size) == 0 &&
              pthread_create(&thread, &attr, Trampoline, const_cast<std::function<void()>*>(&fn)) == 0;
    pthread_attr_destroy(&attr);
    if (ok) {
      pthread_join(thread, nullptr);
      return;
    }
  }
  fn();
}

}  // namespace platform::stack
