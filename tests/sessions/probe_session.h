// A session kind whose commands and hooks a test writes, with a host that keeps the notifications.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/reply.h"
#include "os/text.h"
#include "sessions/native_session.h"

namespace miravel::test {

class ProbeHost final : public SessionHost {
 public:
  virtual ~ProbeHost() = default;

  std::string sendMessageByExtGate(const MessageObject& message) override {
    {
      const std::lock_guard lock(mutex_);
      sent_.push_back(message);
    }
    if (onMessage) onMessage();
    return {};
  }
  const CorrantClient& corrantClient() override { return client_; }

  std::vector<MessageObject> sent() const {
    const std::lock_guard lock(mutex_);
    return sent_;
  }

  std::function<void()> onMessage;

 private:
  mutable std::mutex mutex_;
  std::vector<MessageObject> sent_;
  CorrantClient client_{nullptr};
};

class ProbeSession final : public NativeSession {
 public:
  explicit ProbeSession(SessionHost& host) : NativeSession(os::newUuid(), host) {}

  static std::shared_ptr<ProbeSession> open(SessionHost& host) {
    auto session = std::make_shared<ProbeSession>(host);
    session->initSession({});
    return session;
  }

  // Runs `work` as a command.
  ProcessMessageOutput run() { return processAction(Arguments("<vkmargs><operation>work</operation></vkmargs>")); }

  const char* getSessionType() const override { return "Probe"; }

  bool canInit = true;
  std::function<void()> work = [] {};
  std::function<void()> onClose = [] {};

 private:
  bool onInitSession() override { return canInit; }
  void onCloseSession() override { onClose(); }
  bool PerformOperation(const std::string&, const Arguments&, ProcessMessageOutput& output) override {
    work();
    output = reply::success();
    return true;
  }
};

}  // namespace miravel::test
