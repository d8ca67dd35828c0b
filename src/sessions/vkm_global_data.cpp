#include "sessions/vkm_global_data.h"

#include <utility>

#include "download/library.h"
#include "foundation/logging/shared_log.h"
#include "sessions/plugin_log_target.h"

namespace miravel {

bool GlobalPrefDataForQJ::isGlobalProxySynchedWithQJ() const {
  return *this == VKMGlobalData::getInstance()->proxyCredentials();
}

void GlobalPrefDataForQJ::globalProxySyncedWithQJ() { *this = {VKMGlobalData::getInstance()->proxyCredentials()}; }

VKMGlobalData::VKMGlobalData() = default;
VKMGlobalData::~VKMGlobalData() = default;

VKMGlobalData* VKMGlobalData::getInstance() {
  static auto* const instance = new VKMGlobalData;
  return instance;
}

bool VKMGlobalData::initVKMGlobalData() {
  const std::lock_guard lock(mutex_);
  if (!logTarget_) logTarget_ = std::make_unique<PluginLogTarget>(kSharedLogIdentifier);
  return true;
}

bool VKMGlobalData::closeVKMGlobalData() {
  closeAllSessions();
  const std::lock_guard lock(mutex_);
  logTarget_.reset();
  return true;
}

void VKMGlobalData::closeAllSessions() {
  const auto open = sessions_.removeAllSessions();
  // All are told first, so that none takes the deployment lock that the one before it lets go.
  for (const auto& session : open) session->beginClosing();
  for (const auto& session : open) session->closeSession();
}

int VKMGlobalData::startDownloadEngine() {
  const std::lock_guard lock(mutex_);
  return initDLELibrary(downloadEngine_);
}

void VKMGlobalData::releaseDownloadEngine() {
  const std::lock_guard lock(mutex_);
  if (downloadEngine_) deinitDLELibrary(downloadEngine_);
}

std::shared_ptr<DLELibRef> VKMGlobalData::downloadEngine() const {
  const std::lock_guard lock(mutex_);
  return downloadEngine_ ? std::make_shared<DLELibRef>(*downloadEngine_) : nullptr;
}

GlobalPrefData VKMGlobalData::proxyCredentials() const {
  const std::lock_guard lock(mutex_);
  return proxyCredentials_;
}

void VKMGlobalData::setProxyCredentials(GlobalPrefData credentials) {
  const std::lock_guard lock(mutex_);
  proxyCredentials_ = std::move(credentials);
}

std::string VKMGlobalData::selfDeletePath() const {
  const std::lock_guard lock(mutex_);
  return selfDeletePath_;
}

void VKMGlobalData::setSelfDeletePath(std::string path) {
  const std::lock_guard lock(mutex_);
  selfDeletePath_ = std::move(path);
}

void VKMGlobalData::setSessionForAcquiringLock(const std::string& key) {
  if (sessions_.hasSession(key)) deploymentLock_.putFirst(key);
}

}  // namespace miravel
