// FileDownloadManager: the monitor thread, which reports, adapts the number of connections and completes the download.
#include <chrono>
#include <cinttypes>
#include <exception>
#include <optional>
#include <string>

#include "download/logger.h"
#include "download/manager/download_manager.h"

namespace miravel::dle {
namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 10ms;
constexpr auto kExtraWhilePaused = 100ms;

// The schedule, in ticks of a cycle.
constexpr uint32_t kCycle = 100;
constexpr uint32_t kProgressPeriod = 20;
constexpr uint32_t kStatisticsTick = 10;
constexpr uint32_t kErrorPeriod = 50;
constexpr uint32_t kWatchdogTick = 20;
constexpr uint32_t kAdaptiveTick = 50;
constexpr uint32_t kFastAdaptivePeriod = 33;

// The more connections there are, the longer a change takes to show.
uint32_t stepsToSettle(uint32_t activeWorkers) { return activeWorkers / 4 + 4; }

}  // namespace

void FileDownloadManager::monitorThreadProc(const std::stop_token& stop) {
  try {
    if (data_.preferences()->adaptiveThreadCount) {
      for (uint32_t index = 0; index < pool_.size(); index += 2) pool_.activateNextThread();
    } else {
      pool_.activateAll();
    }
    runTicks(stop);
  } catch (const std::exception&) {
    giveUp(data_.errors.classify(DLEErrorInfo::outOfMemory()), stop);
  }
  stopAllThreads();
}

void FileDownloadManager::runTicks(const std::stop_token& stop) {
  for (uint32_t tick = 1; waitForTick(); tick = (tick + 1) % kCycle) {
    if (tick % kProgressPeriod == 0) reportProgress(stop);
    if (tick == kStatisticsTick) reportStatistics(stop);
    changeState(State::PauseRequested, State::Paused);
    if (state_ != State::Running) continue;
    if (data_.pendingCount() > 0) {
      supervise(tick, stop);
    } else {
      complete(stop);
    }
  }
}

// Ends early when there is something to complete. False when the download has ended.
bool FileDownloadManager::waitForTick() {
  std::unique_lock lock(stateMutex_);
  os::waitFor(changed_, lock, kExtraWhilePaused, [&] { return state_ != State::Paused; });
  os::waitFor(changed_, lock, kTick,
              [&] { return !isUnderWay(state_) || (state_ == State::Running && data_.pendingCount() == 0); });
  return isUnderWay(state_);
}

void FileDownloadManager::supervise(uint32_t tick, const std::stop_token& stop) {
  if (tick % kErrorPeriod == 0) handleErrors(stop);
  if (state_ != State::Running || data_.plan().singleStream) return;
  if (tick == kWatchdogTick) checkHungThreads();
  const bool isFastStep = tick != 0 && tick % kFastAdaptivePeriod == 0;
  if (data_.preferences()->adaptive ? isFastStep : tick == kAdaptiveTick) adaptiveStep(stop);
}

void FileDownloadManager::complete(const std::stop_token& stop) {
  fnx::Logger& log = getDLELogger();
  reportProgress(stop);
  reportStatistics(stop);
  if (!changeState(State::Running, State::Stopping)) return;
  if (!data_.output.deleteResumeFile()) {
    log.warn("", "[WARN]: Failed to delete the orvd file. May be due to some unclosed handle.");
  }
  stopAllThreads();

  const bool isInPlace = moveIntoPlace(stop);
  data_.output.release();
  if (isInPlace) {
    client_->fireText(IDleIntercept::INTERCEPT_COMPLETED, data_.output.targetPath(), stop);
    changeStateUnlessStopped(State::Completed, stop);
    const std::chrono::duration<double, std::milli> taken = os::Clock::now() - startTime_;
    log.info("File download complete: %s size: %" PRIu64 " Bytes, Time Taken:%lf milliseconds ",
             withoutPassword(data_.preferences()->url).c_str(), data_.bytesDone.load(), taken.count());
  } else {
    const ErrorStruct error = client_->lastError();
    if (!changeStateUnlessStopped(State::FailedAtEnd, stop)) return;
    log.error("", "An error has occurred while renaming the temporary named downloaded file.");
    client_->fireIntercept(IDleIntercept::INTERCEPT_ERROR, error, stop);
  }
  reportProgress(stop);
}

