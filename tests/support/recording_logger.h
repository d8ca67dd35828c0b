// A logger that keeps its records, each as "level function: message".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/logging/log_hook.h"

namespace miravel::test {

class RecordingLogger : public fnx::AbstractLogger {
 public:
  void logit(fnx::Log_Level level, const char*, const char* function, const char* fmt, va_list args) override {
    records_.push_back(std::to_string(level) + ' ' + function + ": " + FNXUtils::formatText(fmt, args));
  }

  // Those since the last call.
  std::vector<std::string> take() { return std::exchange(records_, {}); }

 private:
  std::vector<std::string> records_;
};

}  // namespace miravel::test
