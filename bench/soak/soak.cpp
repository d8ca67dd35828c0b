/*
 * Prepares a process for a soak and spreads the soak's numbered runs over threads. runSoak reads
 * the arguments, isolates the process, enters the sandbox and then calls the soak, which can pass
 * its runs to runOnThreads. Isolation has to come before the first worker: a process with several
 * threads cannot enter a user namespace, and threads started later inherit the namespaces.
 */
#include "soak.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <vector>

#include "os/folders.h"
#include "os/paths.h"
#include "os/process.h"
#include "os/users.h"
#include "plugin.h"
#include "support/sandbox.h"

namespace miravel::soak {
namespace {

void requireCall(int result, const char* what) {
  const os::Status status = os::statusOf(result);
  require(!!status, std::string("cannot ") + what + ": " + status.message());
}

// Maps the user and group to themselves. Both ids are read before unshare, after which they would
// show as the overflow id until mapped. Without root, the kernel accepts gid_map only once
// setgroups is denied.
void enterUserNamespace() {
  const std::string user = std::to_string(geteuid());
  const std::string group = std::to_string(getegid());
  requireCall(unshare(CLONE_NEWUSER), "enter a user namespace");
  test::writeFile("/proc/self/setgroups", "deny");
  test::writeFile("/proc/self/uid_map", user + " " + user + " 1");
  test::writeFile("/proc/self/gid_map", group + " " + group + " 1");
}

void isolate() {
  if (!os::isRoot()) enterUserNamespace();
  requireCall(unshare(CLONE_NEWNS | CLONE_NEWIPC), "enter namespaces");
  // Where mounts are shared, those made below would otherwise spread to the namespace the process
  // came from.
  requireCall(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), "make the mounts private");

  // The build may lie in the /tmp that is about to be covered.
  const std::string build = test::builtPath("");
  // This descriptor still reaches the build folder once the tmpfs hides its path. It is opened
  // after unshare because a bind mount takes its source from the current mount namespace only.
  const os::Descriptor covered(open(build.c_str(), O_PATH | O_CLOEXEC));
  requireCall(mount("soak", os::kTempFolder, "tmpfs", 0, nullptr), "mount a /tmp");
  const std::string source = "/proc/self/fd/" + std::to_string(covered.get());
  requireCall(mount(source.c_str(), test::makeFolder(build).c_str(), nullptr, MS_BIND, nullptr), "uncover the build");
}

Runs readArguments(int argc, char** argv, unsigned defaultCount) {
  const auto argument = [&](int index, unsigned fallback) {
    if (index >= argc) return fallback;
    unsigned value = 0;
    require(std::sscanf(argv[index], "%u", &value) == 1, std::string("usage: ") + argv[0] + " [COUNT [SEED [FIRST]]]");
    return value;
  };
  return {.count = argument(1, defaultCount), .seed = argument(2, std::random_device()()), .first = argument(3, 0)};
}

}  // namespace

void runOnThreads(const Runs& runs, unsigned threads, const std::function<void(unsigned number)>& run) {
  const unsigned end = runs.first + runs.count;
  std::atomic<unsigned> next = runs.first;
  const auto work = [&] {
    // With first 20 and count 10, the threads draw 20 to 29, each number once, and stop at 30 or
    // above.
    for (unsigned number = next++; number < end; number = next++) {
      try {
        run(number);
      } catch (const std::exception& error) {
        next = end;
        throw std::runtime_error("number " + std::to_string(number) + ": " + error.what());
      }
    }
  };
  std::vector<std::future<void>> workers(threads);
  for (auto& worker : workers) worker = std::async(std::launch::async, work);
  // get() rethrows a worker's failure. The remaining futures then wait for their threads as they
  // are destroyed, before the counter those threads use, so workers must stay declared after next
  // and work.
  for (auto& worker : workers) worker.get();
}

std::string validatedAs(const std::string& file) {
  const std::string path = file + ".xml";
  require(os::succeeds({test::builtPath("standins/write-validation-file"), {file, path}}), "cannot write " + path);
  return hosting::element("validationFilePath", path);
}

int runSoak(int argc, char** argv, unsigned defaultCount, const std::function<void(const Runs&)>& soak) try {
  // Line buffering shows each row at once, even through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const Runs runs = readArguments(argc, argv, defaultCount);
  isolate();
  test::enterSandbox();
  std::printf("seed %u\n", runs.seed);
  soak(runs);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "FAILED: %s\n", error.what());
  return 1;
}

}  // namespace miravel::soak
