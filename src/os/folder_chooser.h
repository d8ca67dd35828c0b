// Lets the user pick a folder in the desktop's chooser (settings::folderChooser), which is a program of its own. Any
// thread may ask, and waits until the user is done.
#pragma once

#include <optional>
#include <string>

#include "os/result.h"

namespace miravel::os {

// None when the user cancels. Fails when the chooser cannot be shown.
Result<std::optional<std::string>> chooseFolder(const std::string& startFolder);

}  // namespace miravel::os
