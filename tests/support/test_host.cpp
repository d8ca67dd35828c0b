#include "support/test_host.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "support/sandbox.h"

namespace miravel::test {
namespace {

// Only there to end a test that has failed.
constexpr std::chrono::seconds kLongestWait(90);

}  // namespace

TestHost::TestHost(Applet applet)
    : plugin_(
          builtPath("libmiravel.so"), [this](const Message& message) { return receive(message); },
          [this](int level, const std::string& text) { log(level, text); }) {
  if (applet == Applet::Started && send("startApplet").isError()) throw std::runtime_error("the applet did not start");
}

Document TestHost::send(const std::string& command, const std::string& arguments) {
  return sendRaw(command, "<vkmargs>" + arguments + "</vkmargs>");
}

Session TestHost::createSession(const std::string& sessionType) {
  const Document reply = send("createSession", element("sessionType", sessionType));
  if (reply.isError()) throw std::runtime_error("no session: " + reply.xml);
  return {reply.text("/output/SessionKey"), reply.text("/output/tempPath")};
}

Document TestHost::job(const Session& session, const std::string& operation, const std::string& arguments) {
  return send("PerformSessionJob", element("SessionKey", session.key) + element("operation", operation) + arguments);
}

Document TestHost::closeSession(const Session& session) {
  return send("closeSessionSync", element("SessionKey", session.key));
}

Message TestHost::waitFor(const std::string& name, const hosting::Inbox::Filter& matches) {
  const auto isAwaited = [&](const Message& message) { return message.name == name && (!matches || matches(message)); };
  if (auto message = inbox_.take(isAwaited, kLongestWait)) return *message;

  std::string complaint = "the awaited " + name + " never came; these did:";
  for (const Message& message : received()) complaint += "\n" + message.name + " " + message.xml;
  throw std::runtime_error(complaint);
}

Message TestHost::waitFor(const std::string& name, const std::string& path, const std::string& value) {
  return waitFor(name, [&](const Message& message) { return message.find(path) == value; });
}

std::vector<Message> TestHost::received(const std::string& name) const {
  std::vector<Message> messages = received();
  std::erase_if(messages, [&](const Message& message) { return message.name != name; });
  return messages;
}

std::vector<std::string> TestHost::receivedNames() const {
  std::vector<std::string> names;
  for (const Message& message : received()) names.push_back(message.name);
  return names;
}

std::vector<std::string> TestHost::logLines() const {
  const std::lock_guard lock(mutex_);
  return logLines_;
}

void TestHost::onNotification(std::function<void(const Message&)> callback) {
  const std::lock_guard lock(mutex_);
  onNotification_ = std::move(callback);
}

void TestHost::answerHelperWith(hosting::Plugin::Receiver answer) {
  const std::lock_guard lock(mutex_);
  answerHelper_ = std::move(answer);
}

std::string TestHost::receive(const Message& message) {
  inbox_.add(message);
  std::unique_lock lock(mutex_);
  const auto answer = answerHelper_;
  const auto notify = onNotification_;
  lock.unlock();

  if (hosting::HelperApplet::isAddressedBy(message)) return answer ? answer(message) : realHelper(message);
  if (notify) notify(message);
  return {};
}

void TestHost::log(int level, const std::string& text) {
  const std::lock_guard lock(mutex_);
  logLines_.push_back(std::to_string(level) + " " + text);
}

}  // namespace miravel::test
