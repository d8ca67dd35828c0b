#include "platform/locks/binary_semaphore.h"

#include <string>

#include "os/process.h"
#include "platform/known_folders.h"
#include "platform/locks/lock_class.h"

namespace miravel {
namespace {

using Wait = os::SemaphoreSet::Wait;
using Undo = os::SemaphoreSet::Undo;

constexpr int kAttachedObjects = 0;
constexpr int kFlag = 1;
constexpr os::SemaphoreSet::Layout kLayout{.count = 2, .index = kFlag, .value = 1};

// Only the low eight bits of an id go into its key.
constexpr bool giveSameKey(int id, int other) { return ((id ^ other) & 0xff) == 0; }

}  // namespace

bool WSPBinarySemaphore::create(const char* path, int projectId) {
  if (set_) return true;
  if (path == nullptr) return false;
  const auto key = os::semaphoreKey(path, projectId);
  if (!key) return false;
  const auto set = os::SemaphoreSet::attach(*key, kLayout, kAttachedObjects, Undo::Yes);
  if (set) set_ = *set;
  return set_.has_value();
}

bool WSPBinarySemaphore::finalize() {
  if (!release()) return false;
  if (set_ && !set_->detach(kAttachedObjects, Undo::Yes)) return false;
  set_.reset();
  return true;
}

int WSPBinarySemaphore::getCount() const { return set_ ? set_->value(kFlag).valueOr(-1) : -1; }

bool WSPBinarySemaphore::take(Wait wait) {
  if (!set_ || !set_->add(kFlag, -1, wait, Undo::Yes)) return false;
  held_ = true;
  return true;
}

bool WSPBinarySemaphore::release() {
  if (!held_) return true;
  if (!set_ || !set_->add(kFlag, +1, Wait::No, Undo::Yes)) return false;
  held_ = false;
  return true;
}

bool WSPLoggingFileOperationFlag::createFlag() {
  std::string home;
  return utilGetUserFolderPath(home) && flag_.create(home.c_str(), kFileOperationFlagId);
}

bool WSPLoggingBufferOperationFlag::createFlag() {
  int id = os::processId();
  while (giveSameKey(id, kFileOperationFlagId) || giveSameKey(id, kReservedFlagId)) ++id;
  std::string home;
  return utilGetUserFolderPath(home) && flag_.create(home.c_str(), id);
}

}  // namespace miravel
