/*
 * Joins a set of two semaphores keyed by a path and a project number: one counts the users, the
 * other is the lock and stands at 1 while free. create must succeed first; wait or signal then
 * takes the lock, release returns it, and finalize leaves the set.
 */
#include "foundation/logging/binary_lock.h"

#include <utility>

namespace miravel::fnx {
namespace {

using Wait = os::SemaphoreSet::Wait;
using Undo = os::SemaphoreSet::Undo;

// Other programs that write the same files use this layout too.
constexpr int kUserCount = 0;
constexpr int kLock = 1;
constexpr os::SemaphoreSet::Layout kLayout = {.count = 2, .index = kLock, .value = 1};

}  // namespace

bool BinaryLock::create(const std::string& path, int projectId) {
  if (set_) return true;
  const auto key = os::semaphoreKey(path, projectId);
  if (!key) return false;
  key_ = *key;
  return attach();
}

bool BinaryLock::attach() {
  const auto set = os::SemaphoreSet::attach(key_, kLayout, kUserCount, Undo::No);
  set_ = set ? std::optional(*set) : std::nullopt;
  return set_.has_value();
}

// Emptying set_ first makes a second call, such as the destructor's, detach nothing and return
// true.
bool BinaryLock::finalize() {
  const auto set = std::exchange(set_, std::nullopt);
  return !set || set->detach(kUserCount, Undo::No);
}

bool BinaryLock::wait() {
  // Ends without the lock only when attaching to a new set fails, which leaves set_ empty.
  while (set_) {
    const os::Status taken = set_->add(kLock, -1, Wait::Yes, Undo::Yes);
    if (!os::SemaphoreSet::wasRemoved(taken)) return static_cast<bool>(taken);
    // Giving up here would silence this writer for the rest of its life.
    attach();
  }
  return false;
}
bool BinaryLock::signal() { return set_ && set_->add(kLock, -1, Wait::No, Undo::Yes); }
bool BinaryLock::release() { return set_ && set_->add(kLock, 1, Wait::Yes, Undo::Yes); }

int BinaryLock::getReferenceCount() const { return set_ ? set_->value(kUserCount).valueOr(-1) : -1; }

}  // namespace miravel::fnx
