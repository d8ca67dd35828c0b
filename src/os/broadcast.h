// Notifications to whichever programs listen, as D-Bus signals. Any thread may send; each call has a connection of its
// own.
#pragma once

#include <string>

#include "os/result.h"

namespace miravel::os {

// The session bus and the system bus.
enum class Audience { ThisLogin, AllLogins };

// Sends the signal `event` of the interface `application`, a reverse-DNS name, from the object "/", with that name as
// its one argument. A "-", which no interface name may hold, becomes "_" there. Fails at once without a bus, and within
// a few seconds when the bus does not answer.
Status broadcast(Audience audience, const std::string& application, const std::string& event);

}  // namespace miravel::os
