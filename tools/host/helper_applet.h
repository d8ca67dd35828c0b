// Stands in for a host's privileged helper applet. It really starts the programs it is asked for, but with no more
// rights than this process has, and has no other service. Any thread may call.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "os/process.h"
#include "plugin.h"

namespace miravel::hosting {

class HelperApplet {
 public:
  static bool isAddressedBy(const Message& message) { return message.targetID == "Corrant_CoreExt"; }

  std::string answer(const Message& request);
  // Kills and reaps the programs that were started. Without this they run on.
  void killPrograms();

 private:
  bool startProgram(const Message& request);

  std::mutex mutex_;
  std::vector<os::Child> programs_;  // Guarded by mutex_.
};

}  // namespace miravel::hosting
