// The download workers of one download, of which only the active ones run. createThreads comes before any other call;
// after it any thread may use the pool, but only one that is no worker closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "download/jobs/worker_thread.h"
#include "download/locking.h"

namespace miravel::dle {

class WorkerThreadPool {
 public:
  WorkerThreadPool(JobPoolContainer& jobs, ErrorReports& errors) : jobs_(jobs), errors_(errors) {}

  // None of them is active yet.
  bool createThreads(uint32_t count);
  // Tells the workers to end; closeAll also waits for them.
  void stopAll();
  void closeAll();

  // Until resumeAll, a worker that is activated stays idle too.
  void pauseAll();
  void waitUntilIdle();
  void resumeAll();

  void activateAll();
  void activateNextThread();
  void deactivateThread();
  void cancelThreadJob(uint32_t index) { workers_.at(index)->cancelJob(); }

  uint32_t size() const { return static_cast<uint32_t>(workers_.size()); }
  uint32_t activeCount() const;
  WorkerThreadState stateOf(uint32_t index) const { return workers_.at(index)->state(); }

 private:
  // Expects mutex_ to be held.
  void activate();

  JobPoolContainer& jobs_;
  ErrorReports& errors_;
  std::vector<std::unique_ptr<WorkerThread>> workers_;

  mutable DLEMutex mutex_;    // Guards the rest, and is taken before a worker's lock.
  uint32_t activeCount_ = 0;  // The active workers are the first ones.
  bool paused_ = false;
};

}  // namespace miravel::dle
