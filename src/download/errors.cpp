#include "download/errors.h"

#include <algorithm>
#include <cerrno>

#include "download/files/file_utils.h"
#include "download/logger.h"

namespace miravel::dle {
namespace {

using Kind = DLEErrorKind;
using enum ErrorAction;
using namespace DLEErrorType;

constexpr int kExpectationFailed = 417;

struct Rule {
  Kind kind;
  int errorType;
  ErrorAction action;
  // The failure that reaches the limit gets `actionAtLimit`, and the count begins again.
  uint32_t limit = 0;
  ErrorAction actionAtLimit = PauseAndReport;
  const char* logName = "";
};

constexpr Rule kRules[] = {
    {Kind::None, kNone, NoError},
    {Kind::FileSystem, kFileSystem, PauseAndReport},
    {Kind::AccessDenied, kAccessDenied, PauseAndReport},
    {Kind::DiskFull, kDiskFull, PauseAndReport},
    {Kind::NotFound, kNotFound, Fatal},
    {Kind::ServerUnreachable, kServerUnreachable, PauseAndReport},
    {Kind::ConnectionError, kServerUnresponsive, RetryAtOnce, 13, PauseAndReport, "ERROR_HTTP_CONNECTION_ERR"},
    {Kind::TimeOut, kServerUnresponsive, RetryAtOnce, 13, PauseAndReport, "http_timeout_error"},
    {Kind::Unauthorized, kUnauthorized, Fatal},
    {Kind::ProxyAuthentication, kProxyAuthentication, PauseAndReport},
    {Kind::Intermittent, kHttpFailure, RetryAtOnce, 13, PauseAndReport, "ERROR_HTTP_INTERMITTENT"},
    {Kind::BackOff, kHttpFailure, RetryAfterWait, 3, PauseAndReport, "http_backoff_error"},
    {Kind::Unparsable, kHttpFailure, RetryAtOnce, 13, PauseAndReport, "ERROR_HTTP_INTERMITTENT"},
    {Kind::DeadConnections, kServerUnresponsive, PauseAndReport},
    {Kind::SegmentCheck, kInvalidContent, RetryAtOnce, 11, Fatal, "ERROR_SEGMENT_VALIDATION_FAILURE"},
};

Rule ruleFor(Kind kind) {
  const Rule* const rule = std::ranges::find(kRules, kind, &Rule::kind);
  return rule != std::end(kRules) ? *rule : Rule{kind, kHttpFailure, Fatal};
}

}  // namespace

DLEErrorInfo DLEErrorInfo::outOfMemory() { return {.kind = Kind::EngineFailure, .code = ENOMEM}; }

DLEErrorInfo DLEErrorInfo::rejectedSegment(uint32_t index) {
  return {.kind = Kind::SegmentCheck, .code = kExpectationFailed, .segmentIndex = index};
}

ErrorAction DLEErrorManager::classify(const DLEErrorInfo& info) {
  const Rule rule = ruleFor(info.kind);
  error_ = {.errorType = rule.errorType,
            .errorCode = info.code,
            .errorMessage = info.message,
            .waitSeconds = error_.waitSeconds,
            .recoverable = rule.action != Fatal,
            .errorCategory = rule.action};

  uint32_t& count = info.kind == Kind::SegmentCheck ? countBySegment_[info.segmentIndex] : countByKind_[info.kind];
  if (++count == rule.limit) {
    getDLELogger().info("Retry count overshoot for %s - %u", rule.logName, count);
    count = 0;
    error_.errorCategory = rule.actionAtLimit;
  } else if (info.kind == Kind::BackOff) {
    error_.waitSeconds = std::max(backOffSeconds(count), info.retryAfterSeconds);
    getDLELogger().info("Retrying in http_backoff_error. Retry Count- %u, Retry Val- %u", count, error_.waitSeconds);
  } else if (info.kind == Kind::FileSystem) {
    fileSystemError(info.code, error_, "");
  } else if (info.kind == Kind::Unauthorized) {
    getDLELogger().info("Setting Fatal error for status code 401");
  }
  return error_.errorCategory;
}

// Random, so that the clients that a server turned away together do not come back together.
uint32_t DLEErrorManager::backOffSeconds(uint32_t count) {
  using Seconds = std::uniform_int_distribution<uint32_t>;
  return (count == 1 ? Seconds(10, 14) : Seconds(30, 39))(random_);
}

void DLEErrorManager::resetIntermittentErrors() {
  for (const Kind kind : kIntermittentKinds) {
    if (const auto counter = countByKind_.extract(kind)) {
      getDLELogger().info("resetting intermitent error %d from to %u to 0", static_cast<int>(kind), counter.mapped());
    }
  }
}

bool DLEErrorManager::isFatalKind(DLEErrorKind kind) {
  return kind == Kind::EngineFailure || kind == Kind::HttpError || kind == Kind::NotFound || kind == Kind::Unauthorized;
}

ErrorStruct DLEErrorManager::refusedFile(const std::string& path) {
  return {.errorType = kInvalidContent,
          .errorCode = kExpectationFailed,
          .errorMessage = "The client has refused the file at " + path,
          .recoverable = false,
          .errorCategory = Fatal};
}

void DLEErrorManager::fileSystemError(int code, ErrorStruct& error, const std::string& path) {
  error.errorCode = code;
  error.errorCategory = PauseAndReport;
  error.recoverable = true;
  switch (code) {
    case FileErrorCode::kNoPermission:
    case FileErrorCode::kWriteDenied:
      error.errorType = kAccessDenied;
      error.errorMessage = "Access is denied to read or write the file (or directory) at the given location: " + path;
      break;
    case FileErrorCode::kInvalidName:
      error.errorType = kBadPath;
      error.errorMessage =
          "The path used is invalid or unavailable and hence operation is not permitted at this path:" + path;
      break;
    case FileErrorCode::kDiskFull:
      error.errorType = kDiskFull;
      error.errorMessage = "The disk is full to create file at:" + path;
      break;
    default:
      error.errorType = kFileSystem;
      error.errorMessage = "There is some error in handling the file system.";
      error.recoverable = false;
  }
}

int DLEErrorManager::diskErrorCode(const std::string& path, uint64_t bytes) {
  if (!hasEnoughDiskSpace(path, bytes)) return FileErrorCode::kDiskFull;
  getDLELogger().trace("some exception has come");
  return FileErrorCode::kOther;
}

}  // namespace miravel::dle
