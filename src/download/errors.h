// The engine's vocabulary of failures, and the rules that turn a failure into a decision.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "download/records.h"

namespace miravel::dle {

// The reports of the lowest kind are decided first.
enum class DLEErrorKind : int {
  None,
  FileSystem,
  AccessDenied,
  DiskFull,
  EngineFailure,
  HttpError,
  NotFound,
  ServerUnreachable,
  ConnectionError,
  TimeOut,
  Unauthorized,
  ProxyAuthentication,
  Intermittent,
  BackOff,
  Unparsable,
  RedirectLoop,
  DeadConnections,
  StreamError,
  SegmentCheck,
  NotReady,
};

// The report of one failure.
struct DLEErrorInfo {
  DLEErrorKind kind = DLEErrorKind::None;
  int code = 0;
  uint32_t retryAfterSeconds = 0;
  std::string message;
  uint32_t segmentIndex = 0;  // With DLEErrorKind::SegmentCheck.

  static DLEErrorInfo outOfMemory();
  static DLEErrorInfo rejectedSegment(uint32_t index);
};

// Counts failures by kind and decides what is done about each. One thread at a time uses it.
class DLEErrorManager {
 public:
  // These recur for a while and then pass, so they are counted only until bytes arrive again.
  static constexpr DLEErrorKind kIntermittentKinds[] = {DLEErrorKind::TimeOut, DLEErrorKind::Unparsable,
                                                        DLEErrorKind::Intermittent, DLEErrorKind::ConnectionError};

  ErrorAction classify(const DLEErrorInfo& info);
  // The result of the last classification.
  const ErrorStruct& getError() const { return error_; }

  // Forgets the counts by kind; those by segment stay.
  void reset() { countByKind_.clear(); }
  void resetIntermittentErrors();

  // Whether running the job again is pointless.
  static bool isFatalKind(DLEErrorKind kind);
  static void fileSystemError(int code, ErrorStruct& error, const std::string& path);
  // For a whole file that the client has refused: as final as a segment that never passes its check.
  static ErrorStruct refusedFile(const std::string& path);
  // Whether a failure to write `bytes` at the path is explained by a lack of space, as a FileErrorCode.
  static int diskErrorCode(const std::string& path, uint64_t bytes);

 private:
  uint32_t backOffSeconds(uint32_t count);

  ErrorStruct error_;
  std::map<DLEErrorKind, uint32_t> countByKind_;
  std::map<uint32_t, uint32_t> countBySegment_;
  std::minstd_rand random_{std::random_device()()};
};

}  // namespace miravel::dle
