// The lock with a single holder that lets one installation run at a time on the whole machine. Its semaphore is 1 when
// free and 0 when held, and is never removed. One object is used by one thread at a time.
#pragma once

#include <optional>

#include "os/semaphores.h"
#include "platform/locks/lock_class.h"

namespace miravel {

class WSPSystemLevelDeploymentLock final : public WSPLockClass {
 public:
  explicit WSPSystemLevelDeploymentLock(int projectId) : projectId_(projectId) {}
  ~WSPSystemLevelDeploymentLock() override;

  bool AcquireLock() override;
  // Finds out by taking the lock for a moment.
  bool isLocked() override;
  // Only looks: neither creates the semaphore nor takes it.
  bool isLocked2() const;
  // Leaves the lock free. False at once when this object is the holder.
  bool waitUntilReleased() const;
  bool releaseLock() override;

 private:
  int projectId_;
  std::optional<os::SemaphoreSet> held_;
};

}  // namespace miravel
