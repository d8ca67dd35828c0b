#include "sessions/update/started_operation.h"

#include "foundation/logging/shared_log.h"
#include "platform/notifiers.h"
#include "sessions/update/error_classification.h"
#include "sessions/update/returned_texts.h"

namespace miravel {
namespace {

constexpr std::chrono::milliseconds kPollingInterval{10};
// An installation at work moves slowly. Any other answer may be followed at once by the end, which the host awaits.
constexpr std::chrono::seconds kInstallPollingInterval{1};
constexpr int32_t kAllDone = 100;

struct OperationKind {
  const char* name;
  E_QJStatus running;
  E_QJStatus failed;
  QJHCallbackMessage progressMessage;
  QJHCallbackMessage failureMessage;
};

// In the order of E_QJOperation.
constexpr OperationKind kKinds[] = {
    {"Process_CheckForUpdates", kStatus_CheckForUpdatesContinue, kStatus_CheckForUpdatesError,
     QJHCallback_CheckProgress, QJHCallback_CheckFailed},
    {"Process_DownloadUpdates", kStatus_DownloadUpdatesContinue, kStatus_DownloadUpdatesError,
     QJHCallback_DownloadProgress, QJHCallback_DownloadFailed},
    {"Process_InstallUpdates", kStatus_InstallUpdatesContinue, kStatus_InstallUpdatesError, QJHCallback_InstallProgress,
     QJHCallback_InstallFailed},
};

const OperationKind& kindOf(E_QJOperation type) { return kKinds[type - kProcess_CheckForUpdates]; }

// Null for a status that ends its operation.
const OperationKind* kindRunningAt(E_QJStatus status) {
  for (const OperationKind& kind : kKinds) {
    if (kind.running == status) return &kind;
  }
  return nullptr;
}

bool differ(const ProgressState& a, const ProgressState& b) {
  return a.statusCode != b.statusCode || a.percentage != b.percentage;
}

}  // namespace

ProgressReport StartedOperation::skippedCheck(const QuilletLibInterface::Use& library) {
  StartedOperation check(kProcess_CheckForUpdates, library.run());
  check.progress_ = {.errorCode = kQJErr_None, .statusCode = kStatus_CheckForUpdatesSuccess};
  return {check.fetchUpdates(library), check.progress_};
}

ProgressReport StartedOperation::failedStart(E_QJOperation type, E_QJStatus status, E_QJErrorCode code,
                                             std::string errorType) {
  StartedOperation refused(type, {});
  refused.progress_ = {.errorCode = code, .statusCode = status, .errorInfo = std::move(errorType), .apiFailed = true};
  return {refused.onDownloadOrInstallFinished(), refused.progress_};
}

ProgressReport StartedOperation::poll() {
  const QJHCallbackMessage message = nextMessage();
  sharedLog().debug("Callback message: %d, polling goes on: %d, status: %d", message, wantsPolling(),
                    progress_.statusCode);
  return {message, progress_};
}

os::Clock::duration StartedOperation::pollingInterval() const {
  if (progress_.statusCode == kStatus_InstallUpdatesContinue) return kInstallPollingInterval;
  return kPollingInterval;
}

void StartedOperation::unblock() {
  if (isBlocked()) stage_ = Stage::Running;
}

bool StartedOperation::isWindingDown() {
  const auto library = QuilletLibInterface::getInstance().use(run_);
  if (!library || !UpdateProgress(library)) return false;
  const E_QJStatus status = progress_.statusCode;
  return status == kindOf(type_).running ||
         (type_ == kProcess_InstallUpdates &&
          (status == kStatus_InstallConflict || status == kStatus_InstallRebootTryAgain));
}

QJHCallbackMessage StartedOperation::nextMessage() {
  const OperationKind& kind = kindOf(type_);
  if (stage_ == Stage::Lost) {
    stage_ = Stage::Ended;
    return kind.failureMessage;
  }

  const auto library = QuilletLibInterface::getInstance().use(run_);
  if (!library) {
    sharedLog().error(kUpdaterLogCode, "The updater was terminated during %s", kind.name);
    progress_ = {.errorCode = kQJErr_Failed, .statusCode = kind.failed, .errorInfo = kUpdaterNotRunning};
    stage_ = Stage::Ended;
    return kind.failureMessage;
  }

  const ProgressState previous = progress_;
  const bool answered = UpdateProgress(library);
  // The query may have run the launch callback, and the host may have cancelled from inside that.
  if (hasEnded()) return QJHCallback_Unknown;
  if (!answered) return onFailedQuery();
  return kindRunningAt(progress_.statusCode) ? onRunning(previous) : onFinished(library);
}

bool StartedOperation::UpdateProgress(const QuilletLibInterface::Use& library) {
  ProgressState now{
      .errorCode = progress_.errorCode, .statusCode = progress_.statusCode, .percentage = progress_.percentage};
  QJProgressBlock block{};
  char* text = nullptr;
  if (library->QJGetprogress(type_, &now.statusCode, &now.errorCode, &now.percentage, &text, &block) == 0) {
    sharedLog().error(kUpdaterLogCode, "QJGetprogress failed with error code %d, status %d", now.errorCode,
                      now.statusCode);
    progress_.errorCode = now.errorCode;
    progress_.errorCodeText.reset();
    return false;
  }

  now.bytesDownloaded = block.totalBytes - block.remainingBytes;
  if (const char* code = block.uniqueErrorCode) {
    now.errorCodeText = code;
    if (now.errorCode != kQJErr_None && *code != '\0') sharedLog().error(kUpdaterLogCode, "%s", code);
  }
  sharedLog().debug("%s: %s, percentage %d, status %d%s", kindOf(type_).name, text ? text : "", now.percentage,
                    now.statusCode, differ(now, progress_) ? "" : " (as before)");
  progress_ = std::move(now);
  return true;
}

// An installation that cannot be asked may still be changing files, so it is never given up.
QJHCallbackMessage StartedOperation::onFailedQuery() {
  if (type_ == kProcess_InstallUpdates) {
    sharedLog().error(kUpdaterLogCode,
                      " This is an unexpected  corrupted state. If this happens , get out of this by resetting the "
                      "bool. callback msg = 5 so restting the bool");
  } else {
    stage_ = Stage::Lost;
  }
  return GetCurentCBMessage();
}

QJHCallbackMessage StartedOperation::onRunning(const ProgressState& previous) const {
  if (progress_.statusCode == kStatus_InstallUpdatesContinue) {
    sharedLog().debug("kStatus_InstallUpdatesContinue at %d percent", progress_.percentage);
    if (progress_.percentage == kAllDone) {
      sharedLog().info("Install is complete, kStatus_InstallUpdatesSuccess yet to arrive");
    }
  }
  return differ(progress_, previous) ? kindRunningAt(progress_.statusCode)->progressMessage : QJHCallback_Unknown;
}

QJHCallbackMessage StartedOperation::onFinished(const QuilletLibInterface::Use& library) {
  stage_ = Stage::Ended;
  switch (progress_.statusCode) {
    case kStatus_CheckForUpdatesSuccess:
      return fetchUpdates(library);
    case kStatus_CheckForUpdatesError:
      sharedLog().error(kUpdaterLogCode, "CFU returned Error");
      return QJHCallback_CheckFailed;
    default:
      return onDownloadOrInstallFinished();
  }
}

QJHCallbackMessage StartedOperation::onDownloadOrInstallFinished() {
  switch (progress_.statusCode) {
    case kStatus_DownloadUpdatesSuccess:
      return QJHCallback_DownloadDone;
    case kStatus_InstallUpdatesSuccess:
      utilSendUpdaterNotifierNotification();
      return QJHCallback_InstallDone;
    case kStatus_DownloadUpdatesError:
      logFailure("Download");
      return QJHCallback_DownloadFailed;
    case kStatus_InstallConflict:
    case kStatus_InstallRebootRequired:
    case kStatus_InstallRebootTryAgain:
    case kStatus_InstallInterrupted:
      if (progress_.errorCode == kQJErr_ConflictingProcess) stage_ = Stage::Blocked;
      [[fallthrough]];
    case kStatus_InstallUpdatesError:
    case kStatus_InstallSelfUpdateError:
    case kStatus_InstallAborted:
      logFailure("Install");
      return QJHCallback_InstallFailed;
    default:
      sharedLog().error(kUpdaterLogCode, "Unknown Error Occured: status %d, error code %d", progress_.statusCode,
                        progress_.errorCode);
      return kindOf(type_).failureMessage;
  }
}

QJHCallbackMessage StartedOperation::fetchUpdates(const QuilletLibInterface::Use& library) {
  sharedLog().info("The check for updates succeeded");
  ErrorInfoStruct info;
  const bool fetched = QJGetAvailableUpdateStatus(library, progress_.availableUpdates, progress_.errorCode, info);
  return fetched ? QJHCallback_UpdatesFetched : QJHCallback_CheckFailed;
}

void StartedOperation::logFailure(const char* operation) const {
  sharedLog().error(kUpdaterLogCode, "%s Updates Returned Error", operation);
  if (progress_.apiFailed) sharedLog().error(kUpdaterLogCode, "Progress:: %s Updates API Failed", operation);
}

QJHCallbackMessage StartedOperation::GetCurentCBMessage() const { return kindOf(type_).progressMessage; }

}  // namespace miravel
