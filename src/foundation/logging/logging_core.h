// The process-wide router from a logger's identifier to the targets registered under it. It owns no target and is never
// destroyed. Any thread may call it, but a target must not register or unregister anything while it writes.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/logging/log_target_base.h"

namespace miravel::fnx {

class LoggingCore {
 public:
  static LoggingCore* getInstance();

  // False for null and for a target that refuses. A target is listed once, however often it is registered.
  bool registerTarget(LogTargetBase* target);
  // Returns only when no write to the target is running, so that its owner may delete it.
  bool unregisterTarget(LogTargetBase* target);

  // Hands the record to the identifier's targets, in the order of their registration. A time stamp of 0 means now.
  void log(const char* identifier, Log_Level level, const char* sessionId, const char* domain, const char* subDomain,
           const char* component, const char* code, const char* function, const char* fmt, va_list args,
           uint64_t timestampMs);
  // The same for a text that is written as it is.
  void log(const char* identifier, Log_Level level, const char* sessionId, const char* domain, const char* subDomain,
           const char* component, const char* code, const char* function, const char* fmt, uint64_t timestampMs);

  // Five random digits, the first of them not 0.
  static std::string generateSessionId();

 private:
  struct Listing;
  using Listings = std::vector<std::shared_ptr<Listing>>;

  LoggingCore() = default;

  std::shared_ptr<const Listings> listingsOf(std::string_view identifier) const;
  void publish(const std::string& identifier, Listings listings);
  void route(const char* identifier, const LogRecord& record) const;

  // Held for a whole registration, which may wait for another process. Records only ever wait for tableMutex_.
  std::mutex registrationMutex_;
  mutable std::mutex tableMutex_;
  // Guarded by tableMutex_. A list is replaced, never changed, so that it can be walked without the lock.
  std::map<std::string, std::shared_ptr<const Listings>, std::less<>> table_;
};

}  // namespace miravel::fnx
