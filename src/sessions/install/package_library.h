// The call into the maker's package-information library (miravel/package_info.h). Any thread may make it.
#pragma once

#include <optional>
#include <string>

namespace miravel {

// Loads the library that lies in `libraryFolder` below `root`, asks it what is installed in `root`, and unloads it.
std::optional<std::string> askPackageLibrary(const std::string& root, const std::string& libraryFolder);

}  // namespace miravel
