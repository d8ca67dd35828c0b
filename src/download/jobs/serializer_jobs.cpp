#include "download/jobs/serializer_jobs.h"

#include <utility>

#include "download/logger.h"
#include "download/state/global_data.h"

namespace miravel::dle {
namespace {

void reportFileError(DownloadGlobalData& data, uint32_t jobId) {
  data.errors.pushError(data.output.file.getError());
  getDLELogger().error("", "the fileS job (%u) failed to execute ", jobId);
}

}  // namespace

FileSerializerJob::FileSerializerJob(DownloadGlobalData& data, DownloadSegment segment, Chunk chunk)
    : BaseJob(segment.index), data_(data), segment_(std::move(segment)), chunk_(chunk) {}

JobResult FileSerializerJob::execute(JobContext&) {
  const uint64_t fileOffset = data_.plan().fileOffsetOf(segment_) + chunk_.offset;
  if (!data_.output.file.writeAt(fileOffset, {segment_.buffer.get() + chunk_.offset, chunk_.length})) {
    if (isInterrupted()) return endInterrupted();
    reportFileError(data_, id());
    return end(JobState::Stopped, JobResult::Failed);
  }
  if (!chunk_.isLast) {
    record(chunk_.offset + chunk_.length);
    return end(JobState::Completed, JobResult::Done);
  }

  const std::optional<int> answer =
      data_.client.fireIntercept(IDleIntercept::INTERCEPT_SEGMENT_WRITTEN, segment_.view(), interruption());
  // A stop during the callback has closed the files and dropped the segments.
  if (!answer || state() == JobState::StopRequested) return endInterrupted();
  if (*answer == 0) {
    acceptSegment();
  } else {
    fetchSegmentAgain();
  }
  return end(JobState::Completed, JobResult::Done);
}

void FileSerializerJob::record(uint32_t bytes) {
  if (data_.plan().keepsRecords) data_.output.resumeFile.writeSegmentProgress(segment_.index, bytes);
}

void FileSerializerJob::acceptSegment() {
  record(segment_.size);
  if (data_.plan().singleStream) {
    data_.bytesDone = segment_.start + segment_.size;
  } else {
    data_.bytesDone += segment_.size;
  }
  data_.segments.freeSegmentInPool(segment_.index);
  data_.finishPending();
}

void FileSerializerJob::fetchSegmentAgain() {
  data_.errors.pushError(DLEErrorInfo::rejectedSegment(segment_.index));
  getDLELogger().error("", "failed to validate the segment (%u)", segment_.index);
  record(0);

  // A stream can only be fetched again as a whole, and once serves all of its rejected segments.
  if (data_.plan().singleStream && data_.streamIsQueuedAgain.exchange(true)) {
    data_.finishPending();
    return;
  }
  auto blank = data_.plan().singleStream ? std::make_shared<DownloadSegment>()
                                         : data_.segments.createAndGetSegmentFromPool(segment_.index);
  if (!blank) {
    getDLELogger().error("", "failed to create a new downloading job. Fatal Error");
    data_.errors.pushError(DLEErrorInfo::outOfMemory());
    return;
  }
  blank->setRange(segment_.start, segment_.size, segment_.index);
  data_.createAndAddDownloadingJob(std::move(blank), 0, true);
}

JobResult TruncateJob::execute(JobContext&) {
  if (!data_.output.file.truncate()) {
    reportFileError(data_, id());
    return end(JobState::Stopped, JobResult::Failed);
  }
  data_.bytesDone = 0;
  data_.streamIsQueuedAgain = false;
  data_.finishPending();
  return end(JobState::Completed, JobResult::Done);
}

}  // namespace miravel::dle
