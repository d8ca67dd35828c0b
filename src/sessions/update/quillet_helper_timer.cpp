// The bridge's timer thread: it starts what waits in line, and polls what the library has accepted.
#include <algorithm>

#include "foundation/logging/shared_log.h"
#include "sessions/update/quillet_helper.h"

namespace miravel {
namespace {

constexpr std::chrono::seconds kPauseWhileLibraryIsBusy{1};

}  // namespace

// Sets the timer to what is to be done next. False when it has no thread.
bool QuilletHelper::setTimer() {
  if (!timer_) return false;
  timer_->deactive();
  const bool polls = nextToPoll() != nullptr;
  if (!polls && waiting_.empty()) return true;
  timer_->setTimerCallback(polls ? ProgressUpdatesTimerCallback : StartUpdateOpTimerCallback);
  return timer_->activate();
}

void QuilletHelper::ProgressUpdatesTimerCallback(NativeTimer* timer) {
  auto* const bridge = static_cast<QuilletHelper*>(timer->getContext());
  if (const auto owner = bridge->context_.lock()) bridge->ProgressUpdatesCallback();
}

void QuilletHelper::StartUpdateOpTimerCallback(NativeTimer* timer) {
  auto* const bridge = static_cast<QuilletHelper*>(timer->getContext());
  if (const auto owner = bridge->context_.lock()) bridge->StartUpdateOpCallback();
}

int QuilletHelper::CallQJHCallback(const ProgressReport& report) {
  const auto context = context_.lock();
  if (report.message == QJHCallback_Unknown || !context || closing_.isSet()) return 0;
  // A host that is being taken apart is not told that its exit has ended an operation.
  if (QuilletLibInterface::getInstance().isRetired()) return 0;
  return callback_(report.message, report.state, context.get());
}

std::shared_ptr<StartedOperation> QuilletHelper::nextToPoll() const {
  const auto next = std::ranges::find_if(started_, &StartedOperation::wantsPolling);
  return next == started_.end() ? nullptr : *next;
}

void QuilletHelper::ProgressUpdatesCallback() {
  std::unique_lock lock(lock_);
  const auto operation = nextToPoll();
  while (operation && operation->wantsPolling() && !closing_.isSet()) {
    const ProgressReport report = operation->poll();
    // Settled before the host hears of it, so that it can answer with its next request or with "continue" at once.
    const bool goesOn = operation->wantsPolling();
    // Taken now: a cancel may ask the library about the operation while the lock is free.
    const auto pause = operation->pollingInterval();
    if (operation->hasEnded()) std::erase(started_, operation);
    if (!goesOn) setTimer();

    lock.unlock();
    CallQJHCallback(report);
    if (!goesOn) return;
    closing_.waitFor(pause);
    lock.lock();
  }
}

bool QuilletHelper::isStartDue() {
  const std::lock_guard lock(lock_);
  if (waiting_.empty() || nextToPoll() || !timer_ || closing_.isSet()) return false;
  if (!timer_->isPaused()) return true;
  sharedLog().error(kUpdaterLogCode, "QuilletHelper::StartUpdateOpCallback : progressTimer.isPaused");
  return false;
}

void QuilletHelper::StartUpdateOpCallback() {
  if (!isStartDue()) return;
  // The library may have been terminated since the request. This can wait for long, so a cancel must get past it.
  E_QJErrorCode err = kQJErr_None;
  ErrorInfoStruct info;
  const bool initialized = QJInitialize(err, info);

  ProgressReport report;
  bool busy = false;
  {
    const std::lock_guard lock(lock_);
    if (!isStartDue()) return;
    report = initialized ? startFirstInLine(busy) : refuseFirstInLine(err, info);
    setTimer();
  }
  CallQJHCallback(report);
  if (busy) closing_.waitFor(kPauseWhileLibraryIsBusy);
}

// A request that is neither started nor refused stays in line for the next tick.
ProgressReport QuilletHelper::startFirstInLine(bool& busy) {
  const Use library = QuilletLibInterface::getInstance().use();
  if (!library) return {};

  const auto [data, requestedIn] = waiting_.front();
  ErrorInfoStruct info;
  const bool lacksProxy = data->type() == kProcess_DownloadUpdates && library.run() != requestedIn;
  if (lacksProxy && !handOverProxy(library, info)) return refuseFirstInLine(kQJErr_None, info);

  E_QJErrorCode err = kQJErr_Unknown;
  data->run(library, &err);
  if (waiting_.empty() || waiting_.front().data != data) {
    // Cancelled from inside the launch callback, when the library had nothing to cancel yet.
    const Use sameRun = QuilletLibInterface::getInstance().use(library.run());
    if (sameRun && err == kQJErr_None) sameRun->QJUserAction(&err, kUIInput_Cancel);
    return {};
  }
  if (isQJUpdateInProgress(err)) {
    sharedLog().error(kUpdaterLogCode, "QuilletHelper::StartUpdateOpCallback : Update already in progress");
    busy = true;
    return {};
  }
  if (data->isInError(err, info)) return refuseFirstInLine(err, info);

  sharedLog().debug("%sUpdates: Success", data->name());
  waiting_.pop_front();
  // A blocked installation has had its failure message, and the library has now put another in its place.
  std::erase_if(started_, [type = data->type()](const auto& old) { return old->isBlocked() && old->type() == type; });
  started_.push_back(std::make_shared<StartedOperation>(data->type(), library.run()));
  // Paused from inside the launch callback.
  if (timer_ && timer_->isPaused()) tellLibrary(kUIInput_Pause);
  return {};
}

ProgressReport QuilletHelper::refuseFirstInLine(E_QJErrorCode code, const ErrorInfoStruct& info) {
  const auto data = waiting_.front().data;
  waiting_.pop_front();
  const E_QJStatus status = data->failureStatus(info);
  sharedLog().error(kUpdaterLogCode, "QuilletHelper::StartUpdateOpCallback : handleError : %d", status);
  return StartedOperation::failedStart(data->type(), status, code, info.errorType);
}

}  // namespace miravel
