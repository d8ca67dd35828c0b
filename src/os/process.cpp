#include "os/process.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "os/descriptor.h"
#include "os/files.h"
#include "os/thread.h"

namespace miravel::os {
namespace {

constexpr int kSignalStatusBase = 128;

// What posix_spawn does to a child before it executes. The first failure is kept for start().
class SpawnPlan {
 public:
  SpawnPlan() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;
  ~SpawnPlan() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }

  // The child gets `sources` as its descriptors 0, 1, 2 and so on, and no others.
  void setDescriptors(const std::vector<int>& sources) {
    const int count = static_cast<int>(sources.size());
    for (int target = 0; target < count; ++target) {
      const int source = sources[target];
      if (source == kNullStream) {
        note(posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_RDWR, 0));
      } else if (source != kInheritedStream) {
        // A copy above the targets cannot be overwritten by an earlier step.
        const Descriptor& copy = copies_.emplace_back(fcntl(source, F_DUPFD_CLOEXEC, count));
        note(copy.isOpen() ? posix_spawn_file_actions_adddup2(&actions_, copy.get(), target) : errno);
      }
    }
    note(posix_spawn_file_actions_addclosefrom_np(&actions_, count));
  }

  void setWorkingFolder(const std::string& folder) {
    note(posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()));
  }

  Result<pid_t> start(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (error_ == 0) note(posix_spawnp(&pid, program.c_str(), &actions_, &attributes_, argv.data(), environ));
    if (error_ != 0) return Error{error_};
    return pid;
  }

 private:
  void note(int error) {
    if (error_ == 0) error_ = error;
  }

  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  std::vector<Descriptor> copies_;
  int error_ = 0;
};

Result<int> reap(pid_t pid) {
  int status = 0;
  if (retryInterrupted([&] { return waitpid(pid, &status, 0); }) == -1) return lastError();
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalStatusBase + WTERMSIG(status);
}

}  // namespace

Child::Child(Child&& other) noexcept : pid_(other.release()) {}

Child::~Child() {
  if (pid_ == 0 || waitpid(pid_, nullptr, WNOHANG) != 0) return;
  Thread reaper;
  if (reaper.start("miravel-reaper", [pid = pid_] { reap(pid); })) reaper.detach();
}

Result<int> Child::wait() {
  if (pid_ == 0) return Error{ECHILD};
  return reap(release());
}

Status Child::signal(int number) const {
  if (pid_ == 0) return Error{ESRCH};
  return statusOf(kill(pid_, number));
}

pid_t Child::release() { return std::exchange(pid_, 0); }

Result<Child> spawn(const Command& command) {
  std::vector<int> descriptors{command.input, command.output, command.errors};
  for (const int extra : command.extraDescriptors) descriptors.push_back(extra);

  SpawnPlan plan;
  plan.setDescriptors(descriptors);
  if (!command.workingFolder.empty()) plan.setWorkingFolder(command.workingFolder);
  const auto pid = plan.start(command.program, command.arguments);
  if (!pid) return Error{pid.error()};
  return Child(*pid);
}

Result<int> run(const Command& command) {
  auto child = spawn(command);
  if (!child) return Error{child.error()};
  return child->wait();
}

bool succeeds(const Command& command) { return run(command).valueOr(-1) == 0; }

Result<Output> capture(Command command) {
  auto pipe = makePipe();
  if (!pipe) return Error{pipe.error()};
  command.output = pipe->writeEnd.get();
  auto child = spawn(command);
  if (!child) return Error{child.error()};
  pipe->writeEnd.close();

  auto text = pipe->readEnd.readToEnd();
  if (!text) return Error{text.error()};
  const auto status = child->wait();
  if (!status) return Error{status.error()};
  return Output{*status, std::move(*text)};
}

pid_t processId() { return getpid(); }

pid_t threadId() { return gettid(); }

std::string executablePath() { return realPath("/proc/self/exe").valueOr({}); }

std::string libraryPath() {
  Dl_info info{};
  const bool known = dladdr(reinterpret_cast<void*>(&libraryPath), &info) != 0 && info.dli_fname != nullptr;
  return realPath(known ? info.dli_fname : "").valueOr(executablePath());
}

}  // namespace miravel::os
