#include "foundation/logging/log_target_base.h"

#include <algorithm>
#include <utility>

#include "foundation/logging/log_utils.h"
#include "os/paths.h"

namespace miravel::fnx {
namespace {

constexpr size_t kMessageBufferSize = 4096;

Log_Level loweredByMarkers(Log_Level level, const std::string& fileName) {
  std::string folder;
  if (!getTempPath(folder)) return level;
  const std::string stem = os::withoutExtension(fileName);
  const std::pair<std::string, Log_Level> markers[] = {
      {stem + ".trace", TRACE}, {stem + ".debug", DEBUG}, {"zeb.trace", TRACE}, {"zeb.debug", DEBUG}};
  for (const auto& [name, lowered] : markers) {
    if (fileExistsAtPath(os::joinPath(folder, name))) return std::min(level, lowered);
  }
  return level;
}

}  // namespace

std::string LogRecord::message() const {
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
  const std::lock_guard lock(mutex_);
  valid_ = false;
  const std::string name = fileName && *fileName ? fileName : fileName_;
  std::string path = orEmpty(folder);
  if (!isFileName(name) || (path.empty() && !getTempPath(path))) return false;

  fileName_ = name;
  filePath_ = os::joinPath(path, name);
  level_ = loweredByMarkers(requestedLevel_, fileName_);
  os::Descriptor trial;
  valid_ = SetStreamHandle(registered_ ? stream_ : trial);
  return valid_;
}

}  // namespace miravel::fnx
