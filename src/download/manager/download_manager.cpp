// FileDownloadManager: the states of a download, and the ways in which a client changes them.
#include "download/manager/download_manager.h"

#include <utility>

#include "download/logger.h"

namespace miravel::dle {

FileDownloadManager::FileDownloadManager(std::shared_ptr<ClientLink> client)
    : client_(std::move(client)),
      data_(*client_,
            [this] {
              const std::lock_guard lock(stateMutex_);
              changed_.notify_all();
            }),
      serializer_(QueueKind::Serialization, data_.jobs, data_.errors),
      pool_(data_.jobs, data_.errors) {}

dle_status FileDownloadManager::init(const DLEParamStruct& request) {
  const std::lock_guard operation(operationMutex_);
  if (life_ != Life::New) {
    getDLELogger().trace("FileDownloadManager::init : already initialized");
    return DLE_ALREADY_DONE;
  }
  if (!data_.init(request)) return DLE_FAILURE;
  life_ = Life::Initialized;
  getDLELogger().info("The file to be downloaded is %s", withoutPassword(request.serverFilePath).c_str());
  getDLELogger().info("Going to download the file at %s/%s", request.localFilePath.c_str(),
                      data_.preferences()->fileName.c_str());
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::addIntercept(IDleIntercept::InterceptType type, IDleIntercept* intercept) {
  client_->addDLEIntercept(type, intercept);
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::setPreference(const DLEPrefStruct& prefs) {
  const std::lock_guard operation(operationMutex_);
  if (!isInitialized()) return refuseUninitialized();
  if (state_ == State::Running) return refuseRunning(DLE_DOWNLOAD_RUNNING);
  data_.changePreferences([&](DownloadPreferences& working) { working.apply(prefs); });
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::pauseDownload() {
  if (!isInitialized()) return DLE_NOT_INITIALIZED;
  // Under the lock, so that a pause does not overtake a start or a resume.
  if (const std::lock_guard operation(operationMutex_); !requestPause()) {
    getDLELogger().trace("DLE is not running. so, cannot pause it now");
    return DLE_INVALID_STATE;
  }
  waitUntilPaused();
  changeState(State::PauseRequested, State::Paused);
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::resumeDownload() {
  if (!isInitialized()) return DLE_NOT_INITIALIZED;
  data_.proxies.recreate();
  const std::lock_guard operation(operationMutex_);
  if (!isPausedOrPausing(state_)) {
    getDLELogger().trace("dle is not paused. So, no need to resume");
    return DLE_SUCCESS;
  }
  if (const dle_status status = confirmEntityTag(); status != DLE_SUCCESS) return status;

  const std::lock_guard lock(stateMutex_);
  if (isPausedOrPausing(state_)) {
    // The worker tries again now, so the monitor must not sit out a wait that was asked for before the pause.
    data_.errors.discardErrors(DLEErrorKind::BackOff);
    setState(State::Running);
    resumeThreads();
  }
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::stopDownload() {
  return isInitialized() ? shutdown(Ending::Stop) : DLE_NOT_INITIALIZED;
}

dle_status FileDownloadManager::cleanupDownload() { return shutdown(Ending::Cleanup); }

dle_status FileDownloadManager::close() {
  shutdown(Ending::Close);
  client_->waitForCallbacks();
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::getStatus(DLEProgressStruct& progress) const {
  if (!isInitialized()) return DLE_INVALID_STATE;
  // The state first, so that a completed download never shows too few bytes.
  const State state = state_;
  progress = {.bytesDone = data_.bytesDone, .state = state};
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::getLastError(ErrorStruct& error) const {
  error = client_->lastError();
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::refuseUninitialized() {
  client_->setLastError(DLEErrorType::kInvalidParameter, "download yet not initialized");
  return DLE_NOT_INITIALIZED;
}

dle_status FileDownloadManager::refuseRunning(dle_status status) {
  client_->setLastError(DLEErrorType::kInvalidParameter,
                        "download is in running state. Should be paused before any preference can be set");
  return status;
}

std::stop_token FileDownloadManager::cancellation() const {
  const std::lock_guard lock(stateMutex_);
  return cancel_.get_token();
}

bool FileDownloadManager::changeState(State from, State to) {
  const std::lock_guard lock(stateMutex_);
  if (state_ != from) return false;
  setState(to);
  return true;
}

// Once a client has ended the download, the state is the client's to set.
bool FileDownloadManager::changeStateUnlessStopped(State state, const std::stop_token& stop) {
  const std::lock_guard lock(stateMutex_);
  if (stop.stop_requested()) return false;
  setState(state);
  return true;
}

void FileDownloadManager::setState(State state) {
  state_ = state;
  ++stateChanges_;
  changed_.notify_all();
}

bool FileDownloadManager::requestPause() {
  const std::lock_guard lock(stateMutex_);
  if (state_ != State::Running) return false;
  setState(State::PauseRequested);
  pool_.pauseAll();
  serializer_.pause();
  return true;
}

void FileDownloadManager::waitUntilPaused() {
  if (!client_->isInsideCallback()) {
    pool_.waitUntilIdle();
    serializer_.waitUntilIdle();
  }
  const std::lock_guard lock(stateMutex_);
  if (isPausedOrPausing(state_)) data_.resetSingleStreamProgress();
}

void FileDownloadManager::resumeThreads() {
  pool_.resumeAll();
  serializer_.resume();
}

// Ends the waits of the monitor and of the other clients' calls. True when there is a download to end.
bool FileDownloadManager::cancelWaits() {
  const std::lock_guard lock(stateMutex_);
  const bool isActive = starting_ || state_ != State::Idle;
  cancel_.request_stop();
  if (isUnderWay(state_)) setState(State::Stopping);
  return isActive;
}

dle_status FileDownloadManager::shutdown(Ending ending) {
  if (ending == Ending::Close && (isUnderWay(state_) || state_ == State::Fatal)) {
    getDLELogger().info("download is not complete and hence stopping the download now");
  }
  // Once to get the lock soon, and once for a download that was started meanwhile.
  bool wasActive = cancelWaits();
  std::unique_lock operation(operationMutex_);
  wasActive = cancelWaits() || wasActive;
  if (const std::lock_guard lock(stateMutex_); ending != Ending::Close || !isInitialized()) cancel_ = {};
  if (ending == Ending::Stop && !wasActive) {
    getDLELogger().trace("already stopped. No need to stop now");
    return DLE_INVALID_STATE;
  }

  const bool hasRun = hasRun_;
  if (hasRun) {
    pool_.stopAll();
    serializer_.stop();
    data_.close();
  }
  if (ending != Ending::Close) {
    data_.output.cleanupOutput();
  } else if (isInitialized()) {
    life_ = Life::Closed;
  }
  operation.unlock();
  if (!hasRun) return DLE_SUCCESS;

  if (!client_->isInsideCallback()) {
    const std::lock_guard lock(monitorMutex_);
    monitor_.join();
  }
  // Not before: the monitor may have been moving the file into place.
  data_.output.release();
  const std::lock_guard lock(stateMutex_);
  setState(State::Idle);
  return DLE_SUCCESS;
}

// On the monitor thread or, while there is none, on the thread that starts the download.
void FileDownloadManager::stopAllThreads() {
  serializer_.stop();
  pool_.closeAll();
  getDLELogger().trace("waiting to terminate file serializer job");
  serializer_.terminate();
  data_.close();
}

}  // namespace miravel::dle
