// Who the process runs as, and who sits at the machine. The process's user id is never switched.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace miravel::os {

struct User {
  uid_t id;
  gid_t group;
  std::string name;  // Empty when the user database does not know the id.
  std::string home;  // Empty when unknown; no trailing "/".
};

bool isRoot();
// Whether the process may pass file permissions or ownership: an effective user id of 0, or an effective
// CAP_DAC_OVERRIDE, CAP_FOWNER or CAP_CHOWN, as a service may hold that is given them. Such a process could write where
// its user could not, so a link that another user planted may lead it there.
bool mayPassFilePermissions();
// Whether the real or the effective user is root.
bool hasRootId();
// Whether the process has the rights of this group.
bool processIsInGroup(gid_t group);

// As the user database knows them, HOME aside. An id that it does not know gets `groupIfUnknown` and no name or home.
User userWithId(uid_t id, gid_t groupIfUnknown);
// HOME, when it is set, counts as this user's home.
User effectiveUser();
// The active user of the first seat, when there is one.
std::optional<User> userAtSeat();
// The user at the seat, else the effective user.
User consoleUser();

}  // namespace miravel::os
