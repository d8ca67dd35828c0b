#include "sessions/update/quillet_lib_interface.h"

#include <memory>

#include "os/clock.h"
#include "os/paths.h"
#include "platform/orv_os_utilities.h"

namespace miravel {
namespace {

// A call can be stuck in the launch callback, waiting for the very host that wants the library terminated.
constexpr std::chrono::seconds kLongestWaitForCalls{30};

std::atomic<bool> instanceExists = false;

}  // namespace

QuilletLibInterface::Use::~Use() {
  if (!owner_) return;
  const std::lock_guard lock(owner_->mutex_);
  owner_->users_.erase(owner_->users_.find(std::this_thread::get_id()));
  owner_->useEnded_.notify_all();
}

QuilletLibInterface& QuilletLibInterface::getInstance() {
  using Retirer = decltype([](QuilletLibInterface* library) { library->retire(); });
  static auto* const instance = new QuilletLibInterface(managerPath("ZUP/Quillet.framework/Quillet"));
  static const std::unique_ptr<QuilletLibInterface, Retirer> retiredAtExit(instance);
  instanceExists = true;
  return *instance;
}

bool QuilletLibInterface::hasInstance() { return instanceExists; }

std::string QuilletLibInterface::managerPath(const char* relative) {
  std::string folder;
  orvOSUtilities::utilGetOrvTMFPath(folder);
  return os::joinPath(folder, relative);
}

QuilletLibInterface::QuilletLibInterface(const std::string& path) {
  if (!library_.loadLibraryWithPath(path) || !bindEntryPoints()) entries_.QJInitialize = nullptr;
}

bool QuilletLibInterface::bindEntryPoints() {
  bool complete = true;
  const auto bind = [&]<typename Function>(Function*& entry, const char* name) {
    entry = reinterpret_cast<Function*>(library_.getMethodHandle(name));
    if (!entry) complete = false;
  };
  bind(entries_.QJInitialize, "QJInitialize");
  bind(entries_.QJGetLibVersion, "QJGetLibVersion");
  bind(entries_.RegisterAlertUI, "RegisterAlertUI");
  bind(entries_.QJSetUserPreferences, "QJSetUserPreferences");
  bind(entries_.QJGetUserPreferences, "QJGetUserPreferences");
  bind(entries_.QJCheckForUpdates, "QJCheckForUpdates");
  bind(entries_.QJGetProxyInfo, "QJGetProxyInfo");
  bind(entries_.QJSetProxyInfo, "QJSetProxyInfo");
  bind(entries_.QJGetprogress, "QJGetprogress");
  bind(entries_.QJUserAction, "QJUserAction");
  bind(entries_.QJSetViewedUpdates, "QJSetViewedUpdates");
  bind(entries_.QJDownloadUpdates, "QJDownloadUpdates");
  bind(entries_.QJDownloadUpdatesGivenORVlauncher, "QJDownloadUpdatesGivenORVlauncher");
  bind(entries_.QJInstallUpdates, "QJInstallUpdates");
  bind(entries_.QJGetAvailableUpdateStatus, "QJGetAvailableUpdateStatus");
  bind(entries_.QJGetInstalledUpdates, "QJGetInstalledUpdates");
  bind(entries_.QJGetInstalledChannels, "QJGetInstalledChannels");
  bind(entries_.QJTerminate, "QJTerminate");
  bind(entries_.QJIsSelfUpdateAvailable, "QJIsSelfUpdateAvailable");
  bind(entries_.QJIsOptOutRequired, "QJIsOptOutRequired");
  bind(entries_.QJSetOptOption, "QJSetOptOption");
  bind(entries_.QJGetUpdateInstallConflictInfo, "QJGetUpdateInstallConflictInfo");
  bind(entries_.QJSetUpdateInstallConflictInfo, "QJSetUpdateInstallConflictInfo");
  bind(entries_.QJAddToPreferences, "QJAddToPreferences");
  bind(entries_.QJFree, "QJFree");
  return complete;
}

E_QJErrorCode QuilletLibInterface::QJInitialize(const char* updaterPath, const char* setupPath, const char* reserved3,
                                                const char* reserved4, const char* reserved5,
                                                E_YarvoAppManagerMode mode, const char* reserved7) {
  const std::lock_guard lifecycle(lifecycleMutex_);
  std::unique_lock lock(mutex_);
  if (initialized_) return kQJErr_None;
  if (retired_ || !isUsable()) return kQJErr_Failed;

  lock.unlock();
  E_QJErrorCode err = kQJErr_Failed;
  entries_.QJInitialize(&err, updaterPath, setupPath, reserved3, reserved4, reserved5, mode, reserved7);
  lock.lock();

  initialized_ = err == kQJErr_None || err == kQJErr_AlreadyInitialized;
  ++run_;
  return err;
}

bool QuilletLibInterface::QJTerminate() {
  const std::lock_guard lifecycle(lifecycleMutex_);
  {
    std::unique_lock lock(mutex_);
    if (!initialized_) return true;
    initialized_ = false;
    // This thread is itself inside the library when the host terminates it from the launch callback.
    os::waitFor(useEnded_, lock, kLongestWaitForCalls,
                [this] { return users_.size() == users_.count(std::this_thread::get_id()); });
  }
  return entries_.QJTerminate() != 0;
}

QuilletLibInterface::Use QuilletLibInterface::use(std::optional<Run> run) {
  const std::lock_guard lock(mutex_);
  if (!initialized_ || run.value_or(run_) != run_) return {nullptr, 0};
  users_.insert(std::this_thread::get_id());
  return {this, run_};
}

void QuilletLibInterface::retire() {
  retired_ = true;
  QJTerminate();
}

}  // namespace miravel
