// A host for install sessions that are linked statically, so that a test can speed up their clock. It keeps their
// notifications and plays the privileged helper. Any thread may use it; the hooks are set while nothing runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inbox.h"
#include "messaging/process_message_manager.h"
#include "messaging/reply.h"
#include "sessions/install/product_session.h"

namespace miravel::test {

using hosting::Document;
using hosting::element;
using hosting::Message;
using SessionPtr = std::shared_ptr<ProductSession>;

class InstallHost final : public SessionHost, private ProcessMessageManager {
 public:
  InstallHost();
  ~InstallHost() override;

  // The host closes the session at the end, unless the test has.
  SessionPtr open();
  void closeAll();
  // `arguments` are the elements inside "vkmargs".
  static Document job(const SessionPtr& session, const std::string& operation, const std::string& arguments = "");

  // The first such notification that no earlier wait has given. Throws when it never comes.
  Message waitFor(const std::string& name, const std::string& havingPath = "/output");
  std::vector<std::string> names() const;

  std::function<void(const Message&)> onNotification;
  std::function<std::string(const Document& request)> helper;
  // Runs when a session asks for the helper's client, just before it sends its request.
  std::function<void()> beforeHelper;

  std::string sendMessageByExtGate(const MessageObject& message) override;
  const CorrantClient& corrantClient() override;

 private:
  std::string sendMessage(MessageObject& message) override { return helper(Document{message.xmlData}); }

  hosting::Inbox inbox_;
  CorrantClient client_{this};
  std::vector<SessionPtr> sessions_;
};

}  // namespace miravel::test
