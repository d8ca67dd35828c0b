// A send callback for tests that link the layers statically: it keeps what it is sent and gives a set reply. There is
// one at a time, used by one thread.
#pragma once

#include <string>
#include <vector>

#include "messaging/message_object.h"
#include "miravel/host.h"

namespace miravel::test {

class RecordingHost {
 public:
  RecordingHost() { current_ = this; }

  InitializationStructure init{.sendCallback = receive};
  std::vector<MessageObject> sent;
  std::string reply;

 private:
  static const char* receive(const MessageStruct* record, MiravelReleaseFunction*) {
    current_->sent.emplace_back(*record);
    return current_->reply.c_str();
  }

  static inline RecordingHost* current_ = nullptr;
};

}  // namespace miravel::test
