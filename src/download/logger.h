// The engine's own log, "VKM.log" among the console user's logs. Any thread may call these functions.
#pragma once

#include "foundation/logging/logger.h"

namespace miravel::dle {

// Opens the log file unless that was done.
void createDLELogger();
// Opens the file first when need be. The logger itself is never destroyed, so a thread may use it at any time.
fnx::Logger& getDLELogger();
// Closes the file until the next use.
void destroyDLELogger();

}  // namespace miravel::dle
