// Writes each record as one line to a file that other targets and processes may share. A file of 10 MiB is copied aside
// and emptied; its size is tested at registration and then once an hour. Ownership and threads: see log_target_base.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "foundation/logging/binary_lock.h"
#include "foundation/logging/log_target_base.h"

namespace miravel::fnx {

// Writers of one log file, in any process, take turns through a semaphore set keyed by the file and this number.
inline constexpr int kLogLockProjectId = 11;

class LogTargetDefault : public LogTargetBase {
 public:
  explicit LogTargetDefault(const char* identifier) : LogTargetBase(identifier) {}

  bool onRegisterTarget() override;
  bool onUnregisterTarget() override;
  // True whether or not a line was written.
  bool writeLog(const LogRecord& record) override;

  // Moves the file to its time-stamped name; the target goes on writing to it there.
  bool renameLogFile();
  const std::string& getRenamedFilePath() const { return renamedFilePath_; }

  static std::string getLogLevelString(Log_Level level);
  static std::string getCurrentThreadID();

 protected:
  // The steps of the operations above. They expect mutex_ to be held.
  bool SetStreamHandle(os::Descriptor& stream) override;
  bool SetStreamPath(const char* fileName);
  void formatLog(const LogRecord& record, std::string& line);
  std::string getTimeStr(uint64_t timestampMs);
  void WriteStream(std::string text);
  // These two also expect the file's lock to be held.
  bool SegmentLogFile();
  bool cleanFile();

 private:
  BinaryLock lock_;
  std::string renamedFilePath_;
  time_t lastCheckTime_ = 0;
  time_t lastRecordTime_ = 0;
};

}  // namespace miravel::fnx
