#include "helper_applet.h"

#include <csignal>
#include <utility>

namespace miravel::hosting {

std::string HelperApplet::answer(const Message& request) {
  if (request.name != "ElevatedTaskRequest")
    return "<output><result>error</result><errorType>NotSupported</errorType></output>";
  if (!startProgram(request)) return "<output><result>error</result><errorType>CannotStart</errorType></output>";
  return "<output><result>success</result></output>";
}

bool HelperApplet::startProgram(const Message& request) {
  auto program = os::spawn({.program = request.text("//actionArgs/execPath"),
                            .arguments = request.texts("//actionArgs/cmdArgs/cmdArg"),
                            .errors = os::kInheritedStream});
  if (!program) return false;
  if (request.text("//actionArgs/waitForFinish") == "True") return static_cast<bool>(program->wait());
  const std::lock_guard lock(mutex_);
  programs_.push_back(std::move(*program));
  return true;
}

void HelperApplet::killPrograms() {
  const std::lock_guard lock(mutex_);
  for (os::Child& program : programs_) {
    program.signal(SIGKILL);
    program.wait();
  }
  programs_.clear();
}

}  // namespace miravel::hosting
