#include "foundation/utils/os_utils.h"

#include "foundation/utils/string_utils.h"

namespace miravel::FNXUtils {

bool OSUtils::GetCurrentOSBitness(OSBitness& bitness) {
  const auto machine = os::machineName();
  if (!machine) return false;
  bitness = *machine == "i386" ? k32Bit : k64Bit;
  return true;
}

bool OSUtils::GetCurrentOSVersion(OSVersion& version) {
  const auto current = os::systemVersion();
  if (current) version = *current;
  return current.has_value();
}

bool OSUtils::GetOSVersionFromOSVersionString(const std::string& text, OSVersion& version) {
  version = os::parseSystemVersion(text);
  return true;
}

bool OSUtils::GetCurrentOSName(const OSVersion& version, std::string& name) {
  name = StringUtils::StdStringFromStringWithFormat("Mac OS %d.%d.%d", version.major, version.minor, version.patch);
  return true;
}

}  // namespace miravel::FNXUtils
