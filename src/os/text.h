// The text services that stand on system libraries.
#pragma once

#include <string>
#include <string_view>

namespace miravel::os {

bool isValidUtf8(std::string_view text);

// Unicode normalization form C. Text that is not UTF-8 is copied unchanged.
std::string toNfc(std::string_view text);

// A random UUID: 36 characters, upper case.
std::string newUuid();

}  // namespace miravel::os
