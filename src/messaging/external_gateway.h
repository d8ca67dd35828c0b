// The way to the host. Registered once, before any message; after that any thread may send. A send runs on the calling
// thread and the host may call back into the library from it, so hold no lock across one.
#pragma once

#include <string>

#include "messaging/message_object.h"
#include "miravel/host.h"

namespace miravel {

inline constexpr const char* kCoreTarget = "Core";
inline constexpr const char* kContainerTarget = "Container";
inline constexpr const char* kAppletTarget = "Applet";
inline constexpr const char* kProcessTarget = "ProcessExe";

class ExternalGatewayBase {
 public:
  bool registerHost(const InitializationStructure* init);

  // Each answers a copy of the host's reply; "" when there is none, or no host yet.
  std::string sendMessage(const MessageObject& message) const;
  std::string sendMessageToHost(const MessageObject& message) const { return sendMessage(message); }
  std::string sendMessageToCore(MessageObject& message) const;
  std::string sendMessageToProcContainer(MessageObject& message) const;

 private:
  InitializationStructure host_{};
};

}  // namespace miravel
