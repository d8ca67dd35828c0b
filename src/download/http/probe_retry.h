// How often the requests before a download are repeated. One object serves the attempts of one request.
#pragma once

#include <chrono>
#include <stop_token>

#include "download/errors.h"
#include "download/locking.h"
#include "os/clock.h"

namespace miravel::dle {

class ProbeRetry {
 public:
  // Counts the failure, and tells whether it is of a kind that may pass.
  bool mayPass(const DLEErrorInfo& failure) {
    ++failures_;
    return errors_.classify(failure) == ErrorAction::RetryAtOnce;
  }
  const ErrorStruct& error() const { return errors_.getError(); }

  // False when the stop was requested.
  static bool pause(const std::stop_token& stop) { return sleepUnlessStopped(kPause, stop); }

  bool isExhausted() const { return failures_ >= kMostAttempts || seconds() >= kMostSeconds; }
  int failures() const { return failures_; }
  int seconds() const { return static_cast<int>((os::Clock::now() - start_) / std::chrono::seconds(1)); }

 private:
  static constexpr std::chrono::milliseconds kPause{100};
  static constexpr int kMostAttempts = 5;
  static constexpr int kMostSeconds = 121;

  DLEErrorManager errors_;
  int failures_ = 0;
  os::Clock::time_point start_ = os::Clock::now();
};

}  // namespace miravel::dle
