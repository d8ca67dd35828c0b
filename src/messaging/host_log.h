// Records for the host's log callback, which is the only log there is before the applet starts. Any thread may call.
#pragma once

#include "foundation/logging/logger.h"
#include "miravel/host.h"

namespace miravel {

// The host does the formatting, so `format` is always a literal.
template <typename... Args>
void logToHost(fnx::Log_Level level, const char* category, const char* format, Args... args) {
  if (kLogMessageFnPtr) kLogMessageFnPtr(level, kModuleName, category, "", "", format, args...);
}

}  // namespace miravel
