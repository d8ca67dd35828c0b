#include "messaging/external_gateway.h"

#include <memory>

namespace miravel {

bool ExternalGatewayBase::registerHost(const InitializationStructure* init) {
  if (!init) return false;
  host_ = *init;
  return true;
}

std::string ExternalGatewayBase::sendMessage(const MessageObject& message) const {
  if (!host_.sendCallback) return {};
  MessageStruct record;
  message.convertToMessageStruct(record);
  MiravelReleaseFunction release = nullptr;
  const char* text = host_.sendCallback(&record, &release);
  if (!text) return {};
  const std::unique_ptr<const char, MiravelReleaseFunction> releaser(release ? text : nullptr, release);
  return text;
}

std::string ExternalGatewayBase::sendMessageToCore(MessageObject& message) const {
  message.targetType = kCoreTarget;
  return sendMessage(message);
}

std::string ExternalGatewayBase::sendMessageToProcContainer(MessageObject& message) const {
  message.targetType = kProcessTarget;
  return sendMessage(message);
}

}  // namespace miravel
