// Turns a message of the updater bridge into the notification that the host's UI gets, and logs the failures. Any
// thread may call it.
#pragma once

#include <string>

#include "foundation/logging/logger.h"
#include "messaging/reply.h"
#include "sessions/update/progress_state.h"

namespace miravel {

inline constexpr const char* kCheckErrorNotification = "UpdaterCFUError";
inline constexpr const char* kDownloadErrorNotification = "UpdateDownloadError";
inline constexpr const char* kInstallErrorNotification = "UpdaterInstallError";

struct UpdateNotification {
  std::string name;      // Empty for QJHCallback_Unknown.
  reply::Fields fields;  // The children of its `output` document.
};

UpdateNotification makeUpdateNotification(QJHCallbackMessage message, const ProgressState& state,
                                          fnx::AbstractLogger& log);

}  // namespace miravel
