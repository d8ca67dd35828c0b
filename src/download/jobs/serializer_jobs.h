// The jobs of the serializer thread, which alone changes the temporary file and does so in the order of its queue.
#pragma once

#include <cstdint>

#include "download/jobs/base_job.h"
#include "download/jobs/segments.h"

namespace miravel::dle {

class DownloadGlobalData;

// A stretch of a segment's buffer.
struct Chunk {
  uint32_t offset;
  uint32_t length;
  bool isLast;
};

// Writes one chunk and records it. After a segment's last chunk, has the client check the segment.
class FileSerializerJob : public BaseJob {
 public:
  FileSerializerJob(DownloadGlobalData& data, DownloadSegment segment, Chunk chunk);

  JobResult execute(JobContext& context) override;

 private:
  void record(uint32_t bytes);
  void acceptSegment();
  void fetchSegmentAgain();

  DownloadGlobalData& data_;
  DownloadSegment segment_;
  Chunk chunk_;
};

// Empties the file for a single stream that begins again.
class TruncateJob : public BaseJob {
 public:
  explicit TruncateJob(DownloadGlobalData& data) : BaseJob(0), data_(data) {}

  JobResult execute(JobContext& context) override;

 private:
  DownloadGlobalData& data_;
};

}  // namespace miravel::dle
