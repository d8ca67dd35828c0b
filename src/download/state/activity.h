// What each worker has done lately, for the watchdog, the statistics and the adaptive controller. Any thread may use
// it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "download/locking.h"
#include "os/clock.h"

namespace miravel::dle {

struct ThreadActivity {
  os::Clock::time_point start;
  std::optional<os::Clock::time_point> lastActivity;  // Of the present job.
  os::Clock::time_point end;
  bool busy = false;
  uint64_t bytesReceived = 0;  // As handed to the serializer.
};

class ActivityTable {
 public:
  void reset(uint32_t workers);

  void noteJobStart(uint32_t worker);
  // `bytes` have just come off the network.
  void noteActivity(uint32_t worker, uint64_t bytes);
  void noteJobEnd(uint32_t worker);
  void addReceivedBytes(uint32_t worker, uint64_t bytes);

  // By the index of the worker.
  std::vector<ThreadActivity> records() const;
  uint64_t totalReceived() const;

 private:
  mutable DLEMutex mutex_;  // Guards the rest.
  std::vector<ThreadActivity> records_;
  uint64_t totalReceived_ = 0;
};

}  // namespace miravel::dle
