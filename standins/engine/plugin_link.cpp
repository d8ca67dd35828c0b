#include "plugin_link.h"

#include <string>

#include "os/pipes.h"

namespace miravel::standin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRequestPipe = "/tmp/zebwr_deployrd";
constexpr const char* kReportPipe = "/tmp/zebrd_deploywr";
constexpr auto kFullPipePause = 10ms;
constexpr auto kLongestFullPipe = 60s;

Packet withText(Packet packet, const std::string& text) {
  text.copy(packet.text, sizeof packet.text - 1);
  return packet;
}

}  // namespace

PluginLink::PluginLink(std::chrono::milliseconds pace) : pace_(pace) {
  if (auto pipe = os::openFifo(kRequestPipe, os::FifoEnd::Read)) requests_ = std::move(*pipe);
  // Fails when nobody reads, as when the plug-in has given up waiting for this engine.
  const auto listener = os::Descriptor::open(kReportPipe, O_WRONLY | O_NONBLOCK);
  alone_ = !requests_.isOpen() || !listener || !IPC_Initialize_Channel(CALLER_DEPLOYER);
}

void PluginLink::step(double percent) {
  if (static_cast<int>(percent) > reportedPercent_) {
    reportedPercent_ = static_cast<int>(percent);
    send({.id = PACKET_STATUS, .subKind = PACKET_STATUS_PROGRESS, .progress = percent});
  }
  const auto next = os::Clock::now() + pace_;
  while (!aborted_ && !alone_) {
    if (!takeRequest(paused_ ? std::nullopt : std::optional(next))) return;
  }
  throw Failure{ExitCode::Aborted, aborted_ ? "aborted" : "the plug-in does not listen"};
}

void PluginLink::reportError(const Failure& failure) {
  send(withText({.id = PACKET_ERROR, .aux16 = static_cast<uint16_t>(failure.code)}, failure.reason));
}

void PluginLink::reportDone(ExitCode code) {
  send(withText({.id = PACKET_DONE}, std::to_string(static_cast<int>(code))));
}

void PluginLink::send(const Packet& packet) {
  const auto limit = os::Clock::now() + kLongestFullPipe;
  while (!alone_ && IPC_Send_Data(packet) != sizeof packet) {
    takeRequest(os::Clock::now() + kFullPipePause);
    if (os::Clock::now() > limit) alone_ = true;
  }
}

bool PluginLink::takeRequest(std::optional<os::Clock::time_point> deadline) {
  if (os::waitUntilReady(requests_.get(), os::Transfer::Read, deadline) != os::Readiness::Ready) return false;
  Packet request;
  const PACKET_ID id = IPC_Recv_Data(&request);
  if (id == PACKET_INVALID) alone_ = true;
  if (id == PACKET_ABORT) aborted_ = true;
  if (id == PACKET_PAUSE || id == PACKET_RESUME) paused_ = id == PACKET_PAUSE;
  return true;
}

}  // namespace miravel::standin
