// Sends the records of one logger to the plug-in's log file for as long as it lives. The shared log and every session
// have one each. The log's folder is the host's to create: without it the records are dropped.
#pragma once

#include <string>

#include "foundation/logging/log_target_default.h"

namespace miravel {

class PluginLogTarget {
 public:
  explicit PluginLogTarget(const std::string& identifier);
  ~PluginLogTarget();

 private:
  fnx::LogTargetDefault target_;
};

}  // namespace miravel
