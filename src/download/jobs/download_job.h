// Fetches one segment with a range request or, in single-stream mode, the whole file with one GET, has the client check
// each segment, and hands the bytes to the serializer. After a pause a range goes on where it stood; after a failure,
// and in a single stream, the job begins again.
#pragma once

#include <cstdint>
#include <memory>

#include "download/errors.h"
#include "download/http/http_downloader.h"
#include "download/jobs/base_job.h"
#include "download/jobs/segments.h"

namespace miravel::dle {

class DownloadGlobalData;

class DownloadJob : public BaseJob {
 public:
  // `bytesPresent` of the segment are in the temporary file already.
  DownloadJob(DownloadGlobalData& data, std::shared_ptr<DownloadSegment> segment, uint32_t bytesPresent);

  JobResult execute(JobContext& context) override;
  bool terminate() override;
  bool resetForRetry() override;

 private:
  enum class Outcome { Succeeded, Interrupted, Failed };

  Outcome downloadAllPendingBytesForOneSegment(HTTPDownloader& http);
  bool prepareBuffer();
  Outcome receiveRange(HTTPDownloader& http);

  Outcome getNewSegment(HTTPDownloader& http);
  Outcome receiveStream(HTTPDownloader& http);
  bool beginStreamSegment(uint32_t index);

  Outcome read(HTTPDownloader& http, bool& complete);
  Outcome finishSegment();
  Outcome validateSegment();
  void flush(bool lastChunk);
  Outcome fail(const DLEErrorInfo& error);
  Outcome failForNoBuffer();
  JobResult endFailed();

  DownloadGlobalData& data_;
  std::shared_ptr<DownloadSegment> segment_;
  uint32_t present_;
  uint32_t flushed_;   // The bytes that were handed to the serializer.
  uint64_t furthest_;  // The offset on the server up to which any attempt, or an earlier start, has come.
  uint32_t threadIndex_ = 0;
  DLEErrorKind failure_ = DLEErrorKind::None;
};

}  // namespace miravel::dle
