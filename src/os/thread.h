// A thread that is joined by its owner. One object is used by one thread at a time.
#pragma once

#include <csignal>
#include <functional>
#include <thread>

namespace miravel::os {

class Thread {
 public:
  Thread() = default;
  Thread(Thread&&) noexcept = default;
  Thread& operator=(Thread&& other) noexcept;
  ~Thread() { join(); }

  // Joins an earlier thread first. False, with errno set, when the system has no thread to give. `name`, at most 15
  // characters, is what debuggers show. An exception ends the thread, not the host. The thread takes none of the host's
  // signals.
  bool start(const char* name, std::function<void()> body);

  // Waits for the end. On the thread itself, as when a host's callback closes what called it, the thread is let go
  // instead: its body must then keep alive whatever it still uses.
  void join();
  // Lets the thread run on without an owner.
  void detach();

  bool isStarted() const { return thread_.joinable(); }
  bool isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

 private:
  std::thread thread_;
};

// The two halves of Thread::start, for the code that has to create a POSIX thread itself.

// A new thread inherits its creator's signal mask, so it is started while this is in force.
class SignalsBlocked {
 public:
  SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;
  ~SignalsBlocked();

 private:
  sigset_t before_{};
};

// Names the calling thread and runs `body`, whose exceptions would otherwise terminate the host.
void runGuarded(const char* name, const std::function<void()>& body);

}  // namespace miravel::os
