#include "foundation/logging/shared_log.h"

namespace miravel {

fnx::Logger& sharedLog() {
  static auto* const logger = new fnx::Logger(kSharedLogIdentifier);
  return *logger;
}

}  // namespace miravel
