// The install session. Ownership and threads: see native_session.h.
#pragma once

#include <string>
#include <utility>

#include "sessions/native_session.h"

namespace miravel {

class ProductSession final : public NativeSession {
 public:
  ProductSession(std::string key, SessionHost& host) : NativeSession(std::move(key), host) {}

  const char* getSessionType() const override { return "InstallSession"; }

 private:
  void onCloseSession() override {}
  bool PerformOperation(const std::string& word, const Arguments& args, ProcessMessageOutput& reply) override {
    using Commands = SessionCommands<ProductSession>;
    static const auto& table = *new Commands::Table{
        {"acquireDeployementLock", {&ProductSession::acquireDeployementLock}},
        {"releaseCurrentDeploymentLock", {&ProductSession::releaseCurrentDeploymentLock}},
    };
    return Commands::invokeOnCaller(table, word, *this, args, reply);
  }
};

}  // namespace miravel
