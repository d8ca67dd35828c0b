// The plain values that cross the boundary of the download engine: the request, the result codes, and what the engine
// reports back. A record that is merely constructed holds its defaults.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace miravel {

enum dle_status : int {
  DLE_SUCCESS = 0,
  DLE_INVALID_STATE = 10,     // There is nothing to do in this state.
  DLE_DOWNLOAD_RUNNING = 20,  // The operation needs a download that is not running.
  DLE_ALREADY_DONE = 30,
  DLE_FAILURE = -1,  // The last error says why.
  DLE_OPERATION_FAILED = -2,
  DLE_INVALID_PARAM = -3,
  DLE_NOT_INITIALIZED = -4,
  DLE_ETAG_NOT_READY = -5,
  DLE_FILE_CHANGED = -999,
};

struct DLEPrefStruct {
  static constexpr uint32_t kMinSegmentSize = 64 * 1024;
  static constexpr uint32_t kMaxSegmentSize = 4 * 1024 * 1024;
  static constexpr uint32_t kDefaultMaxRetryAfter = 60;

  // Allows more connections, and adapts their number three times as often.
  bool adaptive = false;
  std::string proxyUserName;
  std::string proxyPassword;
  // Clamped to the limits above.
  uint32_t segmentSize = 2 * 1024 * 1024;
  // 0 leaves the choice to the engine.
  uint32_t connectionCount = 0;
  // The part of the file to fetch. A length of 0 means up to the end.
  uint64_t startAddress = 0;
  uint64_t bytesToDownload = 0;
  // One plain GET, without asking for the size first.
  bool singleStream = false;
  // Counts only together with singleStream.
  bool requestGzip = true;
  std::map<std::string, std::string> extraHeaders;
  // Makes the statuses 408, 429, 503 and 504 fatal.
  bool noRetrial = false;
  // The longest "Retry-After" that is waited for, in seconds. 0 means the default.
  uint32_t maxRetryAfter = kDefaultMaxRetryAfter;
  // Whether extraHeaders replace those given earlier or are merged into them.
  bool replaceHeaders = false;
};

struct DLEParamStruct {
  std::string serverFilePath;  // The URL.
  std::string localFilePath;   // The folder.
  std::string localFileName;   // Taken from the URL when empty.
  std::string userAgent;
  std::string referer;  // Never sent.
  DLEPrefStruct prefs;
  // Starts with half of the connections and follows the throughput from there.
  bool adaptiveThreadCount = true;
  // Keeps a resume file, so that a later start fetches only what is missing.
  bool resumeEnabled = true;
};

// The values of ErrorStruct::errorType. Hosts see the numbers.
namespace DLEErrorType {
inline constexpr int kNone = 0;
inline constexpr int kNotFound = -4;
inline constexpr int kUnauthorized = -7;
inline constexpr int kProxyAuthentication = -8;
inline constexpr int kUnknown = -9;
inline constexpr int kInvalidParameter = -10;
inline constexpr int kFilePartUnsupported = -15;
inline constexpr int kAccessDenied = -20;
inline constexpr int kDiskFull = -30;
inline constexpr int kHttpFailure = -40;
inline constexpr int kServerUnresponsive = -45;
inline constexpr int kServerUnreachable = -50;
inline constexpr int kFileChanged = -55;
inline constexpr int kInvalidContent = -60;
inline constexpr int kFileSystem = -70;
inline constexpr int kBadPath = -80;
inline constexpr int kLongPath = -90;
inline constexpr int kTargetExists = -100;
}  // namespace DLEErrorType

// What the engine does about an error.
enum class ErrorAction : int {
  PauseAndReport = 0,
  RetryAtOnce = 1,
  Fatal = 2,
  FileChanged = 4,
  RetryAfterWait = 5,
  NoError = 7,
};

struct ErrorStruct {
  int errorType = DLEErrorType::kNone;
  int errorCode = 0;  // An HTTP status, a system error or a code of the engine.
  std::string errorMessage;
  uint32_t waitSeconds = 0;  // With ErrorAction::RetryAfterWait.
  bool recoverable = true;
  ErrorAction errorCategory = ErrorAction::PauseAndReport;
};

enum class DownloadState : uint32_t { PauseRequested, Paused, Stopping, Idle, Running, Completed, FailedAtEnd, Fatal };

struct DLEProgressStruct {
  uint64_t bytesDone = 0;  // Of whole segments that were written and accepted.
  uint32_t reserved = 0;
  DownloadState state = DownloadState::Idle;
};
static_assert(sizeof(DLEProgressStruct) == 16);

struct DLESegmentStruct {
  uint32_t size;
  uint32_t segmentIndex;
  const char* data;  // Valid during the callback.
};

struct DLEQueueStats {
  uint32_t serializationQueueLength;
  uint32_t activeThreads;
  uint32_t downloadQueueLength;
};
static_assert(sizeof(DLEQueueStats) == 12);

enum class WorkerThreadState : uint32_t { PauseRequested, Idle, Stopping, Stopped, Running };

struct DLEThreadStats {
  uint32_t threadIndex;
  WorkerThreadState state;
  uint64_t bytesReceived;
};
static_assert(sizeof(DLEThreadStats) == 16);

// Throughputs are in thousands of bytes a second.
struct DLEThroughputStats {
  uint64_t mean;
  uint64_t meanAtLastDecision;
  uint64_t variance;
  std::string controllerState;
  std::string neutralState;
  std::string queueState;
  std::string divergence;
  uint32_t acted;
};

void initDefaultDLEPrefStruct(DLEPrefStruct* prefs);
// Leaves waitSeconds as it was.
void initErrorStruct(ErrorStruct* error);

}  // namespace miravel
