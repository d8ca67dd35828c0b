#include "download/jobs/download_job.h"

#include <utility>

#include "download/logger.h"
#include "download/state/global_data.h"

namespace miravel::dle {
namespace {

using ReadResult = HTTPDownloader::ReadResult;

constexpr uint32_t kLeastChunk = 256 * 1024;

}  // namespace

DownloadJob::DownloadJob(DownloadGlobalData& data, std::shared_ptr<DownloadSegment> segment, uint32_t bytesPresent)
    : BaseJob(segment->index),
      data_(data),
      segment_(std::move(segment)),
      present_(bytesPresent),
      flushed_(bytesPresent),
      furthest_(segment_->start + bytesPresent) {}

JobResult DownloadJob::execute(JobContext& context) {
  threadIndex_ = context.threadIndex();
  HTTPDownloader http(context.connection(), data_.proxies, data_.preferences(), interruption());
  data_.activity.noteJobStart(threadIndex_);
  const Outcome outcome = data_.plan().singleStream ? getNewSegment(http) : downloadAllPendingBytesForOneSegment(http);
  data_.activity.noteJobEnd(threadIndex_);

  if (outcome == Outcome::Succeeded) return end(JobState::Completed, JobResult::Done);
  if (outcome == Outcome::Failed) return endFailed();
  const JobResult result = endInterrupted();
  getDLELogger().info("the download job (%u) is %s", id(), result == JobResult::Paused ? "PAUSED" : "cancelled");
  return result;
}

bool DownloadJob::terminate() {
  if (!hasEnded()) getDLELogger().info("forcing to terminate the download job (%u)", id());
  return stopJob();
}

bool DownloadJob::resetForRetry() {
  present_ = flushed_ = 0;
  // Chunks of the failed attempt may still be written from the old buffer.
  segment_->releaseBuffer();
  return true;
}

DownloadJob::Outcome DownloadJob::downloadAllPendingBytesForOneSegment(HTTPDownloader& http) {
  if (!prepareBuffer()) return failForNoBuffer();
  if (present_ == segment_->size) {
    getDLELogger().info("segment (%u)is already downloaded. marking it complete", id());
  } else if (const Outcome outcome = receiveRange(http); outcome != Outcome::Succeeded) {
    return outcome;
  }
  return finishSegment();
}

// The client checks whole segments, so what an earlier start wrote is read back.
bool DownloadJob::prepareBuffer() {
  if (segment_->buffer) return true;
  if (!data_.segments.allocateBuffer(*segment_, interruption())) return false;
  if (present_ == 0) return true;
  if (data_.output.file.readAt(data_.plan().fileOffsetOf(*segment_), segment_->bytes().first(present_))) {
    segment_->received = present_;
  } else {
    present_ = flushed_ = 0;
  }
  return true;
}

DownloadJob::Outcome DownloadJob::receiveRange(HTTPDownloader& http) {
  if (!http.sendRangeRequest({segment_->start + present_, segment_->end}, data_.plan().file)) {
    if (isInterrupted()) return Outcome::Interrupted;
    getDLELogger().error("", "downloadAllPendingBytesForOneSegment: failed to init the http downloader for job(%u)",
                         id());
    return fail(http.getError());
  }
  for (bool complete = false; !complete;) {
    if (const Outcome outcome = read(http, complete); outcome != Outcome::Succeeded) return outcome;
    // The last bytes wait for the client's check: written now, they would mark the segment as whole.
    if (present_ - flushed_ >= kLeastChunk && present_ < segment_->size) flush(false);
  }
  return Outcome::Succeeded;
}

DownloadJob::Outcome DownloadJob::getNewSegment(HTTPDownloader& http) {
  resetForRetry();
  data_.beginStream();
  if (!http.sendGetRequest(data_.plan().file.size)) {
    if (isInterrupted()) return Outcome::Interrupted;
    getDLELogger().error("", "failed to init the http downloader for download job(%u)", id());
    return fail(http.getError());
  }
  if (const Outcome outcome = receiveStream(http); outcome != Outcome::Succeeded) return outcome;

  const std::string encoding = http.getResponseHeaderValue("Content-Encoding");
  getDLELogger().info("%s found in the single stream download response header.",
                      encoding.empty() ? "No encoding" : "Encoding");
  data_.saveAnswers({http.getResponseHeaderValue("ETag"), encoding, http.wasNotModified()});
  data_.finishPending();
  return Outcome::Succeeded;
}

DownloadJob::Outcome DownloadJob::receiveStream(HTTPDownloader& http) {
  bool complete = false;
  for (uint32_t index = 0; !complete; ++index) {
    if (!beginStreamSegment(index)) return failForNoBuffer();
    while (!complete && present_ < segment_->size) {
      if (const Outcome outcome = read(http, complete); outcome != Outcome::Succeeded) return outcome;
    }
    // A stream that ended with a full segment has nothing for the next one, and the confirmation of the client's own
    // copy brings nothing at all to check or to write.
    if (present_ == 0 && (index > 0 || http.wasNotModified())) break;
    segment_->setRange(segment_->start, present_, index);
    if (const Outcome outcome = finishSegment(); outcome != Outcome::Succeeded) return outcome;
  }
  return Outcome::Succeeded;
}

bool DownloadJob::beginStreamSegment(uint32_t index) {
  std::shared_ptr<DownloadSegment> next = data_.segments.createNextSegmentInPool(index);
  if (!next) {
    getDLELogger().error("", "DownloadJob::getNewSegment : failed to create a new segment");
    return false;
  }
  const uint32_t size = data_.plan().segmentSize;
  segment_ = std::move(next);
  segment_->setRange(uint64_t{index} * size, size, index);
  present_ = flushed_ = 0;
  return data_.segments.allocateBuffer(*segment_, interruption());
}

DownloadJob::Outcome DownloadJob::read(HTTPDownloader& http, bool& complete) {
  size_t count = 0;
  const ReadResult result = http.readResponse(segment_->bytes().subspan(present_), count);
  if (result != ReadResult::More && result != ReadResult::Complete) {
    if (isInterrupted()) return Outcome::Interrupted;
    getDLELogger().error("", "%serror in downloading by job (%u)", data_.plan().singleStream ? "fatal " : "", id());
    return fail(http.getError());
  }
  if (count > 0) data_.activity.noteActivity(threadIndex_, count);
  present_ += static_cast<uint32_t>(count);
  complete = result == ReadResult::Complete;
  return Outcome::Succeeded;
}

DownloadJob::Outcome DownloadJob::finishSegment() {
  if (const Outcome outcome = validateSegment(); outcome != Outcome::Succeeded) return outcome;
  // A stream's segments are not planned, so each is counted before the serializer can tick it off.
  if (data_.plan().singleStream) data_.addPending();
  flush(true);
  segment_->releaseBuffer();
  return Outcome::Succeeded;
}

DownloadJob::Outcome DownloadJob::validateSegment() {
  const std::optional<int> answer =
      data_.client.fireIntercept(IDleIntercept::INTERCEPT_SEGMENT_RECEIVED, segment_->view(), interruption());
  if (!answer) return Outcome::Interrupted;
  if (*answer == 0) return Outcome::Succeeded;

  getDLELogger().error("", "download job: failed to validate the segment (%u)", segment_->index);
  // An empty chunk at the start takes back the record of the chunks before it.
  if (flushed_ > 0) data_.createAndAddSerializationJob(*segment_, {.offset = 0, .length = 0, .isLast = false});
  return fail(DLEErrorInfo::rejectedSegment(segment_->index));
}

void DownloadJob::flush(bool lastChunk) {
  const uint32_t length = present_ - flushed_;
  data_.activity.addReceivedBytes(threadIndex_, length);
  data_.createAndAddSerializationJob(*segment_, {.offset = flushed_, .length = length, .isLast = lastChunk});
  flushed_ = present_;

  // Bytes that came before are no progress, or a server that always drops at one place would be tried for ever.
  const uint64_t reached = segment_->start + present_;
  if (reached <= furthest_) return;
  furthest_ = reached;
  if (!data_.plan().singleStreamByPreference) data_.errors.noteProgress();
}

DownloadJob::Outcome DownloadJob::fail(const DLEErrorInfo& error) {
  failure_ = error.kind;
  data_.errors.pushError(error);
  return Outcome::Failed;
}

// A wait for a buffer that was cut short is no failure of memory.
DownloadJob::Outcome DownloadJob::failForNoBuffer() {
  return isInterrupted() ? Outcome::Interrupted : fail(DLEErrorInfo::outOfMemory());
}

JobResult DownloadJob::endFailed() {
  const auto log = [&](const char* stateName) {
    getDLELogger().error("", "the download job (%u) failed to execute. The job state is %s ", id(), stateName);
  };
  log("STOPPED_STATE");
  if (DLEErrorManager::isFatalKind(failure_)) {
    log("ERROR_STATE");
    return end(JobState::Error, JobResult::Failed);
  }
  if (failure_ == DLEErrorKind::BackOff) {
    log("PAUSED_STATE");
    return end(JobState::WaitingForBackOff, JobResult::Paused);
  }
  return end(JobState::Stopped, JobResult::Failed);
}

}  // namespace miravel::dle
