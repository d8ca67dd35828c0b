/*
 * Turns each record that reaches the threshold into a line and appends it to a shared file.
 * Registration opens the stream, joins the lock between processes and tests the size. writeLog
 * takes mutex_ against threads on this object, then the file lock against other writers; it
 * rotates if due, formats and writes. The hourly test runs on the times of the records, which
 * getTimeStr stores in lastRecordTime_.
 */
#include "foundation/logging/log_target_default.h"

#include <cstdio>
#include <utility>

#include "foundation/logging/log_utils.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"

namespace miravel::fnx {
namespace {

constexpr long long kRotationSize = 10 * 1024 * 1024;
constexpr time_t kSecondsBetweenSizeTests = 3600;
// The programs of every user append to the same file.
constexpr mode_t kSharedMode = 0666;

constexpr std::pair<Log_Level, const char*> kLevelTexts[] = {
    {TRACE, "TRACE"}, {DEBUG, "DEBUG"}, {INFO, "INFO"}, {WARN, "WARN"},
    {ERROR, "ERROR"}, {FATAL, "FATAL"}, {NONE, "NONE"},
};

// Holds the file lock for one scope. It remembers whether wait succeeded, because releasing a lock
// that was not taken would raise the semaphore above 1 and let two writers in.
class HeldLock {
 public:
  explicit HeldLock(BinaryLock& lock) : lock_(lock), held_(lock.wait()) {}
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() {
    if (held_) lock_.release();
  }

  explicit operator bool() const { return held_; }

