// The segments of a download, and the memory that holds them on their way to the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "download/locking.h"
#include "download/records.h"

namespace miravel::dle {

// A buffer is shared by the job that fills it and by the chunks that wait to be written from it.
using SegmentBuffer = std::shared_ptr<char[]>;

// Hands out buffers of one size, no more than a limit at a time, and takes each back when its last user lets go: a
// fresh one would cost a page fault for every 4 KiB. The limit is what bounds a download's memory, also when a fast
// network meets a slow disk. Any thread may use it.
class BufferPool : public std::enable_shared_from_this<BufferPool> {
 public:
  explicit BufferPool(uint32_t bufferSize) : bufferSize_(bufferSize) {}

  // There is none until it is set.
  void setLimit(uint32_t count);
  // Waits while the limit is reached. Null when there is no memory, or when the stop ends the wait.
  SegmentBuffer take(const std::stop_token& stop);

 private:
  void giveBack(std::unique_ptr<char[]> buffer) noexcept;

  const uint32_t bufferSize_;
  DLEMutex mutex_;  // Guards the rest.
  std::condition_variable_any returned_;
  std::vector<std::unique_ptr<char[]>> spare_;
  uint32_t lent_ = 0;
  uint32_t limit_ = UINT32_MAX;
};

// Changed only by the download job that it was given to. Each chunk carries a copy.
struct DownloadSegment {
  uint32_t size = 0;  // 0 when unknown.
  uint32_t index = 0;
  SegmentBuffer buffer;
  uint64_t start = 0;  // On the server.
  uint64_t end = 0;
  uint32_t received = 0;  // The bytes that an earlier start left in the temporary file.

  void setRange(uint64_t first, uint32_t length, uint32_t number);
  void resetCounters() { received = 0; }
  // Keeps a buffer that it has. False when there is no memory, or when the stop ends the wait for one.
  bool allocateBuffer(BufferPool& pool, const std::stop_token& stop);
  void releaseBuffer();

  std::span<char> bytes() const { return {buffer.get(), size}; }
  DLESegmentStruct view() const { return {size, index, buffer.get()}; }
};

// The segments that are not written yet, by their index. Any thread may use it.
class SegmentPool {
 public:
  // Drops the segments of an earlier reservation.
  bool reserve(uint64_t count, uint32_t segmentSize);
  void clear();

  // A blank segment, in place of the slot's earlier one. Null for an index beyond the reservation.
  std::shared_ptr<DownloadSegment> createAndGetSegmentFromPool(uint32_t index);
  // The same for a stream of unknown length: the reservation is doubled when it is used up.
  std::shared_ptr<DownloadSegment> createNextSegmentInPool(uint32_t index);
  bool freeSegmentInPool(uint32_t index);

  // For the segments of the present reservation. Beyond the limit, allocateBuffer waits until a buffer comes back.
  void limitBuffers(uint32_t count);
  bool allocateBuffer(DownloadSegment& segment, const std::stop_token& stop);

 private:
  DLEMutex mutex_;  // Guards the rest.
  std::vector<std::shared_ptr<DownloadSegment>> slots_;
  std::shared_ptr<BufferPool> buffers_;
};

}  // namespace miravel::dle
