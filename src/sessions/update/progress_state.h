// What the updater bridge tells its session: a message, and the state of the operation at that moment. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "miravel/updater.h"

namespace miravel {

enum QJHCallbackMessage {
  QJHCallback_Unknown,
  QJHCallback_CheckProgress,
  QJHCallback_UpdatesFetched,
  QJHCallback_DownloadProgress,
  QJHCallback_DownloadDone,
  QJHCallback_InstallProgress,
  QJHCallback_InstallDone,
  QJHCallback_CheckFailed,
  QJHCallback_DownloadFailed,
  QJHCallback_InstallFailed,
};

struct ProgressState {
  E_QJErrorCode errorCode = kQJErr_Unknown;
  E_QJStatus statusCode = 0;
  int32_t percentage = 0;
  uint32_t bytesDownloaded = 0;
  std::optional<std::string> errorCodeText;
  // The error type of a failure that the library did not report as progress. It wins over the codes.
  std::string errorInfo;
  // The operation could not be started.
  bool apiFailed = false;
  // The result of a check.
  std::string availableUpdates;

  std::string GetQJUniqueErrorCode() const { return errorCodeText.value_or(std::to_string(errorCode)); }
};

}  // namespace miravel
