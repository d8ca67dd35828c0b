#include "platform/locks/deployment_lock.h"

#include "os/folders.h"

namespace miravel {
namespace {

using Wait = os::SemaphoreSet::Wait;
using Undo = os::SemaphoreSet::Undo;

constexpr int kLock = 0;
constexpr os::SemaphoreSet::Layout kLayout{.count = 1, .index = kLock, .value = 1};

os::Result<os::SemaphoreSet> existingSet(int projectId) {
  const auto key = os::semaphoreKey(os::kTempFolder, projectId);
  if (!key) return os::Error{key.error()};
  return os::SemaphoreSet::open(*key);
}

}  // namespace

WSPSystemLevelDeploymentLock::~WSPSystemLevelDeploymentLock() { releaseLock(); }

bool WSPSystemLevelDeploymentLock::AcquireLock() {
  if (held_) return true;
  const auto key = os::semaphoreKey(os::kTempFolder, projectId_);
  if (!key) return false;
  const auto set = os::SemaphoreSet::openOrCreate(*key, kLayout);
  if (!set || !set->add(kLock, -1, Wait::No, Undo::Yes)) return false;
  held_ = *set;
  return true;
}

bool WSPSystemLevelDeploymentLock::isLocked() {
  if (held_ || !AcquireLock()) return true;
  releaseLock();
  return false;
}

bool WSPSystemLevelDeploymentLock::isLocked2() const {
  const auto set = existingSet(projectId_);
  if (!set) return false;
  const auto value = set->value(kLock);
  return value && *value == 0;
}

bool WSPSystemLevelDeploymentLock::waitUntilReleased() const {
  if (held_) return false;
  const auto set = existingSet(projectId_);
  if (!set) return set.error() == ENOENT;
  return set->add(kLock, -1, Wait::Yes, Undo::Yes) && set->add(kLock, +1, Wait::No, Undo::Yes);
}

bool WSPSystemLevelDeploymentLock::releaseLock() {
  if (held_ && !held_->add(kLock, +1, Wait::No, Undo::Yes)) return false;
  held_.reset();
  return true;
}

}  // namespace miravel