 private:
  BinaryLock& lock_;
  const bool held_;
};

}  // namespace

bool LogTargetDefault::onRegisterTarget() {
  const std::lock_guard guard(mutex_);
  // A target without a file path gets the user's log folder and its present file name.
  // SetStreamPath has to run before SetStreamHandle, which opens the folder recorded there.
  if (!valid_ || (filePath_.empty() && !SetStreamPath(fileName_.c_str())) || !SetStreamHandle(stream_)) return false;
  // Without its lock the target is registered all the same, and writes nothing.
  lock_.create(filePath_, kLogLockProjectId);
  lastCheckTime_ = lastRecordTime_ = std::time(nullptr);
  if (const HeldLock held(lock_); held) SegmentLogFile();
  registered_ = true;
  return true;
}

bool LogTargetDefault::onUnregisterTarget() {
  const std::lock_guard guard(mutex_);
  stream_.close();
  lock_.finalize();
  registered_ = false;
  return true;
}

bool LogTargetDefault::writeLog(const LogRecord& record) {
  // The level is atomic, so a record below the threshold is turned away without touching either
  // lock.
  if (record.level < getLogLevel()) return true;
  const std::lock_guard guard(mutex_);
  const HeldLock held(lock_);
  if (!held) return true;
  // lastRecordTime_ still belongs to the previous record, since formatLog runs later. After a test
  // at 1000, a record at 4600 is written first and the next one triggers the test. If that fails,
  // lastCheckTime_ stays and the following record tries again.
  if (lastRecordTime_ - lastCheckTime_ >= kSecondsBetweenSizeTests && SegmentLogFile()) {
    lastCheckTime_ = lastRecordTime_;
  }
  std::string line;
  formatLog(record, line);
  WriteStream(std::move(line));
  return true;
}

// fileName_ and filePath_ keep the old name, so the next SetStreamHandle opens or creates a file
// there.
bool LogTargetDefault::renameLogFile() {
  const std::lock_guard guard(mutex_);
  std::string renamed = filePath_;
  if (!appendTimeStampToFile(renamed)) return false;
  const auto folder = openFolder();
  if (!folder || !os::moveWithin(*folder, fileName_, os::lastComponent(renamed), os::Existing::Keep)) return false;
  renamedFilePath_ = std::move(renamed);
  return true;
}

std::string LogTargetDefault::getLogLevelString(Log_Level level) {
  for (const auto& [known, text] : kLevelTexts) {
    if (known == level) return text;
  }
  return "ALL";
}

std::string LogTargetDefault::getCurrentThreadID() { return getStringFromInt(os::threadId()); }

bool LogTargetDefault::SetStreamHandle(os::Descriptor& stream) {
  // Appending puts each write at the present end of the file. Rotation depends on it: once another
  // process has emptied the file, a remembered offset would leave a gap of zero bytes.
  constexpr int kAppend = O_WRONLY | O_APPEND;
  stream.close();
  const auto folder = openFolder();
  if (!folder) return false;
  // Creating exclusively tells whether the file is ours to give a mode to.
  auto file = folder->openFile(fileName_.c_str(), kAppend | O_CREAT | O_EXCL, kSharedMode);
  // The second open does not create; it serves a file that already exists. A new file gets its
  // mode set explicitly because the umask may have narrowed the one passed at creation.
  if (!file) {
    file = folder->openFile(fileName_.c_str(), kAppend);
  } else if (const os::Status status = file->setMode(kSharedMode); !status) {
    std::fprintf(stderr, "\n Error Set File permissions. errno = %s", status.message().c_str());
  }
  if (file) stream = std::move(*file);
  return stream.isOpen();
}

bool LogTargetDefault::SetStreamPath(const char* fileName) {
  std::string home;
  std::string below;
  if (!getTempPath(home, below)) return false;
  placeFile(orEmpty(fileName), std::move(home), std::move(below));
  return true;
}

void LogTargetDefault::formatLog(const LogRecord& record, std::string& line) {
  // Empty texts get their separator too, so nine fields precede the message in each line.
  const auto addField = [&](std::string_view text) { line.append(text).append(separator_); };
  addField(getTimeStr(record.timestampMs));
  addField('[' + getLogLevelString(record.level) + ']');
  for (const char* text :
       {record.sessionId, record.domain, record.subDomain, record.component, record.code, record.function}) {
    addField(orEmpty(text));
  }
  addField(getCurrentThreadID());
  line += record.message();
}

std::string LogTargetDefault::getTimeStr(uint64_t timestampMs) {
  if (timestampMs == 0) {
    timeval now;
    getCurrentTime(now);
    timestampMs = now.tv_sec * 1000 + now.tv_usec / 1000;
  }
  // Besides giving the text, this moves the clock of the hourly test. A stamp of 1234567 stores
  // 1234 and ends the text in ":567".
  lastRecordTime_ = static_cast<time_t>(timestampMs / 1000);
  char milliseconds[sizeof ":000"];
  std::snprintf(milliseconds, sizeof milliseconds, ":%03u", static_cast<unsigned>(timestampMs % 1000));
  return formatLocalTime(lastRecordTime_, "%x %X") + milliseconds;
}

void LogTargetDefault::WriteStream(std::string text) {
  // Joined before the write, so that the line and its end go out together.
  text += '\n';
  if (stream_.isOpen()) stream_.write(text);
}

// The file is copied and emptied, not renamed: its inode is the key of the lock, and other processes hold it open.
bool LogTargetDefault::SegmentLogFile() {
  const auto folder = openFolder();
  long long size = 0;
  if (!folder || !getFileSize(*folder, fileName_, size)) return false;
  // True here means tested, which lets writeLog wait another hour.
  if (size < kRotationSize) return true;

  std::string rotated = fileName_;
  appendTimeStampToFile(rotated);
  // A name comes round again when the clock is set back, and the older copy must not be lost then.
  if (os::fileInfo(*folder, rotated, os::Links::NoFollow)) return false;
  // The file is emptied only after a successful copy, so a failed one loses no records.
  if (copyContentOfFileToFile(*folder, fileName_, rotated)) cleanFile();
  // cleanFile leaves stream_ closed even when it succeeds. Without reopening, WriteStream would
  // drop the lines that follow.
  return SetStreamHandle(stream_);
}

bool LogTargetDefault::cleanFile() {
  stream_.close();
  const auto folder = openFolder();
  if (!folder) return false;
  const auto file = folder->openFile(fileName_.c_str(), O_WRONLY);
  return file && file->truncate(0);
}

}  // namespace miravel::fnx
