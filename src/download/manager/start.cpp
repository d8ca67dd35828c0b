// FileDownloadManager: planning the jobs of a download and starting its threads.
#include <algorithm>
#include <cerrno>
#include <exception>

#include "download/logger.h"
#include "download/manager/download_manager.h"

namespace miravel::dle {
namespace {

// Beyond one buffer for each connection: it lets a worker begin its next segment while its last one is being written.
// The serializer writes far faster than segments arrive, so more would only cost memory.
constexpr uint32_t kSpareBuffers = 1;

uint32_t segmentCount(const DownloadPlan& plan) {
  return static_cast<uint32_t>(plan.fullSegments() + (plan.bytesToDownload % plan.segmentSize != 0 ? 1 : 0));
}

}  // namespace

dle_status FileDownloadManager::startDownload() {
  const std::lock_guard operation(operationMutex_);
  getDLELogger().info("Starting download.");
  if (!isInitialized()) return refuseUninitialized();
  const bool canStart = state_ == State::Idle || state_ == State::Completed;
  if (!canStart || starting_.exchange(true)) return refuseRunning(DLE_ALREADY_DONE);

  dle_status status = DLE_FAILURE;
  const std::stop_token stop = cancellation();
  const bool isFirstRun = !hasRun_;
  try {
    status = prepareAndLaunch(stop);
  } catch (const std::exception&) {
    client_->setLastError(data_.errors.classify(DLEErrorInfo::outOfMemory()));
  }
  if (status != DLE_SUCCESS && isFirstRun && hasRun_) {
    stopAllThreads();
    changeState(State::Running, State::Idle);
    // A start that was cancelled is wound up by whoever cancelled it.
    if (!stop.stop_requested()) life_ = Life::Closed;
  }
  if (status != DLE_SUCCESS && isFirstRun) data_.output.release();
  starting_ = false;
  return status;
}

dle_status FileDownloadManager::prepareAndLaunch(const std::stop_token& stop) {
  const os::Clock::time_point now = os::Clock::now();
  if (!data_.initializeFileDownload(stop)) {
    getDLELogger().error("", "failed to init the global file data for downloading");
    return DLE_FAILURE;
  }
  hasRun_ = true;
  startTime_ = now;
  if (!planJobs(stop)) {
    client_->setLastError(
        {.errorType = DLEErrorType::kUnknown,
         .errorMessage = "Failed to create the download jobs for the current file. Some unknown error.",
         .errorCategory = ErrorAction::Fatal});
    return DLE_OPERATION_FAILED;
  }
  return launchThreads(stop);
}

bool FileDownloadManager::planJobs(const std::stop_token& stop) {
  if (data_.preferences()->freshStart) return planSegments();
  if (resumeSegmentsFromDisk(stop)) return true;

  data_.jobs.clear();
  data_.bytesDone = 0;
  if (!data_.output.resumeFile.recreate()) getDLELogger().trace("Failed to reset the orvd file");
  data_.changePreferences([](DownloadPreferences& prefs) { prefs.freshStart = true; });
  return planSegments();
}

bool FileDownloadManager::planSegments() {
  const DownloadPlan& plan = data_.plan();
  if (plan.singleStream) return planSingleStream();
  getDLELogger().info("Segment Size for current session is %u", plan.segmentSize);
  if (!data_.segments.reserve(plan.fullSegments() + 1, plan.segmentSize)) return false;

  const uint32_t count = segmentCount(plan);
  for (uint32_t index = 0; index < count; ++index) {
    const std::shared_ptr<DownloadSegment> segment = createSegment(index);
    if (!segment) return false;
    data_.createAndAddDownloadingJob(segment, 0, false);
  }
  getDLELogger().info("number of segments created %u", count);
  data_.setPendingCount(count);
  return true;
}

bool FileDownloadManager::planSingleStream() {
  if (!data_.segments.reserve(1, data_.plan().segmentSize)) return false;
  data_.createAndAddDownloadingJob(data_.segments.createAndGetSegmentFromPool(0), 0, false);
  getDLELogger().info("number of segments created %d", 1);
  data_.setPendingCount(1);
  return true;
}

bool FileDownloadManager::resumeSegmentsFromDisk(const std::stop_token& stop) {
  fnx::Logger& log = getDLELogger();
  const DownloadPlan& plan = data_.plan();
  if (!data_.segments.reserve(plan.fullSegments() + 1, plan.segmentSize)) return false;
  log.info("num of jobs to be created is %u", static_cast<uint32_t>(plan.fullSegments()));

  // The records are not synced, so a power cut can leave a full one behind bytes that never reached the disk. A client
  // that checks segments therefore sees the complete ones again, read back, before they count.
  const bool checksSegments = client_->checksSegments();
  for (uint32_t index = 0; index < segmentCount(plan); ++index) {
    const std::shared_ptr<DownloadSegment> segment = createSegment(index);
    uint32_t written = 0;
    if (!segment || !data_.output.resumeFile.readSegmentProgress(index, written)) return false;
    if (written > segment->size) written = 0;
    if (written == segment->size) {
      log.trace("already downloaded bytes for segment %u is %u", index, written);
      if (!checksSegments) {
        data_.bytesDone += written;
        data_.segments.freeSegmentInPool(index);
        continue;
      }
    } else if (written > 0) {
      log.trace("partially downloaded bytes for segment %u is %u", index, written);
    }
    data_.createAndAddDownloadingJob(segment, written, false);
  }
  data_.setPendingCount(data_.jobs.count(QueueKind::Download));
  reportProgress(stop);
  log.info("number of jobs created when resuming from disk  are %u", data_.pendingCount());
  return true;
}

std::shared_ptr<DownloadSegment> FileDownloadManager::createSegment(uint32_t index) {
  const DownloadPlan& plan = data_.plan();
  std::shared_ptr<DownloadSegment> segment = data_.segments.createAndGetSegmentFromPool(index);
  if (!segment) {
    getDLELogger().error("", "failed to create %s segment", index < plan.fullSegments() ? "a new" : "the last");
    return nullptr;
  }
  const uint64_t offset = uint64_t{index} * plan.segmentSize;
  const uint64_t size = std::min<uint64_t>(plan.segmentSize, plan.bytesToDownload - offset);
  segment->setRange(plan.filePartStart + offset, static_cast<uint32_t>(size), index);
  return segment;
}

dle_status FileDownloadManager::launchThreads(const std::stop_token& stop) {
  fnx::Logger& log = getDLELogger();
  if (!serializer_.run()) {
    log.error("", "failed to init file serializer thread");
    return DLE_FAILURE;
  }
  serializer_.resume();
  log.trace("file serializer thread id is %d", serializer_.systemId());

  const uint32_t connections = std::min(data_.preferences()->connectionCount, data_.pendingCount());
  data_.changePreferences([&](DownloadPreferences& prefs) { prefs.connectionCount = connections; });
  data_.segments.limitBuffers(connections + kSpareBuffers);
  data_.activity.reset(connections);
  log.info("Number of downloader threads are %u", connections);

  client_->fireIntercept(IDleIntercept::INTERCEPT_STARTED, nullptr, 0, stop);
  if (!pool_.createThreads(connections)) {
    log.error("", "failed to init thread pool");
    return DLE_FAILURE;
  }
  return runThisThread(stop) ? DLE_SUCCESS : DLE_FAILURE;
}

bool FileDownloadManager::runThisThread(const std::stop_token& stop) {
  if (!changeStateUnlessStopped(State::Running, stop)) return false;
  getDLELogger().trace("starting the monitor thread");
  const std::lock_guard lock(monitorMutex_);
  if (monitor_.start("dle-monitor", [self = shared_from_this(), stop] { self->monitorThreadProc(stop); })) return true;
  const int failure = errno;
  getDLELogger().error("", "failed to create the file download thread. Fatal Error. %d", failure);
  return false;
}

}  // namespace miravel::dle
