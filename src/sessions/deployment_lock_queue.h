// The line in which this process's sessions wait for the machine-wide deployment lock, and the lock itself while one of
// them holds it. The line orders the attempts; the semaphore keeps the exclusion. Sessions are named by their keys. Any
// thread may call.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "os/clock.h"

namespace miravel {

namespace fnx {
class Logger;
}
class WSPLockClass;

class DeploymentLockQueue {
 public:
  DeploymentLockQueue();
  ~DeploymentLockQueue();

  static bool isAnyDeploymentRunning();

  // Each request enters once and leaves once. The first in line has the turn.
  void enter(const std::string& key);
  void leave(const std::string& key);
  void putFirst(const std::string& key);
  size_t waiting() const;

  // For a key that has entered: waits for its turn and then for the lock. False when `closing` is set, the turn is
  // given up, or a stop is requested of `givenUp` first, wherever the key waits in line.
  bool acquire(const std::string& key, const os::Event& closing, fnx::Logger& log, const std::stop_token& givenUp = {});
  // Has every wait look at its `closing` again.
  void wakeAll();
  void giveUpTurn(const std::string& key);

  bool isHeldBy(const std::string& key) const;
  // False when the key held the lock and the semaphore could not be given back.
  bool release(const std::string& key);

 private:
  bool hasTurn(const std::string& key) const { return !line_.empty() && line_.front() == key; }
  void remove(const std::string& key);
  bool tryToTake(const std::string& key);

  mutable std::mutex mutex_;  // Guards everything.
  std::condition_variable changed_;
  std::deque<std::string> line_;
  bool turnGivenUp_ = false;
  std::optional<std::string> holder_;
  std::unique_ptr<WSPLockClass> lock_;  // Only ever one that is held.
};

}  // namespace miravel
