// The lock that all writers of one log file share, in whatever process they run. The kernel frees it when its holder
// dies, and its semaphore set goes with the last user. One thread at a time uses an object.
#pragma once

#include <optional>
#include <string>

#include "os/semaphores.h"

namespace miravel::fnx {

class BinaryLock {
 public:
  BinaryLock() = default;
  BinaryLock(const BinaryLock&) = delete;
  BinaryLock& operator=(const BinaryLock&) = delete;
  ~BinaryLock() { finalize(); }

  // Joins the users of the file's lock. Until that has worked, the lock cannot be taken.
  bool create(const std::string& path, int projectId);
  bool finalize();

  bool wait();
  // Takes the lock only when it is free.
  bool signal();
  bool release();

  // The users in all processes; -1 before create.
  int getReferenceCount() const;

 private:
  bool attach();

  key_t key_ = 0;
  std::optional<os::SemaphoreSet> set_;
};

}  // namespace miravel::fnx
