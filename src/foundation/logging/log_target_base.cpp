/*
 * Keeps what log targets have in common: the identifier, the file's place, the requested threshold
 * and the one in effect. Setting a level or a file looks for the markers again, so a marker
 * created later counts from the next such call. setLogFile finds the folder and passes it to
 * setLogFileBelow, which tries to open the file through the derived class's SetStreamHandle. That
 * call runs with mutex_ held, so an override must not lock it.
 */
#include "foundation/logging/log_target_base.h"

#include <algorithm>
#include <utility>

#include "foundation/logging/log_utils.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/users.h"

namespace miravel::fnx {
namespace {

constexpr size_t kMessageBufferSize = 4096;

// A marker can lower the level but not raise it: WARN with "FNX.debug" present gives DEBUG, while
// TRACE stays TRACE. A folder that cannot be found or opened leaves the level as it was.
Log_Level loweredByMarkers(Log_Level level, const std::string& fileName) {
  std::string home;
  std::string below;
  if (!getTempPath(home, below)) return level;
  const auto folder = os::openExposedFolder(home, below);
  if (!folder) return level;
  // A process that may pass file permissions does not let a marker that is a link tell it what lies elsewhere.
  const os::Links links = os::mayPassFilePermissions() ? os::Links::NoFollow : os::Links::Follow;
  const std::string stem = os::withoutExtension(fileName);
  const std::pair<std::string, Log_Level> markers[] = {
      {stem + ".trace", TRACE}, {stem + ".debug", DEBUG}, {"zeb.trace", TRACE}, {"zeb.debug", DEBUG}};
  for (const auto& [name, lowered] : markers) {
    const auto marker = os::fileInfo(*folder, name, links);
    if (marker && marker->kind != os::FileKind::Folder) return std::min(level, lowered);
  }
  return level;
}

}  // namespace

std::string LogRecord::message() const {
  // Without arguments a percent sign is plain text. The cut matches the formatted path, where
  // getLogMessage offers vsnprintf 4095 bytes and the terminator takes one.
  if (!args) return std::string(std::string_view(orEmpty(fmt)).substr(0, kMessageBufferSize - 2));
  char text[kMessageBufferSize];
  return getLogMessage(text, sizeof text, orEmpty(fmt), args) > 0 ? text : "";
}

LogTargetBase::LogTargetBase(const char* identifier) : identifier_(orEmpty(identifier)) { setDefaultValues(); }

void LogTargetBase::setDefaultValues() {
  const std::lock_guard lock(mutex_);
  separator_ = " | ";
  fileName_ = "FNX.log";
  filePath_.clear();
  folderStart_.clear();
  folderBelow_.clear();
  valid_ = true;
  registered_ = false;
  refCount_ = 0;
  requestedLevel_ = INFO;
  level_ = loweredByMarkers(requestedLevel_, fileName_);
}

bool LogTargetBase::setIdentifier(const char* identifier) {
  if (identifier) identifier_ = identifier;
  return identifier != nullptr;
}

void LogTargetBase::setLogLevel(Log_Level level) {
  const std::lock_guard lock(mutex_);
  requestedLevel_ = level;
  level_ = loweredByMarkers(requestedLevel_, fileName_);
}

bool LogTargetBase::setLogFile(const char* fileName, const char* folder) {
  const std::string given = orEmpty(folder);
  if (!given.empty()) return setLogFileBelow(fileName, given, "");
  // Without a log folder the home stays empty, which fails below.
  std::string home;
  std::string below;
  getTempPath(home, below);
  return setLogFileBelow(fileName, home, below);
}

bool LogTargetBase::setLogFileBelow(const char* fileName, const std::string& start, const std::string& below) {
  const std::lock_guard lock(mutex_);
  // Stays false on the early return too, so that registration is refused until a later call
  // succeeds.
  valid_ = false;
  const std::string name = fileName && *fileName ? fileName : fileName_;
  if (!isFileName(name) || start.empty()) return false;

  // The marker search and SetStreamHandle both read the place stored here, so this comes first.
  placeFile(name, start, below);
  level_ = loweredByMarkers(requestedLevel_, fileName_);
  os::Descriptor trial;
  // A registered target switches its live stream to the new file. Otherwise the open is only a
  // test that also creates the file.
  valid_ = SetStreamHandle(registered_ ? stream_ : trial);
  return valid_;
}

// Taking the texts by value lets a caller pass a name that came from fileName_ itself.
void LogTargetBase::placeFile(std::string name, std::string start, std::string below) {
  fileName_ = std::move(name);
  folderStart_ = std::move(start);
  folderBelow_ = std::move(below);
  filePath_ = os::joinPath(os::joinPath(folderStart_, folderBelow_), fileName_);
}

os::Result<os::Descriptor> LogTargetBase::openFolder() const {
  return os::openExposedFolder(folderStart_, folderBelow_);
}

}  // namespace miravel::fnx
