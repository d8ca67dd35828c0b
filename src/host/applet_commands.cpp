// The commands that bring the plug-in's process-wide services up and down.
#include "foundation/logging/shared_log.h"
#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "os/files.h"
#include "platform/files.h"
#include "sessions/update/quillet_helper.h"
#include "sessions/vkm_applet.h"
#include "sessions/vkm_global_data.h"

namespace miravel {

ProcessMessageOutput MiravelManager::startApplet(const MessageObject& message) {
  VKMApplet::getInstance()->setEnvelope(message.addressedToSender());
  VKMGlobalData& global = *VKMGlobalData::getInstance();
  global.initVKMGlobalData();
  if (const int status = global.startDownloadEngine(); status != 0) {
    sharedLog().error("", "Failed to initialize the dle lib ref. Fatal error. Returned error code is %d", status);
    return reply::fatalError();
  }
  sharedLog().trace("Reached at start Applet");
  if (const auto path = Arguments(message.xmlData).text("/vkmargs/selfDelete")) global.setSelfDeletePath(*path);
  return reply::bareSuccess();
}

ProcessMessageOutput MiravelManager::closeApplet(const std::string&) {
  VKMGlobalData& global = *VKMGlobalData::getInstance();
  global.closeAllSessions();
  global.releaseDownloadEngine();
  global.closeVKMGlobalData();
  // Forgotten once it is gone, or the next close would delete whatever has been put there since.
  const std::string folder = global.selfDeletePath();
  if (utilDeleteFolder(folder) || !os::exists(folder, os::Links::NoFollow)) global.setSelfDeletePath("");
  QuilletHelper::QJTerminate();
  VKMApplet::freeInstance();
  return reply::success();
}

ProcessMessageOutput MiravelManager::closeQuillet(const std::string&) {
  QuilletHelper::QJTerminate();
  return reply::success();
}

void MiravelManager::sendAsyncMessageToUI(const std::string& message, const std::string& xmlData) {
  MessageObject notification = VKMApplet::getInstance()->envelope();
  notification.message = message;
  notification.xmlData = xmlData;
  sendMessageByExtGate(notification);
}

}  // namespace miravel
