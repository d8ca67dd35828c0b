#include "sessions/update/error_classification.h"

#include <algorithm>
#include <span>

#include "foundation/logging/shared_log.h"
#include "platform/notifiers.h"

namespace miravel {
namespace {

struct Failure {
  E_QJErrorCode code;
  const char* errorType;
  const char* logText;
};

constexpr Failure kInitializeFailures[] = {
    {kQJErr_InvalidPathSpecified, "UpdaterInvalidFileError",
     " QJInitialize returned kQJErr_InvalidPathSpecified(may be binaries not present or binaries not signed)"},
    {kQJErr_UACNotEnabledForStdUser, "UpdaterUACError",
     " QJInitialize return kQJErr_UACNotEnabledForStdUser i.e UAC is not enabled for this standard user."},
    {kQJErr_QuilletAlreadyInUse, "QJStuckSignalError", " QJInitialize returned kQJErr_QuilletAlreadyInUse"},
};

constexpr Failure kDownloadFailures[] = {
    {3, "UpdaterSubSystemAlreadyRunningError", "DownloadUpdates: InstallerSubsystem AlreadyInuse"},
    {5, kUpdaterNotRunning, "DownloadUpdates: InstallerSubsystem not running"},
    {6, kUpdaterNotRunning, "DownloadUpdates: InstallerSubsystem not running"},
    {kQJErr_LaunchFailed, kGenericFatalError,
     "DownloadUpdates: InstallerSubsystem Launch failed due to NonAdmin credentials"},
    {8, kUpdaterNotRunning, "DownloadUpdates: InstallerSubsystem not running"},
    {28, kGenericFatalError, "DownloadUpdates: KELPSetupAlreadyInuse"},
    {kQJErr_AlreadyApplied, kAlreadyApplied, "DownloadUpdates: Patch Already Applied"},
};

constexpr Failure kInstallFailures[] = {
    {3, kGenericFatalError, "InstallUpdates: InstallerSubsystem AlreadyInuse"},
    {5, kUpdaterNotRunning, "InstallUpdates: InstallerSubsystem not running"},
    {6, kUpdaterNotRunning, "InstallUpdates: InstallerSubsystem not running"},
    {kQJErr_LaunchFailed, kGenericFatalError,
     "InstallUpdates: InstallerSubsystem Launch failed due to NonAdmin credentials"},
    {8, kUpdaterNotRunning, "InstallUpdates: InstallerSubsystem not running"},
    {28, kGenericFatalError, "InstallUpdates: KELPSetup AlreadyInuse"},
    {42, "ValidationFailure", "InstallUpdates: Failed to get PatchType from Webfeed"},
    {kQJErr_AlreadyApplied, kAlreadyApplied, "InstallUpdates: Patch Already Applied"},
};

bool isFailure(E_QJErrorCode code, ErrorInfoStruct& info) {
  info.errorType = kGenericFatalError;
  return code != kQJErr_None;
}

bool isStartFailure(const char* operation, std::span<const Failure> known, E_QJErrorCode code, ErrorInfoStruct& info) {
  if (!isFailure(code, info)) return false;
  if (const auto failure = std::ranges::find(known, code, &Failure::code); failure != known.end()) {
    info.errorType = failure->errorType;
    sharedLog().warn(kUpdaterLogCode, "%s", failure->logText);
  } else {
    sharedLog().warn(kUpdaterLogCode, "%s returned ErrorCode : %d", operation, code);
  }
  return true;
}

}  // namespace

bool isQJIntializeInError(E_QJErrorCode code, ErrorInfoStruct& info) {
  if (!isFailure(code, info) || code == kQJErr_AlreadyInitialized) return false;
  const auto* const failure = std::ranges::find(kInitializeFailures, code, &Failure::code);
  if (failure != std::end(kInitializeFailures)) {
    info.errorType = failure->errorType;
    sharedLog().error(kUpdaterLogCode, "%s", failure->logText);
  } else if (code == kQJErr_UpdatesNotEnabled) {
    utilSendUpdaterNotifierNotification();
    info.errorType = "UnpdatesNoEnabled";
  } else {
    info.errorType = kORVCorrupt;
    sharedLog().warn(kUpdaterLogCode, "QJInitialize returned ErrorCode : %u", static_cast<unsigned>(code));
  }
  return true;
}

bool isQJGetPreferenceInError(E_QJErrorCode code, ErrorInfoStruct& info) {
  if (!isFailure(code, info)) return false;
  sharedLog().warn(kUpdaterLogCode, "QJGetPreference returned ErrorCode : %ud", static_cast<unsigned>(code));
  return true;
}

bool isQJCheckForUpdatesInError(E_QJErrorCode code, ErrorInfoStruct& info) {
  if (!isFailure(code, info) || code == kQJErr_CheckInProgress) return false;
  sharedLog().warn(kUpdaterLogCode, "QJCheckForUpdate returned ErrorCode : %ud", static_cast<unsigned>(code));
  return true;
}

bool isQJDownloadUpdatesInError(E_QJErrorCode code, ErrorInfoStruct& info) {
  return isStartFailure("DownloadUpdates", kDownloadFailures, code, info);
}

bool isQJGetAvailableUpdateInError(E_QJErrorCode code, ErrorInfoStruct& info) { return isFailure(code, info); }

bool isQJInstallUpdatesInError(E_QJErrorCode code, ErrorInfoStruct& info) {
  return isStartFailure("InstallUpdates", kInstallFailures, code, info);
}

bool isQJConflictInfoInError(E_QJErrorCode code, ErrorInfoStruct& info) { return isFailure(code, info); }

bool isQJUpdateInProgress(E_QJErrorCode code) {
  return code == kQJErr_CheckInProgress || isQJDownloadOrInstallInProgress(code);
}

bool isQJDownloadOrInstallInProgress(E_QJErrorCode code) {
  return code == kQJErr_DownloadInProgress || code == kQJErr_InstallInProgress;
}

}  // namespace miravel
