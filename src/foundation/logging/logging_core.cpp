#include "foundation/logging/logging_core.h"

#include <algorithm>
#include <random>
#include <shared_mutex>

namespace miravel::fnx {

struct LoggingCore::Listing {
  std::shared_mutex writing;  // Shared by the writes to the target.
  // Null once it is unregistered. Changed under both `writing` and registrationMutex_.
  LogTargetBase* target = nullptr;
};

LoggingCore* LoggingCore::getInstance() {
  static auto* const instance = new LoggingCore;
  return instance;
}

bool LoggingCore::registerTarget(LogTargetBase* target) {
  if (!target) return false;
  const std::lock_guard registration(registrationMutex_);
  if (!target->onRegisterTarget()) return false;

  const auto listed = listingsOf(target->getIdentifier());
  Listings listings = listed ? *listed : Listings();
  if (std::ranges::find(listings, target, &Listing::target) != listings.end()) return true;
  listings.emplace_back(std::make_shared<Listing>())->target = target;
  target->incrementRefCount();
  publish(target->getIdentifier(), std::move(listings));
  return true;
}

bool LoggingCore::unregisterTarget(LogTargetBase* target) {
  if (!target) return false;
  const std::lock_guard registration(registrationMutex_);
  const auto listed = listingsOf(target->getIdentifier());
  if (!listed) return true;
  const auto found = std::ranges::find(*listed, target, &Listing::target);
  if (found == listed->end()) return false;

  // Taken off the list first, so that a stream of new records cannot hold the wait below up.
  Listings remaining = *listed;
  std::erase(remaining, *found);
  publish(target->getIdentifier(), std::move(remaining));
  {
    const std::lock_guard noWrites((*found)->writing);
    (*found)->target = nullptr;
  }
  target->decrementRefCount();
  return target->getRefCount() != 0 || target->onUnregisterTarget();
}

void LoggingCore::log(const char* identifier, Log_Level level, const char* sessionId, const char* domain,
                      const char* subDomain, const char* component, const char* code, const char* function,
                      const char* fmt, va_list args, uint64_t timestampMs) {
  // A va_list parameter decays to a pointer; only a local one has an address of the right type.
  va_list own;
  va_copy(own, args);
  route(identifier, {level, sessionId, domain, subDomain, component, code, function, fmt, &own, timestampMs});
  va_end(own);
}

void LoggingCore::log(const char* identifier, Log_Level level, const char* sessionId, const char* domain,
                      const char* subDomain, const char* component, const char* code, const char* function,
                      const char* fmt, uint64_t timestampMs) {
  route(identifier, {level, sessionId, domain, subDomain, component, code, function, fmt, nullptr, timestampMs});
}

std::string LoggingCore::generateSessionId() {
  // Not rand(): its state is the host's.
  std::random_device source;
  return std::to_string(std::uniform_int_distribution(10'000, 99'999)(source));
}

std::shared_ptr<const LoggingCore::Listings> LoggingCore::listingsOf(std::string_view identifier) const {
  const std::lock_guard lock(tableMutex_);
  const auto entry = table_.find(identifier);
  return entry == table_.end() ? nullptr : entry->second;
}

void LoggingCore::publish(const std::string& identifier, Listings listings) {
  const std::lock_guard lock(tableMutex_);
  table_[identifier] = std::make_shared<const Listings>(std::move(listings));
}

void LoggingCore::route(const char* identifier, const LogRecord& record) const {
  if (!identifier || !record.fmt) return;
  const auto listings = listingsOf(identifier);
  if (!listings) return;
  for (const auto& listing : *listings) {
    const std::shared_lock writing(listing->writing);
    if (listing->target) listing->target->writeLog(record);
  }
}

}  // namespace miravel::fnx
