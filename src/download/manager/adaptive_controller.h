// Finds the number of connections that gives the best throughput: pushes it up while the throughput rises, pulls it
// down while it falls, and probes both ways when it stays flat. It acts only on steady values. Used by the monitor
// thread alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "download/records.h"

namespace miravel::dle {

class AdaptiveController {
 public:
  enum class State { Damp, Nop, Excite, ProbeExcite, ProbeDamp };
  enum class Decision { OneFewer, NoChange, OneMore };

  // `second` is the time in whole seconds.
  void takeSample(uint64_t second, uint64_t totalBytes);
  // None when the throughput varies too much to tell.
  std::optional<Decision> decide(uint32_t serializationQueueLength);
  void setState(State state) { state_ = state; }

  static const char* stateName(State state);
  // The record of INTERCEPT_THROUGHPUT_STATS.
  DLEThroughputStats reportStatistics() const;

 private:
  static constexpr size_t kWindow = 8;

  struct Reading {
    uint64_t second;
    uint64_t totalBytes;
  };

  uint64_t rate(Reading now);
  std::optional<Decision> controlLaw();
  Decision holdOrProbe();

  State state_ = State::Excite;
  State stateAfterDecision_ = State::Nop;
  State lastProbe_ = State::ProbeExcite;
  uint32_t stabilityCount_ = 0;

  std::optional<Reading> lastReading_;
  uint64_t samplesTaken_ = 0;
  std::array<uint64_t, kWindow> samples_{};
  std::array<uint64_t, kWindow> means_{};
  uint64_t mean_ = 0;
  uint64_t meanOfMeans_ = 0;
  uint64_t variance_ = 0;
  uint64_t meanAtLastDecision_ = 0;

  bool acted_ = false;
  bool queueIsShort_ = true;
  const char* divergence_ = "";
};

}  // namespace miravel::dle
