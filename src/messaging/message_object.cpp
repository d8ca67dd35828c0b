#include "messaging/message_object.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <utility>

#include "foundation/xml/xml_parser.h"
#include "messaging/reply.h"

static_assert(sizeof(MessageStruct) == 104);
static_assert(offsetof(MessageStruct, targetType) == 8);
static_assert(offsetof(MessageStruct, isAsync) == 80);
static_assert(offsetof(MessageStruct, requestID) == 88);
static_assert(offsetof(MessageStruct, isMsgExternal) == 96);
static_assert(sizeof(InitializationStructure) == 5 * sizeof(void*));

namespace miravel {
namespace {

// Records of the first version end after mainThread.
constexpr int32_t kFirstVersionWithLaterFields = 2;
constexpr const char* kUndefined = "<undefined/>";

// The plain texts of a "command" document, in its order.
constexpr std::pair<const char*, std::string MessageObject::*> kTextElements[] = {
    {"requestID", &MessageObject::requestID},
    {"targetType", &MessageObject::targetType},
    {"targetID", &MessageObject::targetID},
    {"targetVersion", &MessageObject::targetVersion},
    {"targetInstanceID", &MessageObject::targetInstanceID},
    {"sourceID", &MessageObject::sourceID},
    {"sourceVersion", &MessageObject::sourceVersion},
    {"sourceInstanceID", &MessageObject::sourceInstanceID},
    {"message", &MessageObject::message},
};

constexpr std::pair<const char*, bool MessageObject::*> kFlagElements[] = {
    {"isAsync", &MessageObject::isAsync},
    {"enableLog", &MessageObject::enableLog},
    {"mainThread", &MessageObject::mainThread},
    {"isMsgExternal", &MessageObject::isMsgExternal},
};

// An older record ends before these fields: its host may have placed it so that reading them would crash.
bool hasLaterFields(const MessageStruct& record) {
  return static_cast<int32_t>(record.version) >= kFirstVersionWithLaterFields;
}

const char* requestIDOf(const MessageStruct& record) {
  return hasLaterFields(record) && record.requestID ? record.requestID : "";
}

// A payload that is XML is embedded as such, any other as text.
void addPayload(FNXUtils::XMLParser& command, FNXUtils::XMLNode* root, const std::string& xmlData) {
  FNXUtils::XMLParser payload;
  FNXUtils::XMLNode* payloadRoot = nullptr;
  const bool isXml = !xmlData.empty() && payload.initWithXMLString(xmlData) && payload.getRootNode(payloadRoot);
  FNXUtils::XMLNode* element = nullptr;
  command.addChildToNode("xmlData", isXml ? "" : xmlData, root, element);
  if (isXml) command.addChildToNode(payloadRoot, element);
}

}  // namespace

MessageObject::MessageObject(const MessageStruct& record)
    : targetType(record.targetType),
      targetID(record.targetID),
      targetVersion(record.targetVersion),
      targetInstanceID(record.targetInstanceID),
      sourceID(record.sourceID),
      sourceVersion(record.sourceVersion),
      sourceInstanceID(record.sourceInstanceID),
      requestID(requestIDOf(record)),
      message(record.message),
      xmlData(record.xmlData),
      isAsync(record.isAsync != 0),
      enableLog(record.enableLog != 0),
      mainThread(record.mainThread != 0),
      isMsgExternal(hasLaterFields(record) && record.isMsgExternal != 0) {}

MessageObject::MessageObject(const std::string& commandXml) {
  FNXUtils::XMLParser command;
  if (commandXml.empty() || !command.initWithXMLString(commandXml)) return;
  for (const auto& [name, field] : kTextElements) {
    command.stringValueForXQuery(std::string("//command/") + name, this->*field);
  }
  if (auto* payload = command.getNodeForXQuery("//command/xmlData")) command.getNodeFirstChildString(payload, xmlData);
  isAsync = command.text("//command/isAsync") == "true";
  enableLog = command.text("//command/enableLog") != "false";
  mainThread = command.text("//command/mainThread") == "true";
}

bool MessageObject::IsValidMessageStruct(const MessageStruct* record) {
  return record && record->targetType && record->targetID && record->targetVersion && record->targetInstanceID &&
         record->sourceID && record->sourceVersion && record->sourceInstanceID && record->message && record->xmlData;
}

void MessageObject::convertToMessageStruct(MessageStruct& record) const {
  std::memset(&record, 0, sizeof record);  // The padding too: the host may copy or compare whole records.
  record.version = MIRAVEL_MESSAGE_VERSION;
  record.targetType = targetType.c_str();
  record.targetID = targetID.c_str();
  record.targetVersion = targetVersion.c_str();
  record.targetInstanceID = targetInstanceID.c_str();
  record.sourceID = sourceID.c_str();
  record.sourceVersion = sourceVersion.c_str();
  record.sourceInstanceID = sourceInstanceID.c_str();
  record.message = message.c_str();
  record.xmlData = xmlData.c_str();
  record.isAsync = isAsync;
  record.enableLog = enableLog;
  record.mainThread = mainThread;
  record.requestID = requestID.c_str();
  record.isMsgExternal = isMsgExternal;
}

std::string MessageObject::ConvertToXMLString() const try {
  FNXUtils::XMLParser command("<command/>");
  FNXUtils::XMLNode* root = nullptr;
  if (!command.getRootNode(root)) return kUndefined;
  for (const auto& [name, field] : kTextElements) command.addChildToNode(name, this->*field, root);
  for (const auto& [name, flag] : kFlagElements) command.addChildToNode(name, reply::boolean(this->*flag), root);
  addPayload(command, root, xmlData);
  std::string xml;
  return command.getXMLString(xml) ? xml : kUndefined;
} catch (const std::exception&) {
  return kUndefined;
}

MessageObject MessageObject::addressedToSender() const {
  MessageObject envelope = *this;
  std::swap(envelope.targetID, envelope.sourceID);
  std::swap(envelope.targetVersion, envelope.sourceVersion);
  return envelope;
}

}  // namespace miravel
