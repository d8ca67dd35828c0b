#include "platform/programs.h"

#include <cstdint>

#include "os/bundles.h"
#include "os/desktop.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"
#include "os/thread.h"

namespace miravel {
namespace {

void startWatcher(ProcessWatcher watcher, intptr_t pid) {
  os::Thread thread;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the watcher's argument is the number itself.
  if (thread.start("process-watcher", [=] { watcher(reinterpret_cast<void*>(pid)); })) thread.detach();
}

}  // namespace

std::optional<std::string> programAt(const std::string& path) {
  const auto absolute = os::absolutePath(path);
  if (!absolute) return std::nullopt;
  if (os::isRegularFile(*absolute)) return *absolute;
  const auto bundle = os::Bundle::open(*absolute);
  return bundle ? bundle->executablePath() : std::nullopt;
}

bool utilCreateProcess(const std::string& path, const std::vector<std::string>& arguments, bool bringToFront,
                       ProcessWatcher watcher) {
  const auto program = programAt(path);
  if (!program) return false;
  const int stream = bringToFront ? os::kNullStream : os::kInheritedStream;
  const auto child =
      os::spawn({.program = *program, .arguments = arguments, .input = stream, .output = stream, .errors = stream});
  if (!child) return false;
  if (!bringToFront && watcher != nullptr) startWatcher(watcher, child->pid());
  return true;
}

bool utilCreateProcessWithReturnCode(const std::string& path, const std::vector<std::string>& arguments,
                                     unsigned long& word, bool wait, unsigned long& exitCode) {
  const auto program = programAt(path);
  if (!program) return false;
  auto child = os::spawn({.program = *program, .arguments = arguments, .workingFolder = os::parentFolder(path)});
  if (!child) return false;
  if (!wait) {
    word = exitCode = 0;
    return true;
  }
  const auto status = child->wait();
  if (!status) return false;
  exitCode = static_cast<unsigned long>(*status);
  return true;
}

bool utilLaunchApplication(const std::string& path) { return utilCreateProcess(path, {}, false); }

bool utilOpenURL(const std::string& url) { return os::openUrl(url); }

}  // namespace miravel
