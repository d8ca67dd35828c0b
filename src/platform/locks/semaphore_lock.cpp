#include "platform/locks/semaphore_lock.h"

#include <string>

#include "os/folders.h"
#include "platform/known_folders.h"

namespace miravel {
namespace {

using Wait = os::SemaphoreSet::Wait;
using Undo = os::SemaphoreSet::Undo;

constexpr int kFreeSlots = 0;
constexpr int kAttachedObjects = 1;

}  // namespace

WSPSemaphoreLock::WSPSemaphoreLock(int projectId, int maximumCount, LockType type) : maximumCount_(maximumCount) {
  std::string folder = os::kTempFolder;
  if (type == kUserLock && !utilGetUserFolderPath(folder)) return;
  const auto key = os::semaphoreKey(folder, projectId);
  if (!key) return;
  const os::SemaphoreSet::Layout layout{.count = 2, .index = kFreeSlots, .value = maximumCount};
  if (const auto set = os::SemaphoreSet::attach(*key, layout, kAttachedObjects, Undo::Yes)) set_ = *set;
}

WSPSemaphoreLock::~WSPSemaphoreLock() {
  releaseLock();
  if (set_) set_->detach(kAttachedObjects, Undo::Yes);
}

bool WSPSemaphoreLock::AcquireLock() {
  if (!set_ || !set_->add(kFreeSlots, -1, Wait::No, Undo::Yes)) return false;
  ++heldSlots_;
  return true;
}

bool WSPSemaphoreLock::isLocked() { return set_ && set_->value(kFreeSlots).valueOr(maximumCount_) < maximumCount_; }

bool WSPSemaphoreLock::releaseLock() {
  if (heldSlots_ == 0) return true;
  if (!set_ || !set_->add(kFreeSlots, heldSlots_, Wait::No, Undo::Yes)) return false;
  heldSlots_ = 0;
  return true;
}

int WSPSemaphoreLock::getCurrentLockCount() const { return set_ ? set_->value(kFreeSlots).valueOr(0) : 0; }

}  // namespace miravel
