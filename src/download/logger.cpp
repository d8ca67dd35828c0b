#include "download/logger.h"

#include <fcntl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "download/files/file_utils.h"
#include "foundation/logging/log_target_default.h"
#include "foundation/logging/logging_core.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/users.h"

namespace miravel::dle {
namespace {

constexpr const char* kIdentifier = "QVR";
constexpr const char* kFileName = "VKM.log";
constexpr const char* kLogsBelowHome = "Library/Logs";
constexpr const char* kFolders[] = {"NimbrelCloud", "KNB", "YarvoDownload"};
constexpr mode_t kFolderMode = 0777;

struct EngineLog {
  fnx::Logger logger{kIdentifier};
  std::mutex mutex;
  std::unique_ptr<fnx::LogTargetDefault> target;  // Guarded by mutex.
  std::atomic<bool> created = false;
};

// Never freed: a download's threads may still log while the process exits.
EngineLog& engineLog() {
  static auto* const log = new EngineLog;
  return *log;
}

// Root goes from descriptor to descriptor: the user owns these folders, and could swap any of them for a link. Anyone
// else may write only where they could anyway, and goes by the path, through a linked ~/Library too.
os::Result<os::Descriptor> openLogs(const std::string& home) {
  if (os::isRoot()) return os::openFolderBelow(home, kLogsBelowHome);
  return os::Descriptor::open(os::joinPath(home, kLogsBelowHome), O_RDONLY | O_DIRECTORY);
}

void handOverFolders(const std::string& home, const os::User& user) {
  auto folder = openLogs(home);
  for (const char* name : kFolders) {
    if (folder) folder = folder->openFolder(name);
    if (!folder) return;
    folder->setOwner(user.id, user.group);
    folder->setMode(kFolderMode);
  }
}

std::string prepareLogFolder() {
  std::string home;
  getConsoleUserHomeFolder(home);
  std::string folder = os::joinPath(home, kLogsBelowHome);
  for (const char* name : kFolders) folder = os::joinPath(folder, name);

  os::createFoldersFor(os::consoleUser(), folder);
  if (const auto user = os::userAtSeat()) handOverFolders(home, *user);
  return folder;
}

}  // namespace

void createDLELogger() {
  EngineLog& log = engineLog();
  const std::lock_guard lock(log.mutex);
  if (log.created) return;
  log.target = std::make_unique<fnx::LogTargetDefault>(kIdentifier);
  log.target->setLogFile(kFileName, prepareLogFolder().c_str());
  log.target->setLogLevel(fnx::INFO);
  fnx::LoggingCore::getInstance()->registerTarget(log.target.get());
  log.created = true;
}

fnx::Logger& getDLELogger() {
  EngineLog& log = engineLog();
  if (!log.created) createDLELogger();
  return log.logger;
}

void destroyDLELogger() {
  EngineLog& log = engineLog();
  const std::lock_guard lock(log.mutex);
  if (!log.created) return;
  fnx::LoggingCore::getInstance()->unregisterTarget(log.target.get());
  log.target.reset();
  log.created = false;
}

}  // namespace miravel::dle
