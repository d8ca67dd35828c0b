// The commands that create sessions, hand them work and close them.
#include <memory>
#include <optional>

#include "foundation/logging/shared_log.h"
#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "os/text.h"
#include "sessions/install/product_session.h"
#include "sessions/update/product_update_session.h"
#include "sessions/vkm_global_data.h"

namespace miravel {
namespace {

SessionMgr& sessions() { return VKMGlobalData::getInstance()->sessions(); }

std::shared_ptr<NativeSession> makeSession(bool isUpdate, SessionHost& host) {
  const std::string key = os::newUuid();
  if (isUpdate) return std::make_shared<ProductUpdateSession>(key, host);
  return std::make_shared<ProductSession>(key, host);
}

// The reply for the host when the cloud helper did not start.
std::optional<ProcessMessageOutput> launchCloudHelper(const CorrantClient& client) {
  const std::string answer = client.launchNimbrelCloudHelper();
  switch (CorrantClient::launchOutcome(answer)) {
    case CorrantClient::Launch::NotXml:
      sharedLog().warn("", "Failed to init XMLParser while launching ORVHelper with xml : %s", answer.c_str());
      return reply::error();
    case CorrantClient::Launch::Refused:
      sharedLog().warn("", "Unable to launch Nimbrel Cloud helper process!");
      return answer;
    case CorrantClient::Launch::Started:
      break;
  }
  return std::nullopt;
}

void logMissingKey(const std::string& xml) {
  sharedLog().debug("Invalid session key in the message xml - %s", xml.c_str());
}

void logUnknownKey(const char* command, const std::string& key) {
  sharedLog().log(fnx::INFO, "Invalid Session", command, "No session for the key - %s", key.c_str());
}

}  // namespace

bool MiravelManager::getSessionKeyFromArgs(const Arguments& args, std::string& key) {
  return args.parser().stringValueForXQuery("/vkmargs/SessionKey", key);
}

ProcessMessageOutput MiravelManager::createSession(const MessageObject& message) {
  const Arguments args(message.xmlData);
  const bool isUpdate = args.is("/vkmargs/sessionType", "UpdateSession");
  const auto session = makeSession(isUpdate, *this);
  if (!session->initSession(message)) {
    sharedLog().warn("", "initSession failed!");
    return reply::error();
  }
  sessions().addSession(session);

  if (args.is("/vkmargs/launchYarvoHelper", "true")) {
    if (auto failure = launchCloudHelper(corrantClient_)) {
      // The host never learns the key, so it could not close the session.
      if (sessions().removeSessionWithId(session->key())) session->closeSession();
      return *failure;
    }
  }
  sharedLog().info("%s Session is created and key generated is %s", isUpdate ? "Update" : "Product",
                   session->key().c_str());
  return reply::successWith({{"SessionKey", session->key()}, {"tempPath", session->tempFolder()}});
}

ProcessMessageOutput MiravelManager::PerformSessionJob(const std::string& xml) {
  const Arguments args(xml);
  std::string key;
  if (!getSessionKeyFromArgs(args, key)) {
    logMissingKey(xml);
    return reply::error();
  }
  const auto operation = sessions().beginOperation(key);
  if (!operation) {
    logUnknownKey("PerformSessionJob", key);
    return reply::error();
  }
  return operation->session().processAction(args);
}

std::string MiravelManager::closeSession(const std::string& xml) {
  std::string key;
  if (!getSessionKeyFromArgs(Arguments(xml), key)) {
    logMissingKey(xml);
    return reply::kError;
  }
  const auto session = sessions().removeSessionWithId(key);
  if (!session) {
    logUnknownKey("closeSession", key);
    return reply::kError;
  }
  session->closeSession();
  sharedLog().trace("session is closed - %s", key.c_str());
  return reply::successWith({{"SessionKey", key}});
}

ProcessMessageOutput MiravelManager::closeSessionSync(const std::string& xml) { return closeSession(xml); }

ProcessMessageOutput MiravelManager::closeSessionAsync(const std::string& xml) {
  sendAsyncMessageToUI("CloseSessionResult", closeSession(xml));
  return reply::success();
}

}  // namespace miravel
