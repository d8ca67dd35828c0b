#include "foundation/logging/logger.h"

#include "foundation/logging/log_utils.h"
#include "foundation/logging/logging_core.h"

namespace miravel::fnx {
namespace {

class SilentLogger final : public AbstractLogger {
 public:
  void logit(Log_Level, const char*, const char*, const char*, va_list) override {}
};

bool assign(std::string& field, const char* text) {
  if (text) field = text;
  return text != nullptr;
}

}  // namespace

AbstractLogger* silentLogger() {
  static auto* const logger = new SilentLogger;
  return logger;
}

// Only a macro can start the argument list of the function that it stands in.
#define MIRAVEL_FORWARD_RECORD(level, code, function)        \
  if (!fmt) return;                                          \
  va_list args;                                              \
  va_start(args, fmt);                                       \
  logit(level, orEmpty(code), orEmpty(function), fmt, args); \
  va_end(args)

void AbstractLogger::trace(const char* fmt, ...) { MIRAVEL_FORWARD_RECORD(TRACE, "", ""); }
void AbstractLogger::debug(const char* fmt, ...) { MIRAVEL_FORWARD_RECORD(DEBUG, "", ""); }
void AbstractLogger::info(const char* fmt, ...) { MIRAVEL_FORWARD_RECORD(INFO, "", ""); }
void AbstractLogger::warn(const char* code, const char* fmt, ...) { MIRAVEL_FORWARD_RECORD(WARN, code, ""); }
void AbstractLogger::error(const char* code, const char* fmt, ...) { MIRAVEL_FORWARD_RECORD(ERROR, code, ""); }
void AbstractLogger::fatal(const char* code, const char* fmt, ...) { MIRAVEL_FORWARD_RECORD(FATAL, code, ""); }
void AbstractLogger::log(Log_Level level, const char* code, const char* function, const char* fmt, ...) {
  MIRAVEL_FORWARD_RECORD(level, code, function);
}

#undef MIRAVEL_FORWARD_RECORD

Logger::Logger(const char* targetIdentifier, const char* sessionId, const char* domain, const char* subDomain,
               const char* component)
    : core_(LoggingCore::getInstance()),
      sessionId_(orEmpty(sessionId)),
      domain_(orEmpty(domain)),
      subDomain_(orEmpty(subDomain)),
      component_(orEmpty(component)),
      targetIdentifier_(orEmpty(targetIdentifier)) {}

bool Logger::setTargetIdentifier(const char* text) { return assign(targetIdentifier_, text); }
bool Logger::setSessionId(const char* text) { return assign(sessionId_, text); }
bool Logger::setDomain(const char* text) { return assign(domain_, text); }
bool Logger::setSubDomain(const char* text) { return assign(subDomain_, text); }
bool Logger::setComponent(const char* text) { return assign(component_, text); }

void Logger::logit(Log_Level level, const char* code, const char* function, const char* fmt, va_list args) {
  core_->log(targetIdentifier_.c_str(), level, sessionId_.c_str(), domain_.c_str(), subDomain_.c_str(),
             component_.c_str(), code, function, fmt, args, 0);
}

}  // namespace miravel::fnx
