// A forked child that runs beside the test. Make it before the test starts a thread.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <utility>

namespace miravel::test {

class ForkedProcess {
 public:
  explicit ForkedProcess(const std::function<bool()>& body) : pid_(fork()) {
    if (pid_ == -1) throw std::runtime_error("fork");
    if (pid_ == 0) _exit([&]() noexcept { return body() ? 0 : 1; }());
  }
  ForkedProcess(const ForkedProcess&) = delete;
  ForkedProcess& operator=(const ForkedProcess&) = delete;
  ~ForkedProcess() {
    if (pid_ != 0 && kill(pid_, SIGKILL) == 0) succeeded();
  }

  // Waits for the end, and tells whether the body answered true.
  bool succeeded() {
    int status = -1;
    waitpid(std::exchange(pid_, 0), &status, 0);
    return status == 0;
  }

 private:
  pid_t pid_;
};

}  // namespace miravel::test
