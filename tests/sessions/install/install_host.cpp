#include "install_host.h"

#include <stdexcept>

#include "os/text.h"
#include "sessions/vkm_global_data.h"

namespace miravel::test {

InstallHost::InstallHost() { VKMGlobalData::getInstance()->startDownloadEngine(); }

InstallHost::~InstallHost() {
  closeAll();
  VKMGlobalData::getInstance()->releaseDownloadEngine();
}

void InstallHost::closeAll() {
  for (const SessionPtr& session : sessions_) session->closeSession();
}

SessionPtr InstallHost::open() {
  const auto session = std::make_shared<ProductSession>(os::newUuid(), *this);
  if (!session->initSession({})) throw std::runtime_error("no session");
  return sessions_.emplace_back(session);
}

Document InstallHost::job(const SessionPtr& session, const std::string& operation, const std::string& arguments) {
  const Arguments args("<vkmargs>" + element("operation", operation) + arguments + "</vkmargs>");
  return {session->processAction(args).GetOutputStr()};
}

Message InstallHost::waitFor(const std::string& name, const std::string& havingPath) {
  const auto matches = [&](const Message& message) { return message.name == name && message.find(havingPath); };
  if (const auto message = inbox_.take(matches, std::chrono::seconds(60))) return *message;
  std::string received;
  for (const Message& message : inbox_.all()) received += "\n" + message.name + " " + message.xml;
  throw std::runtime_error("no " + name + " with " + havingPath + " among:" + received);
}

std::vector<std::string> InstallHost::names() const {
  std::vector<std::string> names;
  for (const Message& message : inbox_.all()) names.push_back(message.name);
  return names;
}

std::string InstallHost::sendMessageByExtGate(const MessageObject& object) {
  Message message;
  message.name = object.message;
  message.xml = object.xmlData;
  inbox_.add(message);
  if (onNotification) onNotification(message);
  return {};
}

const CorrantClient& InstallHost::corrantClient() {
  if (beforeHelper) beforeHelper();
  return client_;
}

}  // namespace miravel::test
