// The binding of the updater library, and whether it is initialised. Any thread may use it.
//
// The host can terminate the library at any moment, so its entry points are reached only through a Use, which holds a
// termination back. Each initialisation begins a new run of the library, which knows nothing of what was started in an
// earlier one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "foundation/utils/native_library.h"
#include "miravel/updater.h"

namespace miravel {

struct QuilletEntryPoints {
  decltype(&::QJGetLibVersion) QJGetLibVersion;
  decltype(&::RegisterAlertUI) RegisterAlertUI;
  decltype(&::QJSetUserPreferences) QJSetUserPreferences;
  decltype(&::QJGetUserPreferences) QJGetUserPreferences;
  decltype(&::QJCheckForUpdates) QJCheckForUpdates;
  decltype(&::QJGetProxyInfo) QJGetProxyInfo;
  decltype(&::QJSetProxyInfo) QJSetProxyInfo;
  decltype(&::QJGetprogress) QJGetprogress;
  decltype(&::QJUserAction) QJUserAction;
  decltype(&::QJSetViewedUpdates) QJSetViewedUpdates;
  decltype(&::QJDownloadUpdates) QJDownloadUpdates;
  decltype(&::QJDownloadUpdatesGivenORVlauncher) QJDownloadUpdatesGivenORVlauncher;
  decltype(&::QJIsSelfUpdateAvailable) QJIsSelfUpdateAvailable;
  decltype(&::QJInstallUpdates) QJInstallUpdates;
  decltype(&::QJGetUpdateInstallConflictInfo) QJGetUpdateInstallConflictInfo;
  decltype(&::QJSetUpdateInstallConflictInfo) QJSetUpdateInstallConflictInfo;
  decltype(&::QJGetAvailableUpdateStatus) QJGetAvailableUpdateStatus;
  decltype(&::QJGetInstalledUpdates) QJGetInstalledUpdates;
  decltype(&::QJGetInstalledChannels) QJGetInstalledChannels;
  decltype(&::QJIsOptOutRequired) QJIsOptOutRequired;
  decltype(&::QJSetOptOption) QJSetOptOption;
  decltype(&::QJAddToPreferences) QJAddToPreferences;
  decltype(&::QJTerminate) QJTerminate;
  decltype(&::QJFree) QJFree;
  decltype(&::QJInitialize) QJInitialize;
};

class QuilletLibInterface {
 public:
  using Run = uint64_t;

  // Tests true when the library is initialised; every entry point is then bound. It stays on the thread that made it,
  // is kept only for the length of a few calls, and never across QJInitialize.
  class Use {
   public:
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use();

    explicit operator bool() const { return owner_ != nullptr; }
    const QuilletEntryPoints* operator->() const { return &owner_->entries_; }
    Run run() const { return run_; }

   private:
    friend QuilletLibInterface;
    Use(QuilletLibInterface* owner, Run run) : owner_(owner), run_(run) {}

    QuilletLibInterface* owner_;
    Run run_;
  };

  // Loads the library from the application manager's folder, once. It is terminated when the process exits, but stays
  // loaded for the threads that may still be running.
  static QuilletLibInterface& getInstance();
  // Whether getInstance has been called.
  static bool hasInstance();
  // A path in the application manager's folder.
  static std::string managerPath(const char* relative);

  explicit QuilletLibInterface(const std::string& path);
  ~QuilletLibInterface() { QJTerminate(); }

  // False when the library is missing or lacks an entry point.
  bool isUsable() const { return entries_.QJInitialize != nullptr; }

  // The library's code; 0, without a call, when it is initialised already.
  E_QJErrorCode QJInitialize(const char* updaterPath, const char* setupPath, const char* reserved3,
                             const char* reserved4, const char* reserved5, E_YarvoAppManagerMode mode,
                             const char* reserved7);
  // Lets the calls of other threads return first. True also when there was nothing to terminate.
  bool QJTerminate();

  // True once the process is exiting: the library is then never initialised again.
  bool isRetired() const { return retired_; }

  // With `run` given, the use is true only while that run lasts.
  Use use(std::optional<Run> run = std::nullopt);

 private:
  bool bindEntryPoints();
  void retire();

  FNXUtils::NativeLibrary library_;
  QuilletEntryPoints entries_{};
  std::atomic<bool> retired_ = false;

  std::mutex lifecycleMutex_;  // Held while the library initialises or terminates. Taken before mutex_.
  std::mutex mutex_;           // Guards what follows.
  std::condition_variable useEnded_;
  std::multiset<std::thread::id> users_;
  Run run_ = 0;
  bool initialized_ = false;
};

}  // namespace miravel
