#include "sessions/update/error_classification.h"

#include <gtest/gtest.h>

namespace miravel {
namespace {

TEST(UpdaterErrors, NamesEachFailureByTheCallThatMetIt) {
  const struct {
    bool (*isInError)(E_QJErrorCode, ErrorInfoStruct&);
    E_QJErrorCode code;
    bool fails;
    const char* errorType;
  } cases[] = {
      {isQJIntializeInError, 0, false, "GenericFatalError"},
      {isQJIntializeInError, 40, false, "GenericFatalError"},
      {isQJIntializeInError, 23, true, "UnpdatesNoEnabled"},
      {isQJIntializeInError, 26, true, "UpdaterInvalidFileError"},
      {isQJIntializeInError, 46, true, "UpdaterUACError"},
      {isQJIntializeInError, 47, true, "QJStuckSignalError"},
      {isQJIntializeInError, -1, true, "ORVCorrupt"},
      {isQJCheckForUpdatesInError, 12, false, "GenericFatalError"},
      {isQJCheckForUpdatesInError, 14, true, "GenericFatalError"},
      {isQJDownloadUpdatesInError, 0, false, "GenericFatalError"},
      {isQJDownloadUpdatesInError, 3, true, "UpdaterSubSystemAlreadyRunningError"},
      {isQJDownloadUpdatesInError, 6, true, "UpdaterNotRunning"},
      {isQJDownloadUpdatesInError, 42, true, "GenericFatalError"},
      {isQJDownloadUpdatesInError, 48, true, "AlreadyApplied"},
      {isQJInstallUpdatesInError, 3, true, "GenericFatalError"},
      {isQJInstallUpdatesInError, 8, true, "UpdaterNotRunning"},
      {isQJInstallUpdatesInError, 42, true, "ValidationFailure"},
      {isQJInstallUpdatesInError, 48, true, "AlreadyApplied"},
  };
  for (const auto& [isInError, code, fails, errorType] : cases) {
    ErrorInfoStruct info{"left from an earlier call"};
    EXPECT_EQ(isInError(code, info), fails) << code;
    EXPECT_EQ(info.errorType, errorType) << code;
  }
}

}  // namespace
}  // namespace miravel
