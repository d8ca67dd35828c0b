#include "download/state/activity.h"

namespace miravel::dle {

void ActivityTable::reset(uint32_t workers) {
  const std::lock_guard lock(mutex_);
  records_.assign(workers, {});
}

void ActivityTable::noteJobStart(uint32_t worker) {
  const std::lock_guard lock(mutex_);
  ThreadActivity& record = records_[worker];
  record.start = os::Clock::now();
  record.lastActivity.reset();
  record.busy = true;
}

void ActivityTable::noteActivity(uint32_t worker, uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  records_[worker].lastActivity = os::Clock::now();
  totalReceived_ += bytes;
}

void ActivityTable::noteJobEnd(uint32_t worker) {
  const std::lock_guard lock(mutex_);
  records_[worker].end = os::Clock::now();
  records_[worker].busy = false;
}

void ActivityTable::addReceivedBytes(uint32_t worker, uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  records_[worker].bytesReceived += bytes;
}

std::vector<ThreadActivity> ActivityTable::records() const {
  const std::lock_guard lock(mutex_);
  return records_;
}

uint64_t ActivityTable::totalReceived() const {
  const std::lock_guard lock(mutex_);
  return totalReceived_;
}

}  // namespace miravel::dle
