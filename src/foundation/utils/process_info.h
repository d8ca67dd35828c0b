// One running process, as the privileged helper lists it.
#pragma once

#include <string>

namespace miravel::FNXUtils::ProcessUtils {

struct ProcessInfo {
  int processID = 0;
  std::string executableName;
  std::string friendlyName;
  std::string processPath;

  bool operator==(const ProcessInfo&) const = default;
};

}  // namespace miravel::FNXUtils::ProcessUtils
