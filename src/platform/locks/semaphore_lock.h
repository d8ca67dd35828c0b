// A lock between processes with a fixed number of slots. Its semaphores exist for as long as any object, in any
// process, is attached to them. One object is used by one thread at a time.
#pragma once

#include <optional>

#include "os/semaphores.h"
#include "platform/locks/lock_class.h"

namespace miravel {

class WSPSemaphoreLock final : public WSPLockClass {
 public:
  // One lock for the machine, or one for the console user.
  enum LockType { kSystemLock, kUserLock };

  // An object that could not attach answers false or 0 from then on.
  WSPSemaphoreLock(int projectId, int maximumCount, LockType type);
  ~WSPSemaphoreLock() override;

  // Each call takes one more slot.
  bool AcquireLock() override;
  // Whether anyone holds a slot.
  bool isLocked() override;
  // Gives back every slot that this object took.
  bool releaseLock() override;
  // The number of free slots.
  int getCurrentLockCount() const;

 private:
  std::optional<os::SemaphoreSet> set_;
  int maximumCount_;
  int heldSlots_ = 0;
};

}  // namespace miravel
