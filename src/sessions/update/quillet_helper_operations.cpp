// The bridge's requests and user actions, which run on the host's threads.
#include <utility>

#include "foundation/logging/shared_log.h"
#include "sessions/update/quillet_helper.h"

namespace miravel {
namespace {

constexpr std::chrono::milliseconds kCancelPollingInterval{500};

}  // namespace

bool QuilletHelper::QJCheckForUpdates(E_QJErrorCode& err, ErrorInfoStruct& info, bool skip) {
  ProgressReport immediate;
  if (!QJInitialize(err, info) || !startCheck(err, info, skip, immediate)) return false;
  CallQJHCallback(immediate);
  return true;
}

bool QuilletHelper::startCheck(E_QJErrorCode& err, ErrorInfoStruct& info, bool skip, ProgressReport& immediate) {
  const std::lock_guard lock(lock_);
  const Use library = QuilletLibInterface::getInstance().use();
  if (!isRunning(library, err, info)) return false;

  err = kQJErr_None;
  if (!skip) library->QJCheckForUpdates(&err);
  if (skip || isQJDownloadOrInstallInProgress(err)) {
    sharedLog().info("CheckForUpdates Skipped by UI Request or Download/Install in Progress");
    immediate = StartedOperation::skippedCheck(library);
    return true;
  }
  if (isQJCheckForUpdatesInError(err, info)) {
    sharedLog().error(kUpdaterLogCode, "CheckForUpdates failed: Error code: %d", err);
    return false;
  }

  started_.push_back(std::make_shared<StartedOperation>(kProcess_CheckForUpdates, library.run()));
  if (wakeTimer(err, info)) return true;
  started_.pop_back();
  return false;
}

bool QuilletHelper::QJDownloadUpdatesGivenORVlauncher(const std::vector<std::string>& ids, E_QJErrorCode& err,
                                                      ErrorInfoStruct& info, QJLaunchCallback launcher, int flag) {
  return enqueue(std::make_shared<DownloadData>(ids, launcher, flag), err, info);
}

bool QuilletHelper::QJInstallUpdates(const std::vector<std::string>& ids, E_QJErrorCode& err, ErrorInfoStruct& info) {
  return enqueue(std::make_shared<InstallData>(ids), err, info);
}

bool QuilletHelper::enqueue(std::shared_ptr<const UpdateOpData> data, E_QJErrorCode& err, ErrorInfoStruct& info) {
  if (!QJInitialize(err, info)) return false;
  const std::lock_guard lock(lock_);
  waiting_.push_back({std::move(data), QuilletLibInterface::getInstance().use().run()});
  if (!wakeTimer(err, info)) {
    waiting_.pop_back();
    return false;
  }
  sharedLog().debug("Start %sUpdates: Success", waiting_.back().data->name());
  return true;
}

// A new request also ends a pause.
bool QuilletHelper::wakeTimer(E_QJErrorCode& err, ErrorInfoStruct& info) {
  if (setTimer() && timer_->resume()) return true;
  sharedLog().error(kUpdaterLogCode, "The progress timer could not be started");
  err = kQJErr_Failed;
  info.errorType = kGenericFatalError;
  return false;
}

E_QJErrorCode QuilletHelper::QJUserAction(UIInput input) {
  if (!QuilletLibInterface::getInstance().isUsable()) {
    sharedLog().fatal(kUpdaterLogCode, "Cannot find the UserAction function");
    return kQJErr_None;
  }

  const std::lock_guard lock(lock_);
  // What the library has not been given yet is not the library's to refuse.
  if (input == kUIInput_Cancel) DeleteContext();
  if (const E_QJErrorCode err = tellLibrary(input); err != kQJErr_None) return err;

  if (input == kUIInput_Cancel) {
    cancelStarted();
  } else if (input == kUIInput_Pause) {
    if (timer_) timer_->pause();
  } else {
    for (const auto& operation : started_) operation->unblock();
    if (setTimer()) timer_->resume();
  }
  return kQJErr_None;
}

E_QJErrorCode QuilletHelper::tellLibrary(UIInput input) {
  E_QJErrorCode err = kQJErr_None;
  if (started_.empty()) return err;
  if (const Use library = QuilletLibInterface::getInstance().use(started_.back()->run())) {
    library->QJUserAction(&err, input);
  }
  return err;
}

void QuilletHelper::DeleteContext() {
  waiting_.clear();
  setTimer();
}

void QuilletHelper::cancelStarted() {
  sharedLog().info("User Action Cancel so Stopping Query to QJ");
  const auto cancelled = std::exchange(started_, {});
  setTimer();
  for (const auto& operation : cancelled) {
    operation->abandon();
    while (operation->isWindingDown()) {
      if (closing_.waitFor(kCancelPollingInterval)) break;
    }
  }
}

}  // namespace miravel
