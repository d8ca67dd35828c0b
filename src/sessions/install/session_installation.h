// The installing half of an install session: finds a medium's payloads, has the deployment engine started under the
// deployment lock, and passes the host's requests on to it. Any thread may call, also from inside a notification.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sessions/install/ipc_thread.h"
#include "sessions/native_session.h"

namespace miravel {

class SessionInstallation {
 public:
  explicit SessionInstallation(NativeSession& session) : session_(session) {}

  ProcessMessageOutput fetchMediaInformation(const Arguments& args);
  // Returns when the engine has answered; the rest comes as notifications.
  ProcessMessageOutput startInstallation(const Arguments& args);
  ProcessMessageOutput pauseCurrentInstallation();
  ProcessMessageOutput resumeCurrentInstallation();
  ProcessMessageOutput abortCurrentInstallation();

  void resetProgress();
  void onClosing();
  void closeIPCThread();

 private:
  // Keeps a second start out from the first check until the run owns the channel.
  class Claim;
  enum class Preparation { Done, Busy, NotAllowed, NoChannel, NoThread };

  Preparation prepareRun(const std::shared_ptr<IPCThread>& run, const Arguments& args, std::string& deploymentFile);
  Preparation beginRun(const std::shared_ptr<IPCThread>& run);
  void resetInstallationData();
  bool makeDeploymentXmlinTemp(const std::string& xml, std::string& path) const;
  static void getDEArgumentsFromXml(const Arguments& args, std::vector<std::string>& out);
  std::string launchDEInElevatedMode(const std::string& deploymentFile, std::vector<std::string> args) const;
  ProcessMessageOutput launchEngine(IPCThread& run, const std::string& deploymentFile, const Arguments& args);
  ProcessMessageOutput reportSilentEngine();
  void reportError(const std::string& xml);
  std::shared_ptr<IPCThread> currentRun() const;

  NativeSession& session_;

  mutable std::mutex mutex_;  // Guards what follows, and is taken before a run's.
  std::shared_ptr<IPCThread> run_;
  bool claimed_ = false;
};

}  // namespace miravel
