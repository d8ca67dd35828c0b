// The well-known folders: the machine-wide ones below one root, and each user's below their home. No path ends in "/".
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "os/result.h"
#include "os/users.h"

namespace miravel::os {

inline constexpr const char* kTempFolder = "/tmp";

enum class Create { No, IfMissing };

enum class MachineFolder { Applications, Utilities, Library, ApplicationSupport, Preferences, Shared, Users };

// Gives the path also when the process may not create the folder.
std::string machineFolder(MachineFolder folder, Create create = Create::No);

enum class UserFolder { Home, ApplicationSupport, Logs, Documents, Applications };

// None when the user has no home, or when the folder was to be created and could not be. New folders are private, and
// are made as createFoldersFor makes them.
std::optional<std::string> userFolder(const User& user, UserFolder folder, Create create = Create::No);

// Creates a folder and its missing parents in a user's home. A process that may pass file permissions (root, or one
// with such capabilities) makes them one at a time and never through a link: the user may swap any folder there for a
// link to a place that only such a process could write. What root makes belongs to that user, or, when the user is
// root and its home is not root's own folder, to the home's owner with their primary group. Any other process makes
// them plainly, following links, since it may write only where it could anyway. The home itself is not made, and a
// path outside it fails with EPERM.
Status createFoldersFor(const User& user, const std::string& path, mode_t mode = 0777);

}  // namespace miravel::os
