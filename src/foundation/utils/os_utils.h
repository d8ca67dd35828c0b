// What the utility kit tells about the operating system. A query that fails leaves its output alone.
#pragma once

#include <string>

#include "os/system_version.h"

namespace miravel::FNXUtils {

class OSUtils {
 public:
  enum OSBitness { k32Bit = 32, k64Bit = 64 };
  using OSVersion = os::SystemVersion;

  OSUtils() = delete;

  static bool GetCurrentOSBitness(OSBitness& bitness);
  static bool GetCurrentOSVersion(OSVersion& version);
  static bool GetOSVersionFromOSVersionString(const std::string& text, OSVersion& version);
  static bool GetCurrentOSName(const OSVersion& version, std::string& name);
};

}  // namespace miravel::FNXUtils
