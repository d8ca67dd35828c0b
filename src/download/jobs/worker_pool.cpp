/*
 * Runs a fixed set of workers and moves the boundary between active and idle ones by one worker at
 * a time. createThreads fills workers_, which does not change afterwards, so the waits can walk it
 * without mutex_. Pause and activation are kept apart: activeCount_ says which workers may run,
 * paused_ whether they do.
 */
#include "download/jobs/worker_pool.h"

#include "download/logger.h"

namespace miravel::dle {

bool WorkerThreadPool::createThreads(uint32_t count) {
  for (uint32_t index = 0; index < count; ++index) {
    workers_.push_back(std::make_unique<WorkerThread>(QueueKind::Download, jobs_, errors_, index));
    if (!workers_.back()->run()) {
      getDLELogger().error("", "Failed to create a new worker thead .");
      closeAll();
      return false;
    }
  }
  return true;
}

void WorkerThreadPool::stopAll() {
  const std::lock_guard lock(mutex_);
  for (const auto& worker : workers_) worker->stop();
  activeCount_ = 0;
}

void WorkerThreadPool::closeAll() {
  // All are told first, so they wind down side by side, and mutex_ is free again before the joins.
  stopAll();
  for (const auto& worker : workers_) worker->terminate();
}

void WorkerThreadPool::pauseAll() {
  const std::lock_guard lock(mutex_);
  paused_ = true;
  for (const auto& worker : workers_) worker->pause();
}

void WorkerThreadPool::waitUntilIdle() {
  // Without mutex_, since resumeAll needs it to take back the pause that is being waited for.
  for (const auto& worker : workers_) worker->waitUntilIdle();
}

void WorkerThreadPool::resumeAll() {
  const std::lock_guard lock(mutex_);
  paused_ = false;
  for (uint32_t index = 0; index < activeCount_; ++index) workers_[index]->resume();
}

void WorkerThreadPool::activateAll() {
  const std::lock_guard lock(mutex_);
  while (activeCount_ < size()) activate();
}

void WorkerThreadPool::activateNextThread() {
  getDLELogger().trace("inside activate next thread api");
  const std::lock_guard lock(mutex_);
  if (activeCount_ == size()) return;
  getDLELogger().info("activating a thread - %u", activeCount_);
  activate();
}

void WorkerThreadPool::deactivateThread() {
  const std::lock_guard lock(mutex_);
  if (activeCount_ == 0) return;
  // With 3 active, the count becomes 2 and workers_[2], the last active one, is paused.
  --activeCount_;
  getDLELogger().info("deactivating a thread - %u", activeCount_);
  workers_[activeCount_]->pause();
}

uint32_t WorkerThreadPool::activeCount() const {
  const std::lock_guard lock(mutex_);
  return activeCount_;
}

void WorkerThreadPool::activate() {
  // During a pause the worker is only counted; resumeAll starts it later.
  if (!paused_) workers_[activeCount_]->resume();
  ++activeCount_;
}

}  // namespace miravel::dle
