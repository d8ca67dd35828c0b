// What sessions need of the layer above them. The message manager implements it and lives as long as the process. Any
// thread may call, and the host may call back into the library before a call returns.
#pragma once

#include <string>

#include "appletclients/corrant_client.h"
#include "messaging/message_object.h"

namespace miravel {

class SessionHost {
 public:
  // Sends the message as it is, and answers the host's reply.
  virtual std::string sendMessageByExtGate(const MessageObject& message) = 0;
  virtual const CorrantClient& corrantClient() = 0;

 protected:
  ~SessionHost() = default;
};

}  // namespace miravel
