#include "os/system_version.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>

#include "os/files.h"

namespace miravel::os {
namespace {

// Removes the next piece from `text`, and gives its number.
int32_t takeNumber(std::string_view& text) {
  text.remove_prefix(std::min(text.find_first_not_of('.'), text.size()));
  const std::string piece(text.substr(0, text.find('.')));
  text.remove_prefix(piece.size());
  return static_cast<int32_t>(std::clamp<long>(std::strtol(piece.c_str(), nullptr, 10), INT32_MIN, INT32_MAX));
}

}  // namespace

SystemVersion parseSystemVersion(std::string_view text) {
  SystemVersion version;
  for (int32_t* number : {&version.major, &version.minor, &version.patch}) *number = takeNumber(text);
  return version;
}

std::optional<SystemVersion> systemVersion() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    if (const auto content = readFile(path)) return versionInOsRelease(*content);
  }
  return std::nullopt;
}

SystemVersion versionInOsRelease(std::string_view osRelease) {
  constexpr std::string_view kLineStart = "\nVERSION_ID=";
  const std::string lines = "\n" + std::string(osRelease) + "\n";
  const size_t line = lines.find(kLineStart);
  if (line == std::string::npos) return {};
  const size_t start = lines.find_first_not_of("\"'", line + kLineStart.size());
  return parseSystemVersion(lines.substr(start, lines.find('\n', start) - start));
}

std::optional<std::string> machineName() {
  utsname system{};
  if (::uname(&system) == -1) return std::nullopt;
  return system.machine;
}

}  // namespace miravel::os
