/*
 * Logs the engine's start and end, and keeps a DLELibRef in the caller's pointer as the mark that
 * a start was made.
 */
#include "download/library.h"

#include "download/logger.h"

namespace miravel {
namespace {

constexpr const char* kEngineVersion = "3.0.0.7";

}  // namespace

dle_status initDLELibrary(std::unique_ptr<DLELibRef>& library) {
  fnx::Logger& log = dle::getDLELogger();
  log.info("*******************start of Download****************");
  log.info("QVR Version is %s", kEngineVersion);
  if (library) {
    log.info("lib ref already initialized");
    return DLE_ALREADY_DONE;
  }
  library = std::make_unique<DLELibRef>();
  return DLE_SUCCESS;
}

dle_status deinitDLELibrary(std::unique_ptr<DLELibRef>& library) {
  // Logged before the log is closed, since getDLELogger would open it again afterwards.
  dle::getDLELogger().info("*******************End****************\n\n");
  dle::destroyDLELogger();
  if (!library) return DLE_INVALID_PARAM;
  library.reset();
  return DLE_SUCCESS;
}

}  // namespace miravel
