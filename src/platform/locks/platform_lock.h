// A recursive mutex for state that the threads of this process share. It is ready when constructed and works with
// std::lock_guard. A mutex that fails ends the process, since nothing that it guards can be trusted any longer.
#pragma once

#include <pthread.h>

namespace miravel {

class PlatformLock {
 public:
  PlatformLock() { init(); }
  PlatformLock(const PlatformLock&) = delete;
  PlatformLock& operator=(const PlatformLock&) = delete;

  // Only a lock that was deleted needs this.
  bool init();
  void acquireLock();
  void freeLock();
  // Optional. Destruction leaves the mutex alone, as a thread may still hold it when the process exits.
  void deleteLock();

  void lock() { acquireLock(); }
  void unlock() { freeLock(); }

 private:
  bool initialized_ = false;
  pthread_mutex_t mutex_{};
};

}  // namespace miravel
