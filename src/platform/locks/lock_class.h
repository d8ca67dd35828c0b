// What the locks between processes have in common. They are System V semaphores, so the kernel gives back whatever a
// process still holds when it ends. One object is used by one thread at a time. Nothing here logs.
#pragma once

namespace miravel {

// Other programs make their keys from the same project ids: these values are an interface.
inline constexpr int kDeploymentLockId = 36875944;
inline constexpr int kOtherDeploymentLockId = 2097308744;
inline constexpr int kNotifierLockId = 77445459;
inline constexpr int kFileOperationFlagId = 2147483547;
inline constexpr int kReservedFlagId = 57445459;

class WSPLockClass {
 public:
  WSPLockClass() = default;
  WSPLockClass(const WSPLockClass&) = delete;
  WSPLockClass& operator=(const WSPLockClass&) = delete;
  virtual ~WSPLockClass() = default;

  // Never waits. A busy lock and a failing system look the same.
  virtual bool AcquireLock() = 0;
  virtual bool isLocked() = 0;
  // After a failure the object still holds the lock, so the caller may try again.
  virtual bool releaseLock() = 0;

  static bool open() { return false; }
};

}  // namespace miravel
