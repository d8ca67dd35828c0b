/* The contract of Quillet, the updater library. Miravel does not export these names: it loads the library from
 * ZUP/Quillet.framework/Quillet in the application manager's folder, and uses it only if it exports all 25.
 *
 * Texts are UTF-8. Entry points answer non-zero for success; where one takes `err`, that code is what counts. They are
 * called from several threads, and, QJInitialize aside, only between QJInitialize and QJTerminate. */
#ifndef MIRAVEL_UPDATER_H
#define MIRAVEL_UPDATER_H

#include <stdint.h>

#include "api.h"

MIRAVEL_BEGIN_DECLS

/* The codes that steer Miravel. Those it only names to the host are in its tables of error types. */
typedef int32_t E_QJErrorCode;
enum {
  kQJErr_None = 0,
  kQJErr_Failed = 1,
  exitOptionalComponentFailed = 6,
  kQJErr_LaunchFailed = 7,
  kQJErr_CheckInProgress = 12,
  kQJErr_DownloadInProgress = 14,
  kQJErr_InstallInProgress = 15,
  kQJErr_ConflictingProcess = 19,
  kQJErr_UpdatesNotEnabled = 23,
  kQJErr_InvalidPathSpecified = 26,
  exitBaseProductHasBeenMoved = 29,
  exitInstalledWithLowDiskSpace = 30,
  exitInstallFailedDueToLowDiskSpace = 31,
  exitRebootRequired = 32,
  exitAnotherMSIInstanceRunning = 36,
  kQJErr_AlreadyInitialized = 40,
  kQJErr_NotifierIsChecking = 41,
  kQJErr_UACNotEnabledForStdUser = 46,
  kQJErr_QuilletAlreadyInUse = 47,
  kQJErr_AlreadyApplied = 48,
  kQJErr_Unknown = 200,
  kQJErr_NotEnoughSpace = 203,
  kQJErr_ProxyAuthRequired = 214
};

/* Any status that is not listed means that the operation failed. */
typedef int32_t E_QJStatus;
enum {
  kStatus_CheckForUpdatesContinue = 1,
  kStatus_DownloadUpdatesContinue = 2,
  kStatus_InstallUpdatesContinue = 3,
  kStatus_CheckForUpdatesSuccess = 21,
  kStatus_DownloadUpdatesSuccess = 22,
  kStatus_InstallUpdatesSuccess = 23,
  kStatus_CheckForUpdatesError = 41,
  kStatus_DownloadUpdatesError = 43,
  kStatus_InstallUpdatesError = 44,
  kStatus_InstallConflict = 45,
  kStatus_InstallRebootRequired = 46,
  kStatus_InstallRebootTryAgain = 47,
  kStatus_InstallSelfUpdateError = 49,
  kStatus_InstallAborted = 91,
  kStatus_InstallInterrupted = 101
};

typedef int32_t E_QJOperation;
enum { kProcess_CheckForUpdates = 1, kProcess_DownloadUpdates = 2, kProcess_InstallUpdates = 3 };

typedef int32_t UIInput;
enum { kUIInput_Cancel = 1, kUIInput_Pause = 2, kUIInput_Continue = 3 };

typedef int32_t E_YarvoAppManagerMode;
enum { kYarvoAppManagerMode_Applet = 7 };

typedef struct QJProgressBlock {
  uint32_t reserved1;
  uint32_t totalBytes;
  uint32_t remainingBytes;
  uint32_t reserved4;
  uint32_t reserved5;
  const char* uniqueErrorCode; /* May be null. Stays the library's. */
} QJProgressBlock;

/* Starts a process with elevated rights: 0 when it was started, 1 when not. May be called on any thread. */
typedef int (*QJLaunchCallback)(const char* path, int argc, char** argv);

/* kQJErr_AlreadyInitialized is a success too. After kQJErr_NotifierIsChecking the call is repeated. */
MIRAVEL_API int QJInitialize(E_QJErrorCode* err, const char* updaterPath, const char* setupPath, const char* reserved3,
                             const char* reserved4, const char* reserved5, E_YarvoAppManagerMode mode,
                             const char* reserved7);
MIRAVEL_API int QJTerminate(void);

/* These start an operation and return. While another one runs they give its kQJErr_...InProgress. `ids` is sorted, has
 * no duplicates, ends with a null pointer and is valid only during the call. */
MIRAVEL_API int QJCheckForUpdates(E_QJErrorCode* err);
MIRAVEL_API int QJDownloadUpdates(E_QJErrorCode* err, const char* const* ids, int flag);
MIRAVEL_API int QJDownloadUpdatesGivenORVlauncher(E_QJErrorCode* err, const char* const* ids, int flag,
                                                  QJLaunchCallback launcher);
MIRAVEL_API int QJInstallUpdates(E_QJErrorCode* err, const char* const* ids, int flag);

/* A non-zero answer says that the outputs are valid. `text` is for the log and stays the library's. */
MIRAVEL_API int QJGetprogress(E_QJOperation operation, E_QJStatus* status, E_QJErrorCode* err, int32_t* percentage,
                              char** text, QJProgressBlock* block);
MIRAVEL_API int QJUserAction(E_QJErrorCode* err, UIInput input);

/* The caller gives these two texts back with QJFree. */
MIRAVEL_API int QJGetAvailableUpdateStatus(E_QJErrorCode* err, char** text);
MIRAVEL_API int QJGetUpdateInstallConflictInfo(E_QJErrorCode* err, char** text);
MIRAVEL_API int QJFree(void* text);

/* The text stays the library's. */
MIRAVEL_API int QJGetUserPreferences(E_QJErrorCode* err, char** text);
/* `xml` is zero-terminated and `length` is 0. */
MIRAVEL_API int QJAddToPreferences(const char* xml, int length);
MIRAVEL_API int QJSetProxyInfo(const char* userName, const char* password, const char* reserved);
MIRAVEL_API int QJSetViewedUpdates(E_QJErrorCode* err, const char* id, int viewed);
MIRAVEL_API int QJSetUpdateInstallConflictInfo(E_QJErrorCode* err, const char* text);

/* These must exist but are never called, so their parameters are the library's own business. */
MIRAVEL_API int QJGetLibVersion(void);
MIRAVEL_API int RegisterAlertUI(void);
MIRAVEL_API int QJSetUserPreferences(void);
MIRAVEL_API int QJGetProxyInfo(void);
MIRAVEL_API int QJGetInstalledUpdates(void);
MIRAVEL_API int QJGetInstalledChannels(void);
MIRAVEL_API int QJIsSelfUpdateAvailable(void);
MIRAVEL_API int QJIsOptOutRequired(void);
MIRAVEL_API int QJSetOptOption(void);

MIRAVEL_END_DECLS

#endif
