// The application registry: the bundles in the machine's Applications folder and then those in the user's, each sorted
// by path. Every call looks at the disk afresh, and any thread may make one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/bundles.h"

namespace miravel::os {

std::vector<Bundle> applicationsWithIdentifier(std::string_view identifier);
// The extension comes without its dot, in any case.
std::vector<Bundle> applicationsForExtension(std::string_view extension);

// True below a user's or a volume's trash folder.
bool isInTrash(const std::string& path);

}  // namespace miravel::os
