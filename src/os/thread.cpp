#include "os/thread.h"

#include <pthread.h>

#include <cerrno>
#include <exception>
#include <system_error>

namespace miravel::os {

SignalsBlocked::SignalsBlocked() {
  sigset_t blocked;
  sigfillset(&blocked);
  // A thread's own faults must still reach the host's crash handler.
  for (const int fault : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &before_);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void runGuarded(const char* name, const std::function<void()>& body) {
  pthread_setname_np(pthread_self(), name);
  try {
    body();
  } catch (...) {
    // What is no C++ exception is a cancellation or pthread_exit at work, and must get through.
    if (!std::current_exception()) throw;
  }
}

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
  } catch (const std::system_error& failure) {
    errno = failure.code().value();
    return false;
  } catch (const std::exception&) {
    errno = ENOMEM;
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
