/*
 * Turns byte counts into smoothed rates, and these into advice to use one connection more or
 * fewer. takeSample fills two ring buffers, one of rates and one of their running means. decide
 * then compares the newest mean with the one at the last decision and picks the move by state and
 * divergence. It needs samples taken before it, as it otherwise has only zeros to judge.
 */
#include "download/manager/adaptive_controller.h"

#include <algorithm>
#include <numeric>

#include "download/logger.h"

namespace miravel::dle {
namespace {

using State = AdaptiveController::State;
using Decision = AdaptiveController::Decision;
using enum AdaptiveController::State;
using enum AdaptiveController::Decision;

constexpr uint32_t kLongestQueue = 500;
constexpr uint64_t kBytesPerUnit = 1000;
constexpr uint32_t kFlatDecisionsBeforeProbe = 2;
// As divisors: a tenth, and a twentieth.
constexpr uint64_t kTolerance = 10;
constexpr uint64_t kProbingTolerance = 20;

// The values index both kDivergenceTexts and the columns of kMoves, whose rows follow the order of
// State.
enum Divergence { kUp, kDown, kEqual };
constexpr const char* kDivergenceTexts[] = {"Positive Divergence", "negative Divergence", "Equal Divergence"};

struct Move {
  State next;
  Decision decision;
};

// By state, then by divergence.
constexpr Move kMoves[][3] = {
    /* Damp */ {{Damp, OneFewer}, {Excite, OneMore}, {Damp, OneFewer}},
    /* Nop */ {{Excite, OneMore}, {Damp, OneFewer}, {Nop, NoChange}},
    /* Excite */ {{Excite, OneMore}, {Damp, OneFewer}, {Nop, NoChange}},
    /* ProbeExcite */ {{Excite, OneMore}, {Nop, OneFewer}, {Nop, OneFewer}},
    /* ProbeDamp */ {{Damp, OneFewer}, {Nop, OneMore}, {Damp, OneFewer}},
};

// Adds rather than subtracts, as unsigned values would wrap below zero. With before 1000 and band
// 100, 900 to 1100 is equal, 1101 is up and 899 is down.
Divergence divergenceOf(uint64_t now, uint64_t before, uint64_t band) {
  if (now > before + band) return kUp;
  return now + band < before ? kDown : kEqual;
}

}  // namespace

void AdaptiveController::takeSample(uint64_t second, uint64_t totalBytes) {
  const size_t slot = samplesTaken_++ % kWindow;
  // Until the window is full, the unused slots hold 0 and the sums are divided by the samples
  // taken so far.
  const uint64_t count = std::min<uint64_t>(samplesTaken_, kWindow);
  samples_[slot] = rate({second, totalBytes});
  mean_ = std::reduce(samples_.begin(), samples_.end()) / count;
  means_[slot] = mean_;
  meanOfMeans_ = std::reduce(means_.begin(), means_.end()) / count;
  const uint64_t sumOfSquares = std::transform_reduce(means_.begin(), means_.end(), means_.begin(), uint64_t{0});
  // The spread of the means, not of the raw rates. Rates 0 and 80 give means 0 and 40, so 1600 / 2
  // - 20 * 20 = 400. Rounding cannot push it below zero, since meanOfMeans_ is rounded down before
  // it is squared.
  variance_ = sumOfSquares / count - meanOfMeans_ * meanOfMeans_;
}

uint64_t AdaptiveController::rate(Reading now) {
  const Reading before = lastReading_.value_or(now);
  // A reading in the same second as the last one is not kept, so its bytes count towards the next
  // rate.
  if (!lastReading_ || now.second != before.second) lastReading_ = now;
  if (now.second == before.second) return 0;
  return (now.totalBytes - before.totalBytes) / (now.second - before.second) / kBytesPerUnit;
}

std::optional<Decision> AdaptiveController::decide(uint32_t serializationQueueLength) {
  queueIsShort_ = serializationQueueLength <= kLongestQueue;
  // A long queue overrides the control law, which is skipped and keeps the mean of its last
  // decision.
  if (!queueIsShort_) state_ = Damp;
  const std::optional<Decision> decision = queueIsShort_ ? controlLaw() : OneFewer;
  acted_ = decision.has_value();
  return decision;
}

std::optional<Decision> AdaptiveController::controlLaw() {
  const uint64_t steadyDeviation = meanOfMeans_ / kTolerance;
  // Compares squares to spare a root: with a mean of 2000 the deviation may be 200, so a variance
  // above 40000 gives no decision.
  if (variance_ > steadyDeviation * steadyDeviation) return std::nullopt;

  const bool probing = state_ == ProbeExcite || state_ == ProbeDamp;
  const uint64_t band = meanAtLastDecision_ / (probing ? kProbingTolerance : kTolerance);
  const Divergence divergence = divergenceOf(mean_, meanAtLastDecision_, band);
  divergence_ = kDivergenceTexts[divergence];

  Decision decision = NoChange;
  if (state_ == Nop && divergence == kEqual) {
    decision = holdOrProbe();
  } else {
    const Move move = kMoves[static_cast<size_t>(state_)][divergence];
    state_ = move.next;
    decision = move.decision;
    stabilityCount_ = 0;
  }
  meanAtLastDecision_ = mean_;
  stateAfterDecision_ = state_;
  return decision;
}

Decision AdaptiveController::holdOrProbe() {
  ++stabilityCount_;
  getDLELogger().debug("the stability count is %u", stabilityCount_);
  if (stabilityCount_ < kFlatDecisionsBeforeProbe) return NoChange;
  // Probes alternate. lastProbe_ starts as ProbeExcite, so the first probe, at the second flat
  // decision in Nop, takes a connection away.
  const bool damping = lastProbe_ == ProbeExcite;
  getDLELogger().debug("probe %s the system - %u", damping ? "damping" : "exciting", stabilityCount_);
  state_ = lastProbe_ = damping ? ProbeDamp : ProbeExcite;
  stabilityCount_ = 0;
  return damping ? OneFewer : OneMore;
}

const char* AdaptiveController::stateName(State state) {
  switch (state) {
    case Damp:
      return "DAMP";
    case Excite:
      return "EXCITE";
    case ProbeExcite:
      return "PROBE_EXCITE";
    case ProbeDamp:
      return "PROBE_DAMP";
    default:
      return "NOP";
  }
}

// The controller state is the one after the control law's last decision, as a long queue or
// setState may have changed state_ since.
DLEThroughputStats AdaptiveController::reportStatistics() const {
  return {.mean = mean_,
          .meanAtLastDecision = meanAtLastDecision_,
          .variance = variance_,
          .controllerState = stateName(stateAfterDecision_),
          .neutralState = stateName(Nop),
          .queueState = stateName(queueIsShort_ ? Nop : Damp),
          .divergence = divergence_,
          .acted = acted_};
}

}  // namespace miravel::dle
