#include "download/jobs/base_job.h"

#include "download/logger.h"

namespace miravel::dle {

bool BaseJob::pauseJob() {
  if (hasEnded() || state_ == JobState::StopRequested) {
    getDLELogger().trace("BaseJob::pauseJob: job is either stopped or getting stopped");
    return false;
  }
  state_ = state_ == JobState::Running ? JobState::PauseRequested : JobState::Paused;
  interruption_.request_stop();
  return true;
}

bool BaseJob::resumeJob() {
  if (hasEnded() || state_ == JobState::StopRequested) {
    getDLELogger().trace("BaseJob::resumeJob : job is either stopped or getting stopped");
    return false;
  }
  interruption_ = {};
  state_ = JobState::Running;
  return true;
}

bool BaseJob::stopJob() {
  state_ = hasEnded() ? JobState::Stopped : JobState::StopRequested;
  interruption_.request_stop();
  return true;
}

bool BaseJob::hasEnded() const {
  const JobState state = state_;
  return state == JobState::Stopped || state == JobState::Completed;
}

JobResult BaseJob::end(JobState state, JobResult result) {
  state_ = state;
  return result;
}

JobResult BaseJob::endInterrupted() {
  return end(JobState::Stopped, state_ == JobState::StopRequested ? JobResult::Cancelled : JobResult::Paused);
}

}  // namespace miravel::dle
