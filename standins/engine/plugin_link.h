// The engine's side of the packet channel. There is one, used by one thread.
#pragma once

#include <chrono>
#include <optional>

#include "deployment.h"
#include "miravel/packet_channel.h"
#include "os/clock.h"
#include "os/descriptor.h"

namespace miravel::standin {

class PluginLink {
 public:
  explicit PluginLink(std::chrono::milliseconds pace);
  PluginLink(const PluginLink&) = delete;
  PluginLink& operator=(const PluginLink&) = delete;
  ~PluginLink() { IPC_Terminate_Channel(); }

  // Reports the progress and obeys the requests that have come, so it returns only when the work may go on. Throws
  // when the plug-in aborts, and when it has hung up: the deployment lock has then gone with it.
  void step(double percent);
  void reportError(const Failure& failure);
  void reportDone(ExitCode code);

 private:
  void send(const Packet& packet);
  // False when none came in time. Without a deadline it waits until one does.
  bool takeRequest(std::optional<os::Clock::time_point> deadline);

  const std::chrono::milliseconds pace_;
  // The channel does not wait for requests in the engine's role, so the pipe is watched through this.
  os::Descriptor requests_;
  int reportedPercent_ = -1;
  bool paused_ = false;
  bool aborted_ = false;
  bool alone_ = false;
};

}  // namespace miravel::standin
