// Alias records: a few bytes that lead back to a file or folder after it has been renamed or moved on its volume. Any
// thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace miravel::os {

// None when nothing is at the path.
std::optional<std::string> makeAlias(const std::string& path);

// Where the item is now. The system cannot look an item up by its number, so a moved one is searched for, within
// limits: around its old place, then in the Applications folder and the user's home. When that fails, whatever has
// taken its old place stands for it. None also for bytes that makeAlias did not write.
std::optional<std::string> resolveAlias(std::string_view record);

}  // namespace miravel::os
