// A destination of log records. Its owner sets the file and the threshold, registers it with LoggingCore, and
// unregisters it before deleting it. The identifier stays fixed while it is registered; writeLog is called from any
// thread.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/logging/logger.h"
#include "os/descriptor.h"
#include "os/result.h"

namespace miravel::fnx {

// One record on its way to the targets. The texts belong to the caller, and a null one counts as empty.
struct LogRecord {
  Log_Level level;
  const char* sessionId;
  const char* domain;
  const char* subDomain;
  const char* component;
  const char* code;
  const char* function;
  const char* fmt;
  va_list* args;         // Null when `fmt` is the message itself.
  uint64_t timestampMs;  // Since 1970; 0 means now.

  // The formatted text, cut after 4094 bytes. Leaves `args` unread for the next target.
  std::string message() const;
};

class LogTargetBase {
 public:
  explicit LogTargetBase(const char* identifier = nullptr);
  virtual ~LogTargetBase() = default;

  void setDefaultValues();

  bool setIdentifier(const char* identifier);
  const std::string& getIdentifier() const { return identifier_; }

  // Marker files in the user's log folder lower the threshold: "<file>.trace", "<file>.debug", "zeb.trace" and
  // "zeb.debug", of which the first that exists counts.
  void setLogLevel(Log_Level level);
  Log_Level getLogLevel() const { return level_; }

  // Creates the file, but not the folder. No name keeps the present one; no folder means the user's log folder. After a
  // failure the target refuses to be registered. The folder is taken as it is.
  bool setLogFile(const char* fileName, const char* folder);
  // The same for a folder `below` a fixed start, such as /tmp or a home, where other users may change the folders on
  // the way: a process that may pass file permissions reaches the file and the markers without following a link there.
  bool setLogFileBelow(const char* fileName, const std::string& start, const std::string& below);

  void incrementRefCount() { ++refCount_; }
  void decrementRefCount() { --refCount_; }
  int getRefCount() const { return refCount_; }

  // Opens `stream` on the file, for appending.
  virtual bool SetStreamHandle(os::Descriptor& stream) = 0;
  // False refuses the registration.
  virtual bool onRegisterTarget() = 0;
  virtual bool onUnregisterTarget() = 0;
  // Called for every record: the threshold is the target's own business.
  virtual bool writeLog(const LogRecord& record) = 0;

 protected:
  // These two expect mutex_ to be held. The first names the file and its folder, the second opens that folder as
  // os::openExposedFolder does.
  void placeFile(std::string name, std::string start, std::string below);
  os::Result<os::Descriptor> openFolder() const;

  std::mutex mutex_;  // Guards the members of this section.
  std::string separator_;
  std::string fileName_;
  std::string filePath_;
  // filePath_'s folder, as a start that is taken as it is and the way below it.
  std::string folderStart_;
  std::string folderBelow_;
  os::Descriptor stream_;
  bool valid_ = true;
  bool registered_ = false;

 private:
  std::string identifier_;
  Log_Level requestedLevel_ = INFO;  // Guarded by mutex_.
  std::atomic<Log_Level> level_ = INFO;
  std::atomic<int> refCount_ = 0;
};

}  // namespace miravel::fnx
