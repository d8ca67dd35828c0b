// The logger that all layers of the plug-in write to. Any thread may use it at any time, also while the process exits;
// its records are dropped for as long as no target is registered under its identifier.
#pragma once

#include "foundation/logging/logger.h"

namespace miravel {

inline constexpr const char* kSharedLogIdentifier = "VKM_Logs";
// The code of the plug-in's own warnings and errors.
inline constexpr const char* kNativeCode = "VKMNative";

fnx::Logger& sharedLog();

}  // namespace miravel
