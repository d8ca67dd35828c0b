/*
 * Hands a printf-style record to a single receiver, chosen anew at each call. logRecord wraps its
 * arguments for logRecordV, which reads the two process-wide pointers that SetLogger stores. These
 * are separate atomics, so a call that runs beside SetLogger can meet the new callback and the old
 * logger.
 */
#include "foundation/logging/log_hook.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace miravel::FNXUtils {
namespace {

std::atomic<LogCallback> fnxUtilsLogMessageFnPtr = nullptr;
std::atomic<fnx::AbstractLogger*> fnxUtilsLogger = nullptr;

}  // namespace

bool SetLogger(LogCallback callback, fnx::AbstractLogger* logger) {
  fnxUtilsLogMessageFnPtr = callback;
  fnxUtilsLogger = logger;
  return true;
}

void logRecord(fnx::AbstractLogger* logger, fnx::Log_Level level, const char* category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logRecordV(logger, level, category, format, args);
  va_end(args);
}

void logRecordV(fnx::AbstractLogger* logger, fnx::Log_Level level, const char* category, const char* format,
                va_list args) {
  if (logger) {
    logger->logit(level, "", category, format, args);
  } else if (const LogCallback callback = fnxUtilsLogMessageFnPtr) {
    // An argument list cannot be spread over a variadic call again.
    callback(level, "FNXUtils", category, "", "", "%s", formatText(format, args).c_str());
  } else if (fnx::AbstractLogger* fallback = fnxUtilsLogger) {
    fallback->logit(level, "", category, format, args);
  }
}

std::string formatText(const char* format, va_list args) {
  va_list measured;
  va_copy(measured, args);
  // Measuring uses up an argument list, hence the copy. "%d" with 42 measures 2, and the second
  // pass writes both digits and the terminator. A format error measures -1, which becomes an empty
  // string.
  std::string text(std::max(std::vsnprintf(nullptr, 0, format, measured), 0), '\0');
  va_end(measured);
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace miravel::FNXUtils
