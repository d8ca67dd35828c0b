// The open sessions by key. Any thread may call; no session's code runs under the table's lock. Whoever takes a session
// out closes it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sessions/native_session.h"

namespace miravel {

class SessionMgr {
 public:
  void addSession(std::shared_ptr<NativeSession> session);
  bool hasSession(const std::string& key) const;
  // Counted before the table's lock is released, so that a close which removes the session next waits for it.
  std::optional<NativeSession::Operation> beginOperation(const std::string& key);
  // Null when there is none.
  std::shared_ptr<NativeSession> removeSessionWithId(const std::string& key);
  std::vector<std::shared_ptr<NativeSession>> removeAllSessions();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<NativeSession>> sessions_;  // Guarded by mutex_.
};

}  // namespace miravel
