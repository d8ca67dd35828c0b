// The folders of the user, of the maker's software and of the host application. Any thread may call these; a failure
// leaves `out` unchanged. Only the paths that say so end in "/".
#pragma once

#include <string>

namespace miravel {

// The home of the user that the process runs as.
bool util_getUserFolderPath(std::string& out);
// The home of the console user for a process that may act as that user, else the same as above.
bool utilGetUserFolderPath(std::string& out);
// The user's Application Support folder.
bool utilGetUserAppDataFolder(std::string& out);
// Creates the folder `name` among the console user's logs. `out` names it even when that fails.
bool createLogTempFolder(const std::string& name, std::string& out);

// The maker's folder in the machine's Application Support folder.
bool utilGetTMFPath(std::string& out);
// The application manager's folder, ending in "/".
bool utilGetORVInstallPath(std::string& out);
bool utilGetApplicationsPath(std::string& out);

// The first place in which the user could make folders for the application manager. Nothing is created.
bool findWritableUserPlace(const std::string& suffix, std::string& out);
// The application manager's working folder in that place, ending in "/".
bool utilGetWTGPath(std::string& out);

// The name of the host's bundle or, without one, of its program; and the folder that holds it.
bool utilGetApplicationName(std::string& out);
bool utilGetSelfPath(std::string& out);

}  // namespace miravel
