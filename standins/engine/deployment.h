// What the engine is asked to do, and how that can end.
#pragma once

#include <string>

namespace miravel::standin {

struct Deployment {
  bool uninstall;
  std::string payloads;  // The medium's folder of that name.
  std::string installDir;
};

enum class ExitCode { Success, Aborted, BadDeployment, BadMedium, FileError, DatabaseError };

// Thrown by any step, and reported to the plug-in at the top.
struct Failure {
  ExitCode code;
  std::string reason;
};

}  // namespace miravel::standin
