// Showing things to the user through the desktop's own programs.
#pragma once

#include <string>

#include "os/result.h"

namespace miravel::os {

// False when no program takes it. Both wait a few seconds at most, never for the program that shows it to end.
// A URL needs a scheme, and may hold no blank or control character.
bool openUrl(const std::string& url);
bool openFolder(const std::string& folder);

// Hides an item from file managers, or shows it again, by the ".hidden" list of its folder. Its name stays.
Status setHidden(const std::string& path, bool hidden);

}  // namespace miravel::os
