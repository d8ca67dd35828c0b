// A System V semaphore set, which the processes of the machine find by a key. The object only names the set: copying
// or destroying it changes nothing.
#pragma once

#include <sys/types.h>

#include <string>

#include "os/result.h"

namespace miravel::os {

// ftok(3): only the low eight bits of `projectId` count.
Result<key_t> semaphoreKey(const std::string& path, int projectId);

class SemaphoreSet {
 public:
  // A new set has `count` semaphores, all 0 except the one at `index`, and is open to every user.
  struct Layout {
    int count;
    int index;
    int value;
  };

  enum class Wait { No, Yes };
  // With Undo::Yes the kernel takes the change back when the process ends.
  enum class Undo { No, Yes };

  static Result<SemaphoreSet> open(key_t key);
  // Creates exclusively, and only the creator sets the first value: a second comer can never free a held lock.
  static Result<SemaphoreSet> openOrCreate(key_t key, Layout layout);

  // For sets whose semaphore `userCount` counts their users and which go with the last of them. attach opens or creates
  // the set and counts the caller; detach takes that back, and removes the set when nobody is left.
  static Result<SemaphoreSet> attach(key_t key, Layout layout, int userCount, Undo undo);
  Status detach(int userCount, Undo undo) const;

  // Whether that is why an operation failed. It can befall a user too, who attached just as the last other one left.
  static bool wasRemoved(const Status& status) { return status.error() == EIDRM || status.error() == EINVAL; }

  // Fails with EAGAIN when it would have to wait and may not.
  Status add(int index, int amount, Wait wait, Undo undo) const;
  Result<int> value(int index) const;
  Status remove() const;

 private:
  explicit SemaphoreSet(int id) : id_(id) {}

  int id_;
};

}  // namespace miravel::os
