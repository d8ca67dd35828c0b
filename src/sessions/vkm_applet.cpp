#include "sessions/vkm_applet.h"

#include <utility>

#include "foundation/logging/shared_log.h"
#include "platform/volumes.h"

namespace miravel {
namespace {

struct Current {
  std::mutex mutex;
  std::shared_ptr<VKMApplet> applet;  // Guarded by mutex.
};

// Never destroyed: a host's thread may still be in a command while the process exits.
Current& current() {
  static auto* const instance = new Current;
  return *instance;
}

}  // namespace

std::shared_ptr<VKMApplet> VKMApplet::getInstance() {
  const std::lock_guard lock(current().mutex);
  if (!current().applet) current().applet = std::make_shared<VKMApplet>();
  return current().applet;
}

void VKMApplet::freeInstance() {
  const std::lock_guard lock(current().mutex);
  if (!std::exchange(current().applet, nullptr)) {
    sharedLog().error(kNativeCode, "freeInstance -- Trying to free the instance which is not created.");
  }
}

bool VKMApplet::isSystemPath(const std::string& path, bool& isSystem) {
  std::string systemDrive;
  std::string drive;
  if (!utilGetSystemDrive(systemDrive) || !utilGetDriveFromPath(path, drive)) return false;
  isSystem = drive == systemDrive;
  return true;
}

VKMApplet::Identity VKMApplet::identity() const {
  const std::lock_guard lock(mutex_);
  return identity_;
}

void VKMApplet::setIdentity(Identity identity) {
  const std::lock_guard lock(mutex_);
  identity_ = std::move(identity);
}

MessageObject VKMApplet::envelope() const {
  const std::lock_guard lock(mutex_);
  return envelope_;
}

void VKMApplet::setEnvelope(MessageObject envelope) {
  const std::lock_guard lock(mutex_);
  envelope_ = std::move(envelope);
}

}  // namespace miravel
