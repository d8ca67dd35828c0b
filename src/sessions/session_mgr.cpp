#include "sessions/session_mgr.h"

#include <utility>

namespace miravel {

void SessionMgr::addSession(std::shared_ptr<NativeSession> session) {
  const std::lock_guard lock(mutex_);
  const std::string& key = session->key();
  sessions_.emplace(key, std::move(session));
}

bool SessionMgr::hasSession(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  return sessions_.contains(key);
}

std::optional<NativeSession::Operation> SessionMgr::beginOperation(const std::string& key) {
  const std::lock_guard lock(mutex_);
  const auto entry = sessions_.find(key);
  if (entry == sessions_.end()) return std::nullopt;
  return std::make_optional<NativeSession::Operation>(entry->second);
}

std::shared_ptr<NativeSession> SessionMgr::removeSessionWithId(const std::string& key) {
  const std::lock_guard lock(mutex_);
  const auto entry = sessions_.extract(key);
  return entry ? entry.mapped() : nullptr;
}

std::vector<std::shared_ptr<NativeSession>> SessionMgr::removeAllSessions() {
  const std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<NativeSession>> removed;
  removed.reserve(sessions_.size());
  for (auto& [key, session] : sessions_) removed.push_back(std::move(session));
  sessions_.clear();
  return removed;
}

}  // namespace miravel
