/*
 * Runs jobs one at a time on a thread that is steered through state_. Orders from other threads
 * set the state under mutex_ and are passed on to the current job. The loop in ThreadProc waits
 * for Running, pops a job, runs it, and puts it back at the front of the queue if it was paused or
 * may be retried. run comes first; after a stop, pause and resume are refused until the thread is
 * run again.
 */
#include "download/jobs/worker_thread.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <utility>

#include "download/logger.h"
#include "os/process.h"

namespace miravel::dle {
namespace {

using enum WorkerThreadState;

constexpr std::chrono::milliseconds kPauseBeforeRetry{10};

}  // namespace

WorkerThread::WorkerThread(QueueKind kind, JobPoolContainer& jobs, ErrorReports& errors, uint32_t index)
    : kind_(kind), jobs_(jobs), errors_(errors), index_(index) {}

bool WorkerThread::run() {
  if (thread_.isStarted()) {
    getDLELogger().info("thread (%u) is already running. Closing it first", index_);
    terminate();
  }
  // Held across the start: ThreadProc takes mutex_ first, so the new thread cannot look at the
  // state before Idle is set.
  const std::lock_guard lock(mutex_);
  systemId_ = 0;
  if (!thread_.start(kind_ == QueueKind::Download ? "dle-worker" : "dle-serializer", [this] { ThreadProc(); })) {
    const int failure = errno;
    getDLELogger().error("", "failed to create a new thread. Fatal Error. %d", failure);
    return false;
  }
  enter(Idle);
  return true;
}

pid_t WorkerThread::systemId() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return systemId_ != 0; });
  return systemId_;
}

bool WorkerThread::pause() {
  const std::lock_guard lock(mutex_);
  if (!acceptsOrders()) return false;
  getDLELogger().trace("pausing the thread (%u)", index_);
  enter(PauseRequested);
  if (current_) current_->pauseJob();
  return true;
}

// A job that was paused a moment ago still returns, and is taken up again.
bool WorkerThread::resume() {
  const std::lock_guard lock(mutex_);
  if (!acceptsOrders()) return false;
  getDLELogger().trace("running the thread (%u)", index_);
  // A stop source stays requested for good, so a new run needs a fresh one. While Running, the
  // thread may be waiting on the present one.
  if (state_ != Running) running_ = {};
  resumedDuringJob_ = true;
  enter(Running);
  return true;
}

bool WorkerThread::stop() {
  const std::lock_guard lock(mutex_);
  if (state_ == Stopped) return true;
  enter(Stopping);
  if (current_) current_->stopJob();
  return true;
}

void WorkerThread::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return state_ != PauseRequested; });
}

void WorkerThread::cancelJob() {
  const std::lock_guard lock(mutex_);
  // The lock keeps the job alive here, since endJob clears current_ under it before runJob can
  // drop or requeue the job.
  if (current_) current_->terminate();
}

void WorkerThread::terminate() {
  if (!thread_.isStarted()) return;
  stop();
  getDLELogger().trace("trying to close the thread handle (%u)", index_);
  // Joined without mutex_, which the thread needs to see Stopping and to end its job.
  thread_.join();
  const std::lock_guard lock(mutex_);
  enter(Stopped);
}

WorkerThreadState WorkerThread::state() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

void WorkerThread::ThreadProc() {
  {
    const std::lock_guard lock(mutex_);
    systemId_ = os::threadId();
    changed_.notify_all();
  }
  JobContext context(index_);
  while (const std::optional<std::stop_token> running = waitUntilRunning()) {
    try {
      if (std::unique_ptr<BaseJob> job = jobs_.popNextJob(kind_, *running)) runJob(std::move(job), context);
    } catch (const std::exception&) {
      // The job is lost, so the download cannot complete; the report ends it.
      errors_.pushError(DLEErrorInfo::outOfMemory());
    }
  }
}

// None when the thread is to end.
std::optional<std::stop_token> WorkerThread::waitUntilRunning() {
  std::unique_lock lock(mutex_);
  while (state_ != Stopping) {
    if (state_ == Running) return running_.get_token();
    // Reached only between jobs, so a pause turns into Idle only after the job has been handed
    // back.
    if (state_ == PauseRequested) enter(Idle);
    changed_.wait(lock);
  }
  return std::nullopt;
}

void WorkerThread::runJob(std::unique_ptr<BaseJob> job, JobContext& context) {
  // A pause may come between popping and beginning. The job then counts as Paused and returns to
  // the queue without resetForRetry.
  const JobResult result = beginJob(*job) ? execute(*job, context) : JobResult::Paused;
  if (result == JobResult::Done) return;
  if (result == JobResult::Failed) {
    job->resetForRetry();
    if (job->state() == JobState::Error) {
      getDLELogger().error("", "WorkerThread::ThreadProc Current job is in Error State which is not recoverable");
      return;
    }
    os::sleepFor(kPauseBeforeRetry);
  }
  jobs_.enqueueJobAtFront(std::move(job), kind_);
}

// Under the lock that a pause takes, so that a job's start cannot undo one.
bool WorkerThread::beginJob(BaseJob& job) {
  const std::lock_guard lock(mutex_);
  if (state_ != Running || !job.resumeJob()) return false;
  current_ = &job;
  resumedDuringJob_ = false;
  return true;
}

JobResult WorkerThread::execute(BaseJob& job, JobContext& context) {
  const auto end = [this](const BaseJob* ended) { endJob(*ended); };
  // The deleter calls endJob and deletes nothing. It also runs when the job throws, and before
  // runJob requeues the job, so current_ never points to a job that another worker may have taken.
  const std::unique_ptr<BaseJob, decltype(end)> endOnEveryPath(&job, end);
  return job.execute(context);
}

// A job waiting for its back-off returns to the front of the queue; going Idle keeps this thread
// from popping it again at once.
void WorkerThread::endJob(const BaseJob& job) {
  const std::lock_guard lock(mutex_);
  current_ = nullptr;
  // The monitor resumes the thread after the wait. Should it have done so already, nobody would do it again.
  if (job.state() == JobState::WaitingForBackOff && state_ == Running && !resumedDuringJob_) enter(Idle);
}

bool WorkerThread::acceptsOrders() const {
  if (state_ != Stopping && state_ != Stopped) return true;
  getDLELogger().trace("thread is either stopped or not initialized");
  return false;
}

void WorkerThread::enter(WorkerThreadState state) {
  state_ = state;
  // Ends a wait inside popNextJob, which changed_ does not reach.
  if (state != Running) running_.request_stop();
  changed_.notify_all();
}

}  // namespace miravel::dle
