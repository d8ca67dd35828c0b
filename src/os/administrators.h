// Who may administer the machine. Any thread may ask. Nothing here changes the rights of the process.
#pragma once

#include <string>

#include "os/result.h"

namespace miravel::os {

// The user who logged in or, for a process that belongs to no login, the effective user.
std::string loginName();

// Whether root's group, "sudo" or "admin" is the process's group or one of the user's.
bool isAdministrator(const std::string& userName);

// Beside these, a refusal may be any other number.
inline constexpr int kRightsGranted = 0;
inline constexpr int kRightsCancelled = 3;

// Root has the rights. For anyone else polkit decides, and may wait for the user to type a password. Fails when there
// is no polkit to ask.
Result<int> askForAdministratorRights();

}  // namespace miravel::os
