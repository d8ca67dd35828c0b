#include "download/jobs/segments.h"

#include <cinttypes>
#include <new>
#include <utility>

#include "download/logger.h"

namespace miravel::dle {

void BufferPool::setLimit(uint32_t count) {
  {
    const std::lock_guard lock(mutex_);
    limit_ = count;
  }
  returned_.notify_all();
}

SegmentBuffer BufferPool::take(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  if (!returned_.wait(lock, stop, [&] { return lent_ < limit_; })) return nullptr;
  std::unique_ptr<char[]> buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  if (!buffer) buffer.reset(new (std::nothrow) char[bufferSize_]);
  if (!buffer) return nullptr;
  ++lent_;
  lock.unlock();
  return {buffer.release(), [pool = shared_from_this()](char* used) { pool->giveBack(std::unique_ptr<char[]>(used)); }};
}

void BufferPool::giveBack(std::unique_ptr<char[]> buffer) noexcept {
  {
    const std::lock_guard lock(mutex_);
    --lent_;
    try {
      spare_.push_back(std::move(buffer));
    } catch (const std::bad_alloc&) {
      // Then the buffer is freed, which is what the process needs most.
    }
  }
  returned_.notify_one();
}

void DownloadSegment::setRange(uint64_t first, uint32_t length, uint32_t number) {
  start = first;
  size = length;
  index = number;
  end = length == 0 ? 0 : first + length - 1;
}

bool DownloadSegment::allocateBuffer(BufferPool& pool, const std::stop_token& stop) {
  if (!buffer) buffer = pool.take(stop);
  if (!buffer && !stop.stop_requested()) {
    getDLELogger().error("", "failed to allocate memory for segment buffer of size - %u", size);
  }
  return buffer != nullptr;
}

void DownloadSegment::releaseBuffer() {
  resetCounters();
  buffer.reset();
}

bool SegmentPool::reserve(uint64_t count, uint32_t segmentSize) {
  clear();
  const std::lock_guard lock(mutex_);
  try {
    if (count > UINT32_MAX) throw std::bad_array_new_length();
    slots_.resize(count);
    buffers_ = std::make_shared<BufferPool>(segmentSize);
    return true;
  } catch (const std::bad_alloc&) {
    getDLELogger().error("", "failed to allocate memory of size (%" PRIu64 ") in the segment Pool", count);
    return false;
  }
}

void SegmentPool::clear() {
  const std::lock_guard lock(mutex_);
  slots_.clear();
  slots_.shrink_to_fit();
  buffers_.reset();
}

std::shared_ptr<DownloadSegment> SegmentPool::createAndGetSegmentFromPool(uint32_t index) {
  const std::lock_guard lock(mutex_);
  if (index < slots_.size()) return slots_[index] = std::make_shared<DownloadSegment>();
  getDLELogger().error("", "createAndGetSegmentFromPool : index (%u) out of bound (%zu)", index, slots_.size());
  return nullptr;
}

std::shared_ptr<DownloadSegment> SegmentPool::createNextSegmentInPool(uint32_t index) {
  const std::lock_guard lock(mutex_);
  if (index >= slots_.size()) slots_.resize(2 * slots_.size());
  if (index < slots_.size()) return slots_[index] = std::make_shared<DownloadSegment>();
  getDLELogger().error("", "too big index for a basic pool");
  return nullptr;
}

bool SegmentPool::freeSegmentInPool(uint32_t index) {
  const std::lock_guard lock(mutex_);
  if (index >= slots_.size()) {
    getDLELogger().error("", "freeSegmentInPool : index (%u) out of bound (%zu)", index, slots_.size());
    return false;
  }
  slots_[index].reset();
  return true;
}

void SegmentPool::limitBuffers(uint32_t count) {
  const std::lock_guard lock(mutex_);
  if (buffers_) buffers_->setLimit(count);
}

// The wait is outside the lock, since the buffers come back as the serializer frees their segments.
bool SegmentPool::allocateBuffer(DownloadSegment& segment, const std::stop_token& stop) {
  std::shared_ptr<BufferPool> buffers;
  if (const std::lock_guard lock(mutex_); buffers_) buffers = buffers_;
  return buffers && segment.allocateBuffer(*buffers, stop);
}

}  // namespace miravel::dle
