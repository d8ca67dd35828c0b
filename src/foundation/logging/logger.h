// Sources of log records. A logger hands its records to the targets that are registered under its identifier (see
// logging_core.h); without a target they are dropped. Its fields are set before it is shared; after that any thread may
// log through it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace miravel::fnx {

// The level of a record and the threshold of a target. A record may carry any other number, too.
enum Log_Level : int32_t { TRACE = 10, DEBUG = 20, INFO = 30, WARN = 40, ERROR = 50, FATAL = 60, NONE = 70 };

class LoggingCore;

// Every record ends in logit(), so that is all a logger has to provide. A null format logs nothing.
class AbstractLogger {
 public:
  virtual ~AbstractLogger() = default;

  void trace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void debug(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void info(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void warn(const char* code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void error(const char* code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void fatal(const char* code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void log(Log_Level level, const char* code, const char* function, const char* fmt, ...)
      __attribute__((format(printf, 5, 6)));

  virtual void logit(Log_Level level, const char* code, const char* function, const char* fmt, va_list args) = 0;
};

// Drops every record. For a call whose complaints must reach no log: the XML parser's quote the text, passwords
// included.
AbstractLogger* silentLogger();

class Logger : public AbstractLogger {
 public:
  // A null text leaves its field empty.
  explicit Logger(const char* targetIdentifier, const char* sessionId = nullptr, const char* domain = nullptr,
                  const char* subDomain = nullptr, const char* component = nullptr);

  // False, and no change, for null.
  bool setTargetIdentifier(const char* text);
  bool setSessionId(const char* text);
  bool setDomain(const char* text);
  bool setSubDomain(const char* text);
  bool setComponent(const char* text);

  const std::string& getTargetIdentifier() const { return targetIdentifier_; }
  const std::string& getSessionId() const { return sessionId_; }
  const std::string& getDomain() const { return domain_; }
  const std::string& getSubDomain() const { return subDomain_; }
  const std::string& getComponent() const { return component_; }

  void logit(Log_Level level, const char* code, const char* function, const char* fmt, va_list args) override;

 private:
  LoggingCore* core_;
  std::string sessionId_;
  std::string domain_;
  std::string subDomain_;
  std::string component_;
  std::string targetIdentifier_;
};

}  // namespace miravel::fnx
