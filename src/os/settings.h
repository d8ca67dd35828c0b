// Everything the library takes from the environment. Each value is read when it is asked for.
#pragma once

#include <optional>
#include <string>

namespace miravel::os::settings {

// The folder below which the machine-wide folders lie, without a trailing "/".
std::string root();
std::string imageTool();
std::string folderChooser();
std::string versionUrl();
// Empty matches no application.
std::string viewerId();
std::string notifierId();
std::string updatesNotifierId();

// For the variables that the system defines, such as HOME and LANG. None when it is not set or empty.
std::optional<std::string> variable(const char* name);

}  // namespace miravel::os::settings
