#include "os/thread.h"

#include <cxxabi.h>
#include <pthread.h>

#include <csignal>

namespace miravel::os {
namespace {

// A new thread inherits its creator's signal mask, so it is started while this is in force.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t blocked;
    sigfillset(&blocked);
    // A thread's own faults must still reach the host's crash handler.
    for (const int fault : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &before_);
  }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

void runGuarded(const char* name, const std::function<void()>& body) {
  pthread_setname_np(pthread_self(), name);
  try {
    body();
  } catch (const abi::__forced_unwind&) {
    throw;  // This is how pthread_exit ends a thread; it must get through.
  } catch (...) {
    // Anything else would terminate the host.
  }
}

}  // namespace

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

bool Thread::start(const char* name, std::function<void()> body) {
  join();
  try {
    const SignalsBlocked blocked;
    thread_ = std::thread(runGuarded, name, std::move(body));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void Thread::join() {
  if (isCurrent()) {
    thread_.detach();
  } else if (thread_.joinable()) {
    thread_.join();
  }
}

void Thread::detach() {
  if (thread_.joinable()) thread_.detach();
}

}  // namespace miravel::os
