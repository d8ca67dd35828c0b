// Two-state flags that processes share. A flag's semaphores exist for as long as any object, in any process, is
// attached to them. One object is used by one thread at a time.
#pragma once

#include <optional>

#include "os/semaphores.h"

namespace miravel {

class WSPBinarySemaphore {
 public:
  WSPBinarySemaphore() = default;
  WSPBinarySemaphore(const WSPBinarySemaphore&) = delete;
  WSPBinarySemaphore& operator=(const WSPBinarySemaphore&) = delete;
  ~WSPBinarySemaphore() { finalize(); }

  // Attaches to the flag that belongs to an existing path and an id. A new flag is free.
  bool create(const char* path, int projectId);
  // Gives the flag back and detaches.
  bool finalize();
  // 1 when free, 0 when taken, -1 when it cannot be read.
  int getCount() const;
  // Both take the flag. Despite their names, signal never waits and tryWait waits for as long as it takes.
  bool signal() { return take(os::SemaphoreSet::Wait::No); }
  bool tryWait() { return take(os::SemaphoreSet::Wait::Yes); }
  bool release();

 private:
  bool take(os::SemaphoreSet::Wait wait);

  std::optional<os::SemaphoreSet> set_;
  bool held_ = false;
};

// One flag for all processes of the console user.
class WSPLoggingFileOperationFlag {
 public:
  bool createFlag();
  bool finalizeFlag() { return flag_.finalize(); }
  bool startFileOperation() { return flag_.tryWait(); }
  bool endFileOperation() { return flag_.release(); }

 private:
  WSPBinarySemaphore flag_;
};

// A flag for this process. Keys have eight bits to tell processes apart, so a few other processes may share it.
class WSPLoggingBufferOperationFlag {
 public:
  bool createFlag();
  bool finalizeFlag() { return flag_.finalize(); }
  bool startBufferOperation() { return flag_.tryWait(); }
  bool endBufferOperation() { return flag_.release(); }

 private:
  WSPBinarySemaphore flag_;
};

}  // namespace miravel
