// Threads with a caller-chosen stack size (std::thread has no such knob),
// a reusable one per calling thread, and the extent of the caller's stack.
#include "platform/stack/stack.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>

namespace platform::stack {

namespace {

// A job for a thread of its own, and what it threw.
struct Job {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

void* Trampoline(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->fn)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

// Makes a thread with a stack of stack_size bytes or, where the process may
// not have that much address space (a ulimit -v), with the largest of half,
// a quarter, ... of it down to kSmallestStack: a smaller large stack still
// holds far deeper work than the caller's.
constexpr size_t kSmallestStack = size_t{16} << 20;
bool StartThread(pthread_t* thread, void* (*body)(void*), void* arg, size_t stack_size) {
  for (size_t size = stack_size;; size /= 2) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const bool ok = pthread_attr_setstacksize(&attr, size) == 0 && pthread_create(thread, &attr, body, arg) == 0;
    pthread_attr_destroy(&attr);
    if (ok) return true;
    if (size / 2 < kSmallestStack) return false;
  }
}

// LargeStackWorker runs jobs on a thread with a large stack that it keeps
// for the life of the thread that owns it: making such a thread per job
// costs more than a typical job (parsing one file).
class LargeStackWorker {
 public:
  LargeStackWorker() = default;
  LargeStackWorker(const LargeStackWorker&) = delete;
  LargeStackWorker& operator=(const LargeStackWorker&) = delete;
  ~LargeStackWorker() {
    if (!started_) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    pthread_join(thread_, nullptr);
  }

  void Run(const std::function<void()>& fn) {
    if (!started_ && !Start()) {
      fn();
      return;
    }
    std::exception_ptr error;
    {
      std::unique_lock<std::mutex> lock(mu_);
      job_ = &fn;
      error_ = nullptr;
      done_ = false;
      cv_.notify_all();
      cv_.wait(lock, [this] { return done_; });
      error = error_;
    }
    if (error) std::rethrow_exception(error);
  }

 private:
  bool Start() {
    started_ = StartThread(&thread_, &LargeStackWorker::Main, this, kLargeStackSize);
    return started_;
  }

  static void* Main(void* self) {
    static_cast<LargeStackWorker*>(self)->Loop();
    return nullptr;
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || job_ != nullptr; });
      if (stop_) return;
      const std::function<void()>* fn = job_;
      job_ = nullptr;
      lock.unlock();
      std::exception_ptr error;
      try {
        (*fn)();
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      error_ = error;
      done_ = true;
      cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  pthread_t thread_{};
  bool started_ = false;
  const std::function<void()>* job_ = nullptr;
  std::exception_ptr error_;
  bool done_ = false;
  bool stop_ = false;
};

// The lowest address of the calling thread's stack, or 0 when unknown.
uintptr_t StackBottom() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* addr = nullptr;
  size_t size = 0;
  const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0 && size > 0;
  pthread_attr_destroy(&attr);
  return ok ? reinterpret_cast<uintptr_t>(addr) : 0;
}

}  // namespace

void RunWithLargeStack(const std::function<void()>& fn, size_t stack_size) {
  pthread_t thread;
  Job job{&fn, nullptr};
  if (StartThread(&thread, Trampoline, &job, stack_size)) {
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
    return;
  }
  fn();
}

void RunOnLargeStack(const std::function<void()>& fn) {
  static thread_local LargeStackWorker worker;
  worker.Run(fn);
}

uintptr_t StackLimit(size_t reserve) {
  // A thread's stack does not move: look it up once.
  static thread_local const uintptr_t bottom = StackBottom();
  if (bottom == 0 || bottom > UINTPTR_MAX - reserve) return UINTPTR_MAX;
  return bottom + reserve;
}

}  // namespace platform::stack
