// The update session. Ownership and threads: see native_session.h.
#pragma once

#include <string>
#include <utility>

#include "sessions/native_session.h"

namespace miravel {

class ProductUpdateSession final : public NativeSession {
 public:
  ProductUpdateSession(std::string key, SessionHost& host) : NativeSession(std::move(key), host) {}

  const char* getSessionType() const override { return "UpdateSession"; }

 private:
  void onCloseSession() override {}
  bool PerformOperation(const std::string& word, const Arguments& args, ProcessMessageOutput& reply) override {
    using Commands = SessionCommands<ProductUpdateSession>;
    static const auto& table = *new Commands::Table{
        {"acquireDeployementLock", {&ProductUpdateSession::acquireDeployementLock}},
        {"releaseCurrentDeploymentLock", {&ProductUpdateSession::releaseCurrentDeploymentLock}},
    };
    return Commands::invokeOnCaller(table, word, *this, args, reply);
  }
};

}  // namespace miravel
