// A piece of work for a worker thread. A job belongs to its queue or to the worker that runs it; while it runs, other
// threads may pause, stop or terminate it under that worker's lock, which ends every wait of the job.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <stop_token>

#include "os/http_client.h"

namespace miravel::dle {

enum class JobState : uint32_t {
  PauseRequested,
  Paused,  // Also while the job waits in its queue.
  StopRequested,
  Stopped,
  Running,
  Completed,
  Error = 7,  // No retry can mend it.
  WaitingForBackOff,
};

enum class JobResult { Done, Failed, Paused, Cancelled };

// What a worker lends to the jobs it runs.
class JobContext {
 public:
  explicit JobContext(uint32_t threadIndex) : threadIndex_(threadIndex) {}

  uint32_t threadIndex() const { return threadIndex_; }
  // Stays connected from one job to the next.
  os::HttpClient& connection() { return connection_ ? *connection_ : connection_.emplace(); }

 private:
  uint32_t threadIndex_;
  std::optional<os::HttpClient> connection_;
};

class BaseJob {
 public:
  explicit BaseJob(uint32_t id) : id_(id) {}
  virtual ~BaseJob() = default;

  // Preceded by resumeJob.
  virtual JobResult execute(JobContext& context) = 0;

  bool pauseJob();
  // Never while execute runs.
  bool resumeJob();
  bool stopJob();
  virtual bool terminate() { return true; }
  virtual bool resetForRetry() { return true; }
  // Makes a job that has returned without finishing fit to run again.
  void markQueued() { state_ = JobState::Paused; }

  uint32_t id() const { return id_; }
  JobState state() const { return state_; }

 protected:
  std::stop_token interruption() const { return interruption_.get_token(); }
  bool isInterrupted() const { return interruption_.stop_requested(); }
  bool hasEnded() const;

  JobResult end(JobState state, JobResult result);
  // For a job that was paused or stopped.
  JobResult endInterrupted();

 private:
  const uint32_t id_;
  std::atomic<JobState> state_ = JobState::Paused;
  std::stop_source interruption_{std::nostopstate};
};

}  // namespace miravel::dle
