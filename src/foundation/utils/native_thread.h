// A POSIX thread that runs a plain function. One object is used by one thread at a time. Destroying it leaves the
// thread alone, so its holder calls waitForFinish first.
#pragma once

#include <pthread.h>

namespace miravel::FNXUtils {

class NativeThread {
 public:
  NativeThread() = default;
  NativeThread(const NativeThread&) = delete;
  NativeThread& operator=(const NativeThread&) = delete;

  // Forgets an earlier thread. The new one takes none of the host's signals, and an exception ends only the thread.
  bool createNativeThread(void (*function)(void*), void* argument, pthread_t* out = nullptr);
  // Joins the thread and writes the join's error code to `error`; on the thread itself that is EDEADLK. With `cancel`
  // it does not wait: the thread is let go, and ends at its next cancellation point.
  bool waitForFinish(int* error = nullptr, bool cancel = false);
  // Not supported.
  bool suspendNativeThread(int*) { return false; }
  // 0 without a thread.
  pthread_t getHandle() const { return handle_; }

 private:
  pthread_t handle_ = 0;
};

}  // namespace miravel::FNXUtils
