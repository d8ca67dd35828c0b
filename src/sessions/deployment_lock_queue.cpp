#include "sessions/deployment_lock_queue.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "foundation/logging/shared_log.h"
#include "platform/locks/deployment_lock.h"

namespace miravel {
namespace {

// Other programs release their locks without telling us, so those are polled.
constexpr std::chrono::seconds kPollInterval(1);
// Between seeing the lock free and taking it: time for the last holder's engine to leave the pipes that all share.
constexpr std::chrono::seconds kHandOverPause(1);

}  // namespace

DeploymentLockQueue::DeploymentLockQueue() = default;
DeploymentLockQueue::~DeploymentLockQueue() = default;

bool DeploymentLockQueue::isAnyDeploymentRunning() {
  return WSPSystemLevelDeploymentLock(kDeploymentLockId).isLocked2() ||
         WSPSystemLevelDeploymentLock(kOtherDeploymentLockId).isLocked2();
}

void DeploymentLockQueue::enter(const std::string& key) {
  const std::lock_guard lock(mutex_);
  line_.push_back(key);
}

void DeploymentLockQueue::leave(const std::string& key) {
  const std::lock_guard lock(mutex_);
  remove(key);
  changed_.notify_all();
}

void DeploymentLockQueue::putFirst(const std::string& key) {
  const std::lock_guard lock(mutex_);
  remove(key);
  line_.push_front(key);
  turnGivenUp_ = false;
  changed_.notify_all();
}

size_t DeploymentLockQueue::waiting() const {
  const std::lock_guard lock(mutex_);
  return line_.size();
}

void DeploymentLockQueue::remove(const std::string& key) {
  if (hasTurn(key)) turnGivenUp_ = false;
  if (const auto place = std::ranges::find(line_, key); place != line_.end()) line_.erase(place);
}

bool DeploymentLockQueue::acquire(const std::string& key, const os::Event& closing, fnx::Logger& log,
                                  const std::stop_token& givenUp) {
  // Before the mutex: a stop that has been requested already runs this at once.
  const std::stop_callback wake(givenUp, [this] { wakeAll(); });
  std::unique_lock lock(mutex_);
  const auto isOver = [&] {
    return closing.isSet() || givenUp.stop_requested() || holder_ == key || (hasTurn(key) && turnGivenUp_);
  };

  while (!isOver()) {
    changed_.wait(lock, [&] { return isOver() || hasTurn(key); });
    log.debug("waiting for other locks to be released");
    while (!isOver() && isAnyDeploymentRunning()) changed_.wait_for(lock, os::realDuration(kPollInterval));
    if (os::waitFor(changed_, lock, kHandOverPause, isOver) || !hasTurn(key)) continue;

    log.debug("Going to acquire the lock");
    if (tryToTake(key)) {
      sharedLog().info("deployment lock has been acquired.");
    } else {
      sharedLog().warn("", "Unable to acquire deployment lock... Trying again..");
    }
  }
  return holder_ == key && !closing.isSet() && !givenUp.stop_requested();
}

bool DeploymentLockQueue::tryToTake(const std::string& key) {
  auto attempt = std::make_unique<WSPSystemLevelDeploymentLock>(kDeploymentLockId);
  if (!attempt->AcquireLock()) return false;
  holder_ = key;
  lock_ = std::move(attempt);
  return true;
}

void DeploymentLockQueue::wakeAll() {
  const std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void DeploymentLockQueue::giveUpTurn(const std::string& key) {
  const std::lock_guard lock(mutex_);
  if (!hasTurn(key)) return;
  turnGivenUp_ = true;
  changed_.notify_all();
}

bool DeploymentLockQueue::isHeldBy(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  return holder_ == key;
}

bool DeploymentLockQueue::release(const std::string& key) {
  const std::lock_guard lock(mutex_);
  if (holder_ != key) return true;
  holder_.reset();
  const bool released = std::exchange(lock_, nullptr)->releaseLock();
  changed_.notify_all();
  return released;
}

}  // namespace miravel
