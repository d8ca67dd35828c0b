// FileDownloadManager: carrying out the decisions on reported failures, and the watchdog. All on the monitor thread.
#include <chrono>
#include <utility>

#include "download/logger.h"
#include "download/manager/download_manager.h"

namespace miravel::dle {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kMostDeadConnections = 100;
constexpr int kServiceUnavailable = 503;

}  // namespace

void FileDownloadManager::handleErrors(const std::stop_token& stop) {
  ErrorStruct error;
  DLEErrorKind kind = DLEErrorKind::None;
  switch (data_.errors.takeNextErrorDecision(error, kind)) {
    case ErrorAction::PauseAndReport:
      pauseForError(error, kind, stop);
      break;
    case ErrorAction::RetryAtOnce:
      getDLELogger().info("some intermittent error. Retrying now. Error code is %d and error type is %d",
                          error.errorCode, error.errorType);
      break;
    case ErrorAction::RetryAfterWait:
      backOff(error);
      break;
    case ErrorAction::Fatal:
      giveUp(std::move(error), stop);
      break;
    default:
      break;
  }
}

void FileDownloadManager::pauseForError(const ErrorStruct& error, DLEErrorKind kind, const std::stop_token& stop) {
  client_->setLastError(error);
  requestPause();
  waitUntilPaused();
  if (const std::lock_guard lock(stateMutex_); isPausedOrPausing(state_)) {
    data_.errors.discardErrors(kind);
    setState(State::Paused);
  }
  client_->fireIntercept(IDleIntercept::INTERCEPT_ERROR, error, stop);
}

// Any change of state ends the wait: after a pause, it is the resume that sets the worker going.
void FileDownloadManager::backOff(const ErrorStruct& error) {
  std::unique_lock lock(stateMutex_);
  if (state_ != State::Running) return;
  data_.resetSingleStreamProgress();
  const uint64_t changes = stateChanges_;
  if (os::waitFor(changed_, lock, std::chrono::seconds(error.waitSeconds), [&] { return stateChanges_ != changes; })) {
    return;
  }
  getDLELogger().info("some intermittent error. Retrying now (after wait). Error code is %d and error type is %d",
                      error.errorCode, error.errorType);
  resumeThreads();
}

void FileDownloadManager::giveUp(ErrorStruct error, const std::stop_token& stop) {
  if (!changeStateUnlessStopped(State::Stopping, stop)) return;
  stopAllThreads();
  data_.resetSingleStreamProgress();
  if (!data_.plan().singleStreamByPreference && entityTagChanged(stop)) {
    data_.output.cleanupOutput();
    error.errorType = DLEErrorType::kFileChanged;
    error.errorMessage = "Bits have changed on the server. All files should be downloaded again now";
    error.recoverable = false;
    error.errorCategory = ErrorAction::FileChanged;
  }
  data_.output.release();
  getDLELogger().error("", "Fatal error has occurred. Error code is %d and error type is %d", error.errorCode,
                       error.errorType);
  client_->setLastError(error);
  if (changeStateUnlessStopped(State::Fatal, stop)) client_->fireIntercept(IDleIntercept::INTERCEPT_ERROR, error, stop);
}

void FileDownloadManager::checkHungThreads() {
  const std::vector<ThreadActivity> records = data_.activity.records();
  for (uint32_t index = 0; index < records.size(); ++index) {
    const ThreadActivity& worker = records[index];
    if (!worker.busy) continue;
    const os::Clock::duration silence = os::Clock::now() - worker.lastActivity.value_or(worker.start);
    if (silence >= kLongestSilence) {
      getDLELogger().info(
          "Canceling the job for thread %u. The thread seems to be hanged since no activity for the last %ld seconds. "
          "time reported is %ld",
          index, silence / 1s, worker.lastActivity.value_or(os::Clock::time_point()).time_since_epoch() / 1s);
      pool_.cancelThreadJob(index);
      ++deadConnections_;
    } else if (worker.lastActivity) {
      deadConnections_ = 0;
    }
  }
  if (deadConnections_ <= kMostDeadConnections) return;

  getDLELogger().error("", "dead connections count reached maximum limit of %u", kMostDeadConnections);
  data_.errors.pushError({.kind = DLEErrorKind::DeadConnections,
                          .code = kServiceUnavailable,
                          .message = "Dead connections maximum limit reached. Either the server is not responding or "
                                     "the network bandwidth is too low. Try after some time."});
  deadConnections_ = 0;
}

}  // namespace miravel::dle
