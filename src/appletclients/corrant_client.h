// The client of the host's privileged helper applet, which starts programs with administrator rights and acts on
// running ones. Each request is one synchronous message on the calling thread; any thread may make one.
#pragma once

#include <string>
#include <vector>

#include "foundation/utils/process_info.h"

namespace miravel {

class ProcessMessageManager;

class CorrantClient {
 public:
  // What a reply to CreateElevatedProcess or launchNimbrelCloudHelper means. One without a result counts as Started.
  enum class Launch { Started, Refused, NotXml };
  static Launch launchOutcome(const std::string& reply);

  enum ListResult : int { kListed = 0, kListFailed = 1, kNoAdminRights = 2, kManagerDamaged = 4 };

  // The manager must outlive the client.
  explicit CorrantClient(ProcessMessageManager* manager) : manager_(manager) {}

  // These three answer the helper's reply, unread.
  std::string CreateElevatedProcess(const std::string& execPath, const std::vector<std::string>& cmdArgs,
                                    bool waitForFinish) const;
  std::string launchNimbrelCloudHelper() const;
  std::string isNimbrelCloudHelperRunning() const;

  // True whatever the helper answers. An empty path means the name alone.
  bool quitSignalToProcess(const std::string& name, const std::string& path) const;
  bool forceKillSignalToProcess(const std::string& name, const std::string& path) const;
  // 0 when the helper cannot tell.
  int getProcessInstancesCount(const std::string& name, const std::string& path) const;
  // Appends to `processes`; `reply` gets the helper's text either way.
  ListResult getRunningProcesses(std::vector<FNXUtils::ProcessUtils::ProcessInfo>& processes, std::string& reply) const;

 private:
  std::string request(const std::string& word, const std::string& payload) const;

  ProcessMessageManager* manager_;
};

}  // namespace miravel
