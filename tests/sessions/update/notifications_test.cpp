#include "sessions/update/notifications.h"

#include <gtest/gtest.h>

#include "foundation/logging/shared_log.h"
#include "platform/volumes.h"
#include "support/sandbox.h"
#include "support/scripted_updater.h"

namespace miravel {
namespace {

std::string describe(QJHCallbackMessage message, const ProgressState& state) {
  auto [text, fields] = makeUpdateNotification(message, state, sharedLog());
  for (const auto& [name, value] : fields) text.append(" ").append(name).append("=").append(value);
  return text;
}

TEST(UpdateNotifications, ClassifyAFailedCheck) {
  const std::pair<ProgressState, std::string> cases[] = {
      {{.errorCode = 212}, "errorCode=212 result=error errorType=networkDisconnect isRecoverable=true"},
      {{.errorCode = 213}, "errorCode=213 result=error errorType=InvalidWebfeed isRecoverable=false"},
      {{.errorCode = 214}, "errorCode=214 result=error isRecoverable=true errorType=ProxyAuthenticationFailure"},
      {{.errorCode = 5, .errorCodeText = "U5"},
       "errorCode=U5 result=error errorType=GenericFatalError isRecoverable=false"},
  };
  for (const auto& [state, fields] : cases) {
    EXPECT_EQ(describe(QJHCallback_CheckFailed, state), "UpdaterCFUError " + fields);
  }
}

TEST(UpdateNotifications, ClassifyAFailedDownload) {
  const std::string folder = test::makeFolder(test::homePath("Library/Application Support"));
  std::string volume;
  ASSERT_TRUE(utilGetVolumeNameOfPath(folder, volume));
  const std::pair<ProgressState, std::string> cases[] = {
      {{.errorCode = 201}, "isRecoverable=true errorType=UpdateWritePermissionFailure"},
      {{.errorCode = 202}, "isRecoverable=false errorType=LongPathError"},
      {{.errorCode = 203}, "isRecoverable=true errorType=DiskFullError diskPath=" + folder + " driveName=" + volume},
      {{.errorCode = 207}, "isRecoverable=false errorType=InvalidDownloadFile fullFilePath=" + folder},
      {{.errorCode = 213}, "isRecoverable=false errorType=UnknownError"},
      {{.errorCode = 220}, "isRecoverable=true errorType=ServerUnresponsive"},
      {{.errorCode = 203, .errorInfo = "UpdaterNotRunning"}, "isRecoverable=false errorType=UpdaterNotRunning"},
  };
  for (auto [state, fields] : cases) {
    state.errorCodeText = "U";
    EXPECT_EQ(describe(QJHCallback_DownloadFailed, state),
              "UpdateDownloadError result=error qvrErrorType=U qvrErrorCode=" + std::to_string(state.errorCode) + " " +
                  fields);
  }
}

TEST(UpdateNotifications, ClassifyAFailedInstallationByStatusAndThenByCode) {
  test::installUpdater("");
  const struct {
    E_QJStatus status;
    E_QJErrorCode code;
    const char* errorInfo;
    const char* errorType;
  } cases[] = {
      {44, 6, "", "MoreDetailsInstallCompleteError"},
      {44, 7, "", "MoreDetailFatalError"},
      {44, 30, "UpdaterNotRunning", "UpdaterNotRunning"},
      {44, 216, "", "GenericFatalError"},
      {45, 19, "", "ConflictingProcessError conflicting_process="},  // Only a running library names the processes.
      {45, 31, "", "GenericFatalError"},
      {46, 5, "", "GenericFatalError"},
      {46, 31, "", "DiskFullError"},
      {47, 31, "", "GenericFatalError"},
      {48, 211, "", "ValidationFailure"},
      {49, 30, "", "GenericFatalError"},
      {101, 31, "", "GenericFatalError"},
  };
  for (const auto& [status, code, errorInfo, errorType] : cases) {
    EXPECT_EQ(
        describe(QJHCallback_InstallFailed, {.errorCode = code, .statusCode = status, .errorInfo = errorInfo}),
        "UpdaterInstallError exitCode= errorCode=" + std::to_string(code) + " result=error errorType=" + errorType);
  }
}

TEST(UpdateNotifications, ReportANeededRestartAndLowDiskSpaceAsSuccess) {
  const struct {
    E_QJStatus status;
    E_QJErrorCode code;
    const char* reboot;
  } cases[] = {{46, 0, "true"}, {46, 32, "true"}, {44, 30, "false"}, {46, 30, "false"}};
  for (const auto& [status, code, reboot] : cases) {
    EXPECT_EQ(describe(QJHCallback_InstallFailed, {.errorCode = code, .statusCode = status}),
              "UpdateInstallProgress exitCode= errorCode=" + std::to_string(code) +
                  " result=success errorType=GenericFatalError installComplete=true rebootRequired=" + reboot);
  }
}

}  // namespace
}  // namespace miravel