bool FileDownloadManager::moveIntoPlace(const std::stop_token& stop) {
  const SavedAnswers answers = data_.savedAnswers();
  OutputFiles& output = data_.output;
  if (answers.notModified) {
    getDLELogger().info("The server has confirmed the file at the target. Going to keep it...");
    return output.keepTarget() && isAccepted(output.targetPath(), stop);
  }
  // The target may be the client's copy, which only a file that the client accepts may replace.
  if (os::equalsIgnoringCase(answers.contentEncoding, "gzip")) {
    getDLELogger().info("gzip encoding received in respose header. Going to unzip...");
    std::string decoded;
    return output.gunzipBesideTarget(stop, decoded) && isAccepted(decoded, stop) && output.placeDecoded();
  }
  getDLELogger().info("No encoding received in respose header. Going to rename...");
  return output.holdsWholeBody() && isAccepted(output.temporaryPath(), stop) && output.renameToTarget();
}

// A client that ends the download meanwhile, also from the callback, has the files for itself.
bool FileDownloadManager::isAccepted(const std::string& path, const std::stop_token& stop) {
  const std::optional<int> answer = client_->fireText(IDleIntercept::INTERCEPT_FILE_RECEIVED, path, stop);
  if (!answer || stop.stop_requested()) return false;
  return *answer == 0 || data_.output.refuse(path);
}

void FileDownloadManager::reportProgress(const std::stop_token& stop) {
  if (DLEProgressStruct progress; getStatus(progress) == DLE_SUCCESS) {
    client_->fireIntercept(IDleIntercept::INTERCEPT_PROGRESS, progress, stop);
  }
}

void FileDownloadManager::reportStatistics(const std::stop_token& stop) {
  const DLEQueueStats queues{.serializationQueueLength = data_.jobs.count(QueueKind::Serialization),
                             .activeThreads = pool_.activeCount(),
                             .downloadQueueLength = data_.jobs.count(QueueKind::Download)};
  client_->fireIntercept(IDleIntercept::INTERCEPT_QUEUE_STATS, queues, stop);

  uint32_t index = 0;
  for (const ThreadActivity& activity : data_.activity.records()) {
    const DLEThreadStats worker{index, pool_.stateOf(index), activity.bytesReceived};
    client_->fireIntercept(IDleIntercept::INTERCEPT_THREAD_STATS, worker, stop);
    ++index;
  }
}

void FileDownloadManager::adaptiveStep(const std::stop_token& stop) {
  using Decision = AdaptiveController::Decision;
  const uint32_t active = pool_.activeCount();
  ++adaptiveSteps_;
  controller_.takeSample(os::Clock::now().time_since_epoch() / 1s, data_.activity.totalReceived());
  client_->fireIntercept(IDleIntercept::INTERCEPT_THROUGHPUT_STATS, controller_.reportStatistics(), stop);
  if (!data_.preferences()->adaptiveThreadCount || adaptiveSteps_ <= stepsToSettle(active)) return;

  const std::optional<Decision> decision = controller_.decide(data_.jobs.count(QueueKind::Serialization));
  if (!decision) return;
  adaptiveSteps_ = 0;
  if (decision == Decision::OneFewer && active > 1) {
    getDLELogger().info("decrementing the thread count. now the active thread count is %u", active - 1);
    pool_.deactivateThread();
  } else if (decision == Decision::OneMore && active < pool_.size()) {
    getDLELogger().info("incrementing the thread. now the active thread count is %u", active + 1);
    pool_.activateNextThread();
  } else if (decision != Decision::NoChange) {
    controller_.setState(AdaptiveController::State::Nop);
  }
}

}  // namespace miravel::dle
