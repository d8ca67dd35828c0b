#include "messaging/process_message_manager.h"

#include "foundation/logging/log_hook.h"
#include "foundation/utils/file_utils.h"
#include "foundation/xml/xml_parser.h"
#include "messaging/host_log.h"

namespace miravel {
namespace {

using FNXUtils::FileUtils;

MessageObject compose(const char* targetType, const std::string& message, const std::string& xmlData, bool isAsync) {
  MessageObject object;
  object.targetType = targetType;
  object.message = message;
  object.xmlData = xmlData;
  object.isAsync = isAsync;
  return object;
}

}  // namespace

ProcessMessageManager::TextHandlers::Table& ProcessMessageManager::mFunctionMapper = *new TextHandlers::Table;
ProcessMessageManager::MessageHandlers::Table& ProcessMessageManager::mFunctionMessageObjectMapper =
    *new MessageHandlers::Table;
ProcessMessageManager::Instances& ProcessMessageManager::mInstances = *new Instances;

int ProcessMessageManager::initialize(const char* loadDataXml, InitializationStructure* init) {
  gateway_.registerHost(init);
  FNXUtils::SetLogger(init->logCallback, nullptr);

  const FNXUtils::XMLParser loadData{std::string(loadDataXml)};
  loadData.stringValueForXQuery("//CommandLineArguments/appletID", identity_.appletID);
  loadData.stringValueForXQuery("//CommandLineArguments/appletVersion", identity_.appletVersion);
  loadData.stringValueForXQuery("//CommandLineArguments/appletInstanceID", identity_.appletInstanceID);
  loadData.stringValueForXQuery("//CommandLineArguments/appletDIR", identity_.appletDIR);
  identity_.isHighDPI = loadData.text("//CommandLineArguments/isHighDPI") == "1";
  return 1;
}

int ProcessMessageManager::finalize(const char*) {
  decltype(Instances::byId) deletedAfterUnlocking;
  const std::lock_guard lock(mInstances.mutex);
  deletedAfterUnlocking.swap(mInstances.byId);
  return 0;
}

bool ProcessMessageManager::processMessage(const std::string& message, const std::string& xmlData,
                                           ProcessMessageOutput& output, const MessageObject& messageObject) {
  if (TextHandlers::invoke(mFunctionMapper, message, *this, xmlData, output)) return true;
  if (MessageHandlers::invokeOnCaller(mFunctionMessageObjectMapper, message, *this, messageObject, output)) return true;
  logToHost(fnx::DEBUG, "ProcessMessageManager", "WARN: %s message is not defined", message.c_str());
  return false;
}

std::string ProcessMessageManager::sendMessage(MessageObject& message) {
  if (message.sourceID.empty()) message.sourceID = identity_.appletID;
  if (message.sourceVersion.empty()) message.sourceVersion = identity_.appletVersion;
  if (message.sourceInstanceID.empty()) message.sourceInstanceID = identity_.appletInstanceID;
  return gateway_.sendMessageToHost(message);
}

std::string ProcessMessageManager::sendTo(const char* targetType, const Address& target, const std::string& message,
                                          const std::string& xmlData, bool isAsync) {
  MessageObject object = compose(targetType, message, xmlData, isAsync);
  object.targetID = target.id;
  object.targetVersion = target.version;
  return sendMessage(object);
}

std::string ProcessMessageManager::sendSyncMessageToCore(const std::string& message, const std::string& xmlData) {
  return sendTo(kCoreTarget, {}, message, xmlData, false);
}

std::string ProcessMessageManager::sendAsyncMessageToCore(const std::string& message, const std::string& xmlData) {
  return sendTo(kCoreTarget, {}, message, xmlData, true);
}

std::string ProcessMessageManager::sendSyncMessageToContainer(const std::string& message, const std::string& xmlData) {
  return sendTo(kContainerTarget, {}, message, xmlData, false);
}

std::string ProcessMessageManager::sendAsyncMessageToContainer(const std::string& message, const std::string& xmlData) {
  return sendTo(kContainerTarget, {}, message, xmlData, true);
}

std::string ProcessMessageManager::sendSyncMessageToApplet(const std::string& targetID,
                                                           const std::string& targetVersion, const std::string& message,
                                                           const std::string& xmlData) {
  return sendTo(kAppletTarget, {targetID, targetVersion}, message, xmlData, false);
}

std::string ProcessMessageManager::sendAsyncMessageToApplet(const std::string& targetID,
                                                            const std::string& targetVersion,
                                                            const std::string& message, const std::string& xmlData) {
  return sendTo(kAppletTarget, {targetID, targetVersion}, message, xmlData, true);
}

ProcessMessageManager::Address ProcessMessageManager::parentApplet() {
  if (const std::lock_guard lock(parentMutex_); !parent_.id.empty()) return parent_;

  const FNXUtils::XMLParser relation(sendSyncMessageToCore("GetAppletRelation", ""));
  const std::lock_guard lock(parentMutex_);
  parent_ = {relation.text("/*/relative_name").value_or(""), relation.text("/*/relative_version").value_or("")};
  return parent_;
}

std::string ProcessMessageManager::sendMessageToParent(const MessageObject& message) {
  const Address parent = parentApplet();
  MessageObject copy = message;
  copy.targetID = parent.id;
  copy.targetVersion = parent.version;
  return sendMessage(copy);
}

std::string ProcessMessageManager::sendMessageToParent(const std::string& message, const std::string& xmlData,
                                                       bool isAsync) {
  return sendMessageToParent(compose(kAppletTarget, message, xmlData, isAsync));
}

std::string ProcessMessageManager::getResourceDir() const {
  std::string name;
  FileUtils::GetFileNameFromPath(identity_.appletDIR, name);
  std::string inBundle = identity_.appletDIR;
  FileUtils::AppendPath(inBundle, name + "UI.bundle/Contents/Resources");
  if (FileUtils::PathExists(inBundle)) return inBundle;

  std::string plain = identity_.appletDIR;
  FileUtils::AppendPath(plain, "resource");
  return plain;
}

}  // namespace miravel
