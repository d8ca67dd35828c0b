// The two queues of a download, which own the jobs that wait in them. Any thread may use them.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <stop_token>

#include "download/jobs/base_job.h"
#include "download/locking.h"

namespace miravel::dle {

enum class QueueKind { Download, Serialization };

class JobPoolContainer {
 public:
  void enqueueJob(std::unique_ptr<BaseJob> job, QueueKind kind);
  void enqueueJobAtFront(std::unique_ptr<BaseJob> job, QueueKind kind);
  // Waits for a job. Null once the stop is requested.
  std::unique_ptr<BaseJob> popNextJob(QueueKind kind, const std::stop_token& stop);
  uint32_t count(QueueKind kind) const;

  // Gives the number of jobs dropped.
  uint32_t clear(QueueKind kind);
  void clear();

 private:
  struct Queue {
    mutable DLEMutex mutex;  // Guards the rest.
    std::condition_variable_any filled;
    std::deque<std::unique_ptr<BaseJob>> jobs;
  };

  void insert(std::unique_ptr<BaseJob> job, QueueKind kind, bool atFront);

  std::array<Queue, 2> queues_;
};

}  // namespace miravel::dle
