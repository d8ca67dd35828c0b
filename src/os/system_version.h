// Which system this is.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace miravel::os {

struct SystemVersion {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t patch = 0;

  auto operator<=>(const SystemVersion&) const = default;
};

// The first three numbers of a dotted text. Empty pieces do not count, and a missing number is 0.
SystemVersion parseSystemVersion(std::string_view text);

// The distribution's version; all 0 for one that has none. None when the system does not describe itself.
std::optional<SystemVersion> systemVersion();
// The same from the content of an os-release file.
SystemVersion versionInOsRelease(std::string_view osRelease);

// Whether the distribution calls this variant of itself a server.
bool isServerEdition();

// The kernel's name for the hardware, such as "x86_64".
std::optional<std::string> machineName();

}  // namespace miravel::os
