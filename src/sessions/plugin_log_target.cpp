#include "sessions/plugin_log_target.h"

#include "foundation/logging/logging_core.h"
#include "os/folders.h"

namespace miravel {

PluginLogTarget::PluginLogTarget(const std::string& identifier) : target_(identifier.c_str()) {
  // Any user may make the folders in /tmp before the host does, and put a link among them.
  target_.setLogFileBelow("KNB.log", os::kTempFolder, "NimbrelCloud/KNB");
  target_.setLogLevel(fnx::INFO);
  fnx::LoggingCore::getInstance()->registerTarget(&target_);
}

PluginLogTarget::~PluginLogTarget() { fnx::LoggingCore::getInstance()->unregisterTarget(&target_); }

}  // namespace miravel
