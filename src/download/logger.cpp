#include "download/logger.h"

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

// The user owns these folders, and could swap any of them for a link.
os::Result<os::Descriptor> openLogs(const std::string& home) { return os::openExposedFolder(home, kLogsBelowHome); }

void handOverFolders(const std::string& home, const os::User& user) {
  auto folder = openLogs(home);
  for (const char* name : kFolders) {
    if (folder) folder = folder->openFolder(name);
    if (!folder) return;
    folder->setOwner(user.id, user.group);
    folder->setMode(kFolderMode);
  }
}

// Gives the log's folder below the home.
std::string prepareLogFolder(const std::string& home) {
  std::string below = kLogsBelowHome;
  for (const char* name : kFolders) below = os::joinPath(below, name);

  os::createFoldersFor(os::consoleUser(), os::joinPath(home, below));
  if (const auto user = os::userAtSeat()) handOverFolders(home, *user);
  return below;
}

}  // namespace

void createDLELogger() {
  EngineLog& log = engineLog();
  const std::lock_guard lock(log.mutex);
  if (log.created) return;
  log.target = std::make_unique<fnx::LogTargetDefault>(kIdentifier);
  std::string home;
  getConsoleUserHomeFolder(home);
  // Where the folders could not be made, the file is written only if its folder is there already, reached as the
  // folders are made.
  log.target->setLogFileBelow(kFileName, home, prepareLogFolder(home));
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
