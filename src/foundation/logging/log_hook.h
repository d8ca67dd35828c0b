// Where the records of the utility kit go: to the logger that a call was given, else to the host's log callback, else
// to the fallback logger, else nowhere. May be called from any thread.
#pragma once

#include <cstdarg>

#include "foundation/logging/logger.h"

namespace miravel::FNXUtils {

using LogCallback = void (*)(int level, const char* module, const char* category, const char* text3, const char* text4,
                             const char* format, ...);

// Replaces both; either may be null. The caller keeps `logger` alive. Always true.
bool SetLogger(LogCallback callback, fnx::AbstractLogger* logger);

// `category` is the class that speaks, such as "FileUtils".
void logRecord(fnx::AbstractLogger* logger, fnx::Log_Level level, const char* category, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void logRecordV(fnx::AbstractLogger* logger, fnx::Log_Level level, const char* category, const char* format,
                va_list args);

// printf into a string of whatever length it takes.
std::string formatText(const char* format, va_list args);

}  // namespace miravel::FNXUtils
