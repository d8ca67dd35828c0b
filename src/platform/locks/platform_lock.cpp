#include "platform/locks/platform_lock.h"

#include <cstdlib>

namespace miravel {
namespace {

enum class ExitCode { Init = -21, Lock = -22, Unlock = -23, Destroy = -24 };

void exitOnError(int error, ExitCode code) {
  if (error != 0) std::_Exit(static_cast<int>(code));
}

}  // namespace

bool PlatformLock::init() {
  if (initialized_) return true;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  exitOnError(pthread_mutex_init(&mutex_, &attributes), ExitCode::Init);
  pthread_mutexattr_destroy(&attributes);
  initialized_ = true;
  return true;
}

void PlatformLock::acquireLock() { exitOnError(pthread_mutex_lock(&mutex_), ExitCode::Lock); }

void PlatformLock::freeLock() { exitOnError(pthread_mutex_unlock(&mutex_), ExitCode::Unlock); }

void PlatformLock::deleteLock() {
  if (!initialized_) return;
  exitOnError(pthread_mutex_destroy(&mutex_), ExitCode::Destroy);
  initialized_ = false;
}

}  // namespace miravel
