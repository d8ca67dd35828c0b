// A thread that runs the jobs of one queue. Any thread may pause, resume or stop it, and none of these waits; run and
// terminate are for its owner, who is never the thread itself.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

#include "download/jobs/base_job.h"
#include "download/jobs/job_queues.h"
#include "download/locking.h"
#include "download/records.h"
#include "download/state/error_reports.h"
#include "os/thread.h"

namespace miravel::dle {

class IThread {
 public:
  virtual ~IThread() = default;

  // Starts the thread, idle.
  virtual bool run() = 0;
  virtual bool pause() = 0;
  virtual bool resume() = 0;
  virtual bool stop() = 0;
};

class WorkerThread final : public IThread {
 public:
  WorkerThread(QueueKind kind, JobPoolContainer& jobs, ErrorReports& errors, uint32_t index = 0);
  ~WorkerThread() override { terminate(); }

  bool run() override;
  bool pause() override;
  bool resume() override;
  bool stop() override;

  // Waits until a pause has taken effect or was taken back.
  void waitUntilIdle();
  // The job goes back to its queue, and the thread goes on.
  void cancelJob();
  // Stops the thread and waits for its end.
  void terminate();

  WorkerThreadState state() const;
  // The kernel's number for the thread, which log lines carry. Waits, after a run that succeeded, until the thread has
  // begun.
  pid_t systemId();

 private:
  void ThreadProc();
  std::optional<std::stop_token> waitUntilRunning();
  void runJob(std::unique_ptr<BaseJob> job, JobContext& context);
  bool beginJob(BaseJob& job);
  JobResult execute(BaseJob& job, JobContext& context);
  void endJob(const BaseJob& job);
  // These expect mutex_ to be held.
  bool acceptsOrders() const;
  void enter(WorkerThreadState state);

  const QueueKind kind_;
  JobPoolContainer& jobs_;
  ErrorReports& errors_;
  const uint32_t index_;

  mutable DLEMutex mutex_;  // Guards this section.
  std::condition_variable changed_;
  WorkerThreadState state_ = WorkerThreadState::Stopped;
  std::stop_source running_;  // Ends the wait for a job when the thread is to run no longer.
  BaseJob* current_ = nullptr;
  bool resumedDuringJob_ = false;
  pid_t systemId_ = 0;  // 0 until the thread has begun.

  os::Thread thread_;
};

}  // namespace miravel::dle
