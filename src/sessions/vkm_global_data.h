// What the commands and all sessions share. There is one record, never destroyed; any thread may use it, and readers
// get copies.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "sessions/deployment_lock_queue.h"
#include "sessions/session_mgr.h"

namespace miravel {

struct DLELibRef;
class PluginLogTarget;

// The proxy credentials that the user entered. They stay in memory.
struct GlobalPrefData {
  std::string proxyUserName;
  std::string proxyPassword;

  bool operator==(const GlobalPrefData&) const = default;
};

// The credentials that were last handed to the updater library.
struct GlobalPrefDataForQJ : GlobalPrefData {
  bool isGlobalProxySynchedWithQJ() const;
  void globalProxySyncedWithQJ();
};

class VKMGlobalData {
 public:
  static VKMGlobalData* getInstance();

  // Gives the shared log its file; a second call keeps the first one's target.
  bool initVKMGlobalData();
  // Closes the sessions that are still open, and takes the file from the shared log.
  bool closeVKMGlobalData();

  SessionMgr& sessions() { return sessions_; }
  void closeAllSessions();

  // The engine's status: 0, or why it did not start.
  int startDownloadEngine();
  void releaseDownloadEngine();
  // A copy of the reference, which a close of the applet cannot take away. Null while the applet is not started.
  std::shared_ptr<DLELibRef> downloadEngine() const;

  GlobalPrefData proxyCredentials() const;
  void setProxyCredentials(GlobalPrefData credentials);

  // The folder that "closeApplet" deletes; empty for none.
  std::string selfDeletePath() const;
  void setSelfDeletePath(std::string path);

  DeploymentLockQueue& deploymentLock() { return deploymentLock_; }
  void acquireLockStartNotification(const std::string& key) { deploymentLock_.enter(key); }
  void acquireLockFinishNotification(const std::string& key) { deploymentLock_.leave(key); }
  // Gives an open session the turn ahead of those that wait.
  void setSessionForAcquiringLock(const std::string& key);

 private:
  VKMGlobalData();
  ~VKMGlobalData();

  SessionMgr sessions_;
  DeploymentLockQueue deploymentLock_;

  mutable std::mutex mutex_;  // Guards what follows.
  std::unique_ptr<PluginLogTarget> logTarget_;
  std::unique_ptr<DLELibRef> downloadEngine_;
  GlobalPrefData proxyCredentials_;
  std::string selfDeletePath_;
};

}  // namespace miravel
