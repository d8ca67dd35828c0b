#include "os/broadcast.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "os/clock.h"

namespace miravel::os {
namespace {

constexpr std::chrono::seconds kLongestWait(5);

using Bus = std::unique_ptr<sd_bus, decltype(&sd_bus_close_unref)>;

Status statusOfBusCall(int result) { return result < 0 ? Status(Error{-result}) : Status(); }

// Left to itself, sd-bus would wait a minute and a half for a bus that accepts the connection and then says nothing.
Status awaitGreeting(sd_bus* bus) {
  const auto deadline = Clock::now() + kLongestWait;
  while (sd_bus_is_ready(bus) <= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(realDuration(deadline - Clock::now()));
    if (left.count() <= 0) return Error{ETIMEDOUT};
    int result = sd_bus_process(bus, nullptr);
    if (result == 0) result = sd_bus_wait(bus, static_cast<uint64_t>(left.count()));
    if (result < 0 && result != -EINTR) return Error{-result};
  }
  return {};
}

}  // namespace

Status broadcast(Audience audience, const std::string& application, const std::string& event) {
  sd_bus* opened = nullptr;
  const int result = audience == Audience::ThisLogin ? sd_bus_open_user(&opened) : sd_bus_open_system(&opened);
  if (result < 0) return Error{-result};
  const Bus bus(opened, sd_bus_close_unref);
  if (const Status ready = awaitGreeting(bus.get()); !ready) return ready;

  std::string interface = application;
  std::ranges::replace(interface, '-', '_');
  const int queued = sd_bus_emit_signal(bus.get(), "/", interface.c_str(), event.c_str(), "s", application.c_str());
  return statusOfBusCall(queued < 0 ? queued : sd_bus_flush(bus.get()));
}

}  // namespace miravel::os
