// The applet that the container calls back when the user acts on an alert, a bar or a notification.
#pragma once

#include <string>

namespace miravel {

struct ActionReceiverClientInfo {
  std::string id;
  std::string version;
  std::string instanceId;

  bool operator==(const ActionReceiverClientInfo&) const = default;
};

}  // namespace miravel
