#include "foundation/utils/native_thread.h"

#include <memory>
#include <tuple>

#include "os/thread.h"

namespace miravel::FNXUtils {
namespace {

struct NativeThreadData {
  void (*function)(void*);
  void* argument;
};

// Owns the record, which is freed also when a cancellation unwinds the stack.
void* threadProcHandlerMac(void* record) {
  const std::unique_ptr<NativeThreadData> start(static_cast<NativeThreadData*>(record));
  os::runGuarded("miravel-thread", [&] { start->function(start->argument); });
  return nullptr;
}

}  // namespace

bool NativeThread::createNativeThread(void (*function)(void*), void* argument, pthread_t* out) {
  if (!function) return false;
  auto start = std::make_unique<NativeThreadData>(NativeThreadData{function, argument});
  pthread_t thread = 0;
  const os::SignalsBlocked blocked;
  if (pthread_create(&thread, nullptr, threadProcHandlerMac, start.get()) != 0) return false;
  std::ignore = start.release();
  handle_ = thread;
  if (out) *out = thread;
  return true;
}

bool NativeThread::waitForFinish(int* error, bool cancel) {
  if (handle_ == 0) return false;
  if (cancel && pthread_cancel(handle_) == 0) {
    pthread_detach(handle_);
    handle_ = 0;
    return true;
  }
  const int result = pthread_join(handle_, nullptr);
  if (result == 0) handle_ = 0;
  if (error) *error = result;
  return result == 0;
}

}  // namespace miravel::FNXUtils
