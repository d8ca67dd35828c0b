#include "sessions/plugin_log_target.h"

#include "foundation/logging/logging_core.h"
#include "os/folders.h"
#include "os/paths.h"

namespace miravel {

PluginLogTarget::PluginLogTarget(const std::string& identifier) : target_(identifier.c_str()) {
  target_.setLogFile("KNB.log", os::joinPath(os::kTempFolder, "NimbrelCloud/KNB").c_str());
  target_.setLogLevel(fnx::INFO);
  fnx::LoggingCore::getInstance()->registerTarget(&target_);
}

PluginLogTarget::~PluginLogTarget() { fnx::LoggingCore::getInstance()->unregisterTarget(&target_); }

}  // namespace miravel
