#include "sessions/update/notifications.h"

#include <algorithm>

#include "foundation/logging/shared_log.h"
#include "platform/known_folders.h"
#include "platform/notifiers.h"
#include "platform/volumes.h"
#include "sessions/update/error_classification.h"
#include "sessions/update/returned_texts.h"

namespace miravel {
namespace {

constexpr const char* kDownloadProgress = "UpdateDownloadProgress";
constexpr const char* kInstallProgress = "UpdateInstallProgress";
constexpr const char* kProxyFailure = "ProxyAuthenticationFailure";
constexpr const char* kInvalidDownload = "InvalidDownloadFile";

enum class Recoverable { No, Yes };

struct Rule {
  E_QJErrorCode code;
  const char* errorType;
  const char* logText;  // Null for none.
  Recoverable recoverable = Recoverable::No;
};

constexpr Rule kCheckErrors[] = {
    {212, "networkDisconnect", "update download No Network", Recoverable::Yes},
    {213, "InvalidWebfeed", "Invalid Webfeed"},
    {kQJErr_ProxyAuthRequired, kProxyFailure, "update download Proxy Auth Required", Recoverable::Yes},
};

constexpr Rule kDownloadErrors[] = {
    {201, "UpdateWritePermissionFailure", "UpdateDownload: No write permission", Recoverable::Yes},
    {202, "LongPathError", "Updater Download Error: Exceeds path limit"},
    {kQJErr_NotEnoughSpace, "DiskFullError", "Update Download Not enough space", Recoverable::Yes},
    {204, kInvalidDownload, "Invalid Download or Validation error"},
    {205, kInvalidDownload, "Invalid Download or Validation error"},
    {206, "UpdateGenericHttpFailure", "Generic HTTP Error"},
    {207, kInvalidDownload, "Invalid Download or Validation error"},
    {212, "networkDisconnect", "No Network", Recoverable::Yes},
    {kQJErr_ProxyAuthRequired, kProxyFailure, "update download Proxy Auth Required", Recoverable::Yes},
    {220, "ServerUnresponsive", "update download Server Unresponsive", Recoverable::Yes},
};

constexpr const char* kComponentFailed =
    "UpdateInstall: Patch installed though some optional component failed. More Details Error";

constexpr Rule kInstallErrors[] = {
    {7, "MoreDetailFatalError", kComponentFailed},
    {28, "UpdateNotApplicable", "UpdateInstall: Base Product not installed"},
    {exitBaseProductHasBeenMoved, "BaseProductMoveError", "UpdateInstallError: returned  exitBaseProductHasBeenMoved"},
    {exitInstallFailedDueToLowDiskSpace, "DiskFullError",
     "UpdateInstallError: returned  exitInstallFailedDueToLowDiskSpace"},
    {exitAnotherMSIInstanceRunning, "MSIInstallationInProgress",
     "UpdateInstallError: returned  exitAnotherMSIInstanceRunning"},
    {42, "ValidationFailure", "Updates : Validation Error"},
    {201, "writePermissionFailure", "UpdateInstall: No write permission"},
    {208, "ValidationFailure", "Updates : Validation Error"},
    {209, kGenericFatalError, "Updates : Moved to secure location fatal error"},
    {210, "ExtractionError", "Updates : Extraction Error"},
    {211, "ValidationFailure", "Updates : Validation Error"},
    {215, kUpdaterNotRunning, "Updates : Updater sub systems might not be running"},
    {216, kGenericFatalError, "Updates : Moved to secure location fatal error"},
    {218, kUpdaterNotRunning, "Updates : Updater sub systems might not be running"},
};

// Finds the rule for a failure and logs its text.
template <size_t N>
Rule classify(const ProgressState& state, const Rule (&rules)[N], Rule otherwise, fnx::AbstractLogger& log) {
  if (!state.errorInfo.empty()) return {kQJErr_None, state.errorInfo.c_str()};
  const Rule* const found = std::ranges::find(rules, state.errorCode, &Rule::code);
  const Rule rule = found == std::end(rules) ? otherwise : *found;
  if (rule.logText) log.error(kNativeCode, "%s", rule.logText);
  return rule;
}

const char* isRecoverable(const Rule& rule) { return reply::boolean(rule.recoverable == Recoverable::Yes); }

UpdateNotification success(const char* name, reply::Fields fields) {
  fields.emplace(fields.begin(), "result", "success");
  return {name, std::move(fields)};
}

UpdateNotification checkFailure(const ProgressState& state, fnx::AbstractLogger& log) {
  log.error(kNativeCode, "Check for updates returned statusCode:%d, errorCode:%d", state.statusCode, state.errorCode);
  const Rule rule =
      classify(state, kCheckErrors, {kQJErr_None, kGenericFatalError, "Updates Download: Generic CFU Error"}, log);
  reply::Fields fields{{"errorCode", state.GetQJUniqueErrorCode()}, {"result", "error"}, {"errorType", rule.errorType}};
  // The proxy failure alone has isRecoverable ahead of its errorType.
  const auto place = rule.code == kQJErr_ProxyAuthRequired ? fields.end() - 1 : fields.end();
  fields.emplace(place, "isRecoverable", isRecoverable(rule));
  return {kCheckErrorNotification, std::move(fields)};
}

std::string downloadFolder() {
  std::string folder;
  utilGetUserAppDataFolder(folder);
  return folder;
}

UpdateNotification downloadFailure(const ProgressState& state, fnx::AbstractLogger& log) {
  log.error(kNativeCode, "download updates returned statusCode:%d, errorCode:%d", state.statusCode, state.errorCode);
  const Rule rule = classify(state, kDownloadErrors, {kQJErr_None, "UnknownError"}, log);
  reply::Fields fields{{"result", "error"},
                       {"qvrErrorType", state.GetQJUniqueErrorCode()},
                       {"qvrErrorCode", std::to_string(state.errorCode)},
                       {"isRecoverable", isRecoverable(rule)},
                       {"errorType", rule.errorType}};
  if (rule.code == kQJErr_NotEnoughSpace) {
    const std::string folder = downloadFolder();
    std::string volume;
    utilGetVolumeNameOfPath(folder, volume);
    fields.emplace_back("diskPath", folder);
    fields.emplace_back("driveName", volume);
  } else if (std::string_view(rule.errorType) == kInvalidDownload) {
    fields.emplace_back("fullFilePath", downloadFolder());
  }
  return {kDownloadErrorNotification, std::move(fields)};
}

reply::Fields installOutcome(const ProgressState& state, const char* result, const std::string& errorType) {
  return {{"exitCode", ""}, {"errorCode", state.GetQJUniqueErrorCode()}, {"result", result}, {"errorType", errorType}};
}

UpdateNotification installError(const ProgressState& state, const std::string& errorType = kGenericFatalError) {
  return {kInstallErrorNotification, installOutcome(state, "error", errorType)};
}

// Two of the library's failures leave the update installed. Their document keeps its errorType all the same.
UpdateNotification installedAfterAll(const ProgressState& state, bool rebootRequired) {
  reply::Fields fields = installOutcome(state, "success", kGenericFatalError);
  fields.emplace_back("installComplete", "true");
  fields.emplace_back("rebootRequired", reply::boolean(rebootRequired));
  return {kInstallProgress, std::move(fields)};
}

UpdateNotification installConflict(const ProgressState& state, fnx::AbstractLogger& log) {
  if (state.errorCode != kQJErr_ConflictingProcess) {
    log.error(kNativeCode, "install updates Conflict Process returned %d", state.errorCode);
    return installError(state);
  }
  log.error(kNativeCode, "InstallUpdates Conflict Process");
  E_QJErrorCode err = kQJErr_None;
  ErrorInfoStruct info;
  std::string processes;
  if (!QJGetUpdateInstallConflictInfo(err, processes, info)) {
    log.error(kNativeCode, "InstallUpdates: Failed to fetch conflict process path: this should not happen");
    processes.clear();
  }
  UpdateNotification notification = installError(state, "ConflictingProcessError");
  notification.fields.emplace_back("conflicting_process", processes);
  return notification;
}

UpdateNotification installFailureByCode(const ProgressState& state, fnx::AbstractLogger& log) {
  switch (state.errorCode) {
    case exitOptionalComponentFailed:
      log.info("%s", kComponentFailed);
      return installError(state, "MoreDetailsInstallCompleteError");
    case exitInstalledWithLowDiskSpace:
      log.info("InstallUpdates success: with Low Disk Space Error");
      return installedAfterAll(state, false);
    default:
      return installError(state, classify(state, kInstallErrors, {kQJErr_None, kGenericFatalError}, log).errorType);
  }
}

UpdateNotification installFailure(const ProgressState& state, fnx::AbstractLogger& log) {
  log.error(kNativeCode, "Install updates returned statusCode:%d, errorCode:%d", state.statusCode, state.errorCode);
  if (!state.errorInfo.empty()) return installError(state, state.errorInfo);
  switch (state.statusCode) {
    case kStatus_InstallConflict:
      return installConflict(state, log);
    case kStatus_InstallRebootRequired:
      if (state.errorCode != kQJErr_None && state.errorCode != exitRebootRequired) break;
      utilSendUpdaterNotifierNotification();
      return installedAfterAll(state, true);
    case kStatus_InstallRebootTryAgain:
      log.error(kNativeCode, "InstallUpdates RebootTryAgain");
      return installError(state);
    case kStatus_InstallSelfUpdateError:
      log.error(kNativeCode, "InstallUpdates kStatus_InstallSelfUpdateError");
      return installError(state);
    case kStatus_InstallAborted:
    case kStatus_InstallInterrupted:
      log.error(kNativeCode, "InstallUpdates stopped in the updater's state %d", state.statusCode);
      return installError(state);
    default:
      break;
  }
  return installFailureByCode(state, log);
}

}  // namespace

UpdateNotification makeUpdateNotification(QJHCallbackMessage message, const ProgressState& state,
                                          fnx::AbstractLogger& log) {
  const std::string percentage = std::to_string(state.percentage);
  switch (message) {
    case QJHCallback_CheckProgress:
      return success("CFUProgress", {{"percentage", percentage}});
    case QJHCallback_UpdatesFetched:
      return success("UpdatesFetchResult", {{"qndTracker", state.availableUpdates}});
    case QJHCallback_DownloadProgress:
      return success(kDownloadProgress, {{"downloadComplete", "false"},
                                         {"bytesDownloaded", std::to_string(state.bytesDownloaded)},
                                         {"percentage", percentage}});
    case QJHCallback_DownloadDone:
      return success(kDownloadProgress, {{"downloadComplete", "true"}});
    case QJHCallback_InstallProgress:
      return success(kInstallProgress, {{"installComplete", "false"}, {"percentage", percentage}});
    case QJHCallback_InstallDone:
      return success(kInstallProgress, {{"installComplete", "true"}, {"rebootRequired", "false"}});
    case QJHCallback_CheckFailed:
      return checkFailure(state, log);
    case QJHCallback_DownloadFailed:
      return downloadFailure(state, log);
    case QJHCallback_InstallFailed:
      return installFailure(state, log);
    case QJHCallback_Unknown:
      break;
  }
  return {};
}

}  // namespace miravel
