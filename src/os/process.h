// Starting programs, and what the process knows about itself. A program gets an argument vector and no shell, default
// signal handling, and no descriptor beyond the standard three and those it is handed. Children are reaped by pid, so
// the host's own children are left alone.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "os/result.h"

namespace miravel::os {

// Values for Command's streams, beside a descriptor.
inline constexpr int kNullStream = -1;
inline constexpr int kInheritedStream = -2;

struct Command {
  std::string program;  // Looked up in PATH when it holds no "/".
  std::vector<std::string> arguments;
  std::string workingFolder;  // Empty: the process's own.
  int input = kNullStream;
  int output = kNullStream;
  int errors = kNullStream;
  // The child finds these as 3, 4 and so on.
  std::vector<int> extraDescriptors;
};

// A running program. One that is not waited for runs on, and is reaped in the background when it ends.
class Child {
 public:
  Child(Child&& other) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  // The exit status, or 128 plus the signal that ended it.
  Result<int> wait();
  Status signal(int number) const;
  // Leaves the reaping to the caller.
  pid_t release();

 private:
  friend Result<Child> spawn(const Command& command);
  explicit Child(pid_t pid) : pid_(pid) {}

  pid_t pid_;
};

// Fails when the program cannot be executed.
Result<Child> spawn(const Command& command);

// Starts the program and waits for its exit status.
Result<int> run(const Command& command);
// True when the program could be run and its exit status is 0.
bool succeeds(const Command& command);

struct Output {
  int exitStatus;
  std::string text;
};

// Runs the program and collects its standard output.
Result<Output> capture(Command command);

pid_t processId();
// The kernel's id of the calling thread.
pid_t threadId();
// The program that the process runs, and the file that holds this code. Empty when unknown.
std::string executablePath();
std::string libraryPath();

}  // namespace miravel::os
