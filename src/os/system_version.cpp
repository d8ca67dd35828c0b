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

Result<std::string> readOsRelease() {
  auto content = readFile("/etc/os-release");
  return content ? std::move(content) : readFile("/usr/lib/os-release");
}

// Without its quotes; empty when there is none.
std::string valueIn(std::string_view osRelease, const std::string& name) {
  const std::string lineStart = "\n" + name + "=";
  const std::string lines = "\n" + std::string(osRelease) + "\n";
  const size_t line = lines.find(lineStart);
  if (line == std::string::npos) return {};
  const size_t start = lines.find_first_not_of("\"'", line + lineStart.size());
  return lines.substr(start, lines.find_first_of("\"'\n", start) - start);
}

}  // namespace

SystemVersion parseSystemVersion(std::string_view text) {
  SystemVersion version;
  for (int32_t* number : {&version.major, &version.minor, &version.patch}) *number = takeNumber(text);
  return version;
}

std::optional<SystemVersion> systemVersion() {
  const auto description = readOsRelease();
  if (!description) return std::nullopt;
  return versionInOsRelease(*description);
}

SystemVersion versionInOsRelease(std::string_view osRelease) {
  return parseSystemVersion(valueIn(osRelease, "VERSION_ID"));
}

bool isServerEdition() { return valueIn(readOsRelease().valueOr(""), "VARIANT_ID") == "server"; }

std::optional<std::string> machineName() {
  utsname system{};
  if (::uname(&system) == -1) return std::nullopt;
  return system.machine;
}

}  // namespace miravel::os
