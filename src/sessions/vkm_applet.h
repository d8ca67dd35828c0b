// Who the applet is, and who started it. Any thread may use the record; readers get copies, and one that holds it keeps
// it alive past freeInstance.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "messaging/message_object.h"

namespace miravel {

class VKMApplet {
 public:
  struct Identity {
    std::string appletID;
    std::string appletVersion;
    std::string appletDIR;
  };

  // Makes an empty record when there is none.
  static std::shared_ptr<VKMApplet> getInstance();
  static void freeInstance();

  // Whether `path` lies on the system volume. False, with `isSystem` untouched, when that cannot be told.
  static bool isSystemPath(const std::string& path, bool& isSystem);

  Identity identity() const;
  void setIdentity(Identity identity);

  // The address of the manager's own notifications.
  MessageObject envelope() const;
  void setEnvelope(MessageObject envelope);

 private:
  mutable std::mutex mutex_;  // Guards what follows.
  Identity identity_;
  MessageObject envelope_;
};

}  // namespace miravel
