// Decides, for each kind of call into the updater library, which of its codes are failures and what the host is to be
// told about them. Any thread may call these.
#pragma once

#include <string>

#include "miravel/updater.h"

namespace miravel {

// The code of the updater bridge's warnings and errors in the log.
inline constexpr const char* kUpdaterLogCode = "QJErrorHandling";

// The error types that the session and the bridge act on themselves.
inline constexpr const char* kGenericFatalError = "GenericFatalError";
inline constexpr const char* kORVCorrupt = "ORVCorrupt";
inline constexpr const char* kAlreadyApplied = "AlreadyApplied";
inline constexpr const char* kUpdaterNotRunning = "UpdaterNotRunning";

struct ErrorInfoStruct {
  std::string errorType;
};

// True for a failure. `info` is always set: to "GenericFatalError" when there is nothing better to say, or no failure.
bool isQJIntializeInError(E_QJErrorCode code, ErrorInfoStruct& info);
bool isQJGetPreferenceInError(E_QJErrorCode code, ErrorInfoStruct& info);
bool isQJCheckForUpdatesInError(E_QJErrorCode code, ErrorInfoStruct& info);
bool isQJDownloadUpdatesInError(E_QJErrorCode code, ErrorInfoStruct& info);
bool isQJGetAvailableUpdateInError(E_QJErrorCode code, ErrorInfoStruct& info);
bool isQJInstallUpdatesInError(E_QJErrorCode code, ErrorInfoStruct& info);
bool isQJConflictInfoInError(E_QJErrorCode code, ErrorInfoStruct& info);

bool isQJUpdateInProgress(E_QJErrorCode code);
bool isQJDownloadOrInstallInProgress(E_QJErrorCode code);

}  // namespace miravel
