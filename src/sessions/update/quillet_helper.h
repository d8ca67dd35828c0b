// The bridge between one update session and the updater library. It starts checks, downloads and installations,
// follows them on a timer thread, and passes the short calls through. Any thread may call it.
//
// A download or installation first waits in line, and is started at a tick on which nothing needs polling. What the
// library has accepted is polled one after the other. Each ends in exactly one final message, unless it is cancelled
// or the session closes. Messages are delivered with no lock held, so the receiver may call anything here, or close
// the session.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "os/clock.h"
#include "platform/locks/platform_lock.h"
#include "platform/native_timer.h"
#include "sessions/update/error_classification.h"
#include "sessions/update/started_operation.h"
#include "sessions/update/update_op_data.h"

namespace miravel {

class QuilletHelper {
 public:
  using Callback = int (*)(QJHCallbackMessage message, const ProgressState& state, void* context);

  // Once `closing` is set, every wait ends and nothing more is started or delivered.
  explicit QuilletHelper(const os::Event& closing);

  // Comes before the first operation. `context` owns this bridge; the timer thread keeps it alive during a tick.
  void setCallback(Callback callback, std::weak_ptr<void> context);
  // Joins the timer thread, unless called on it. What the library is doing goes on.
  void close();

  // The calls below do this themselves. It waits for as long as the updates notifier is checking.
  bool QJInitialize(E_QJErrorCode& err, ErrorInfoStruct& info);
  static void QJTerminate();

  // With `skip`, or while the library downloads or installs, the result is delivered before this returns.
  bool QJCheckForUpdates(E_QJErrorCode& err, ErrorInfoStruct& info, bool skip);
  // True says only that the operation is in line: a refusal by the library comes as a message.
  bool QJDownloadUpdatesGivenORVlauncher(const std::vector<std::string>& ids, E_QJErrorCode& err, ErrorInfoStruct& info,
                                         QJLaunchCallback launcher, int flag);
  bool QJInstallUpdates(const std::vector<std::string>& ids, E_QJErrorCode& err, ErrorInfoStruct& info);
  // A cancel returns when the library has stopped.
  E_QJErrorCode QJUserAction(UIInput input);

  bool QJGetPreferences(std::string& text, E_QJErrorCode& err, ErrorInfoStruct& info);
  bool QJAddToPreferences(const std::string& xml, int length, E_QJErrorCode& err, ErrorInfoStruct& info);
  bool QJSetProxyInfo(E_QJErrorCode& err, ErrorInfoStruct& info);
  E_QJErrorCode QJSetUpdateInstallConflictInfo(const std::string& text);
  E_QJErrorCode QJSetViewedUpdates(const std::string& refid, bool viewed);

 private:
  using Use = QuilletLibInterface::Use;

  struct Request {
    std::shared_ptr<const UpdateOpData> data;
    QuilletLibInterface::Run run;  // The run of the library in which it was made.
  };

  // quillet_helper.cpp: the library, and the short calls.
  static bool isRunning(const Use& library, E_QJErrorCode& err, ErrorInfoStruct& info);
  template <typename Call>
  bool withLibrary(E_QJErrorCode& err, ErrorInfoStruct& info, Call call);
  static bool handOverProxy(const Use& library, ErrorInfoStruct& info);

  // quillet_helper_operations.cpp: what the host's threads do. All but the first two need the lock.
  bool startCheck(E_QJErrorCode& err, ErrorInfoStruct& info, bool skip, ProgressReport& immediate);
  bool enqueue(std::shared_ptr<const UpdateOpData> data, E_QJErrorCode& err, ErrorInfoStruct& info);
  bool wakeTimer(E_QJErrorCode& err, ErrorInfoStruct& info);
  E_QJErrorCode tellLibrary(UIInput input);
  void DeleteContext();
  void cancelStarted();

  // quillet_helper_timer.cpp: what the timer thread does.
  static void ProgressUpdatesTimerCallback(NativeTimer* timer);
  static void StartUpdateOpTimerCallback(NativeTimer* timer);
  void ProgressUpdatesCallback();
  void StartUpdateOpCallback();
  int CallQJHCallback(const ProgressReport& report);
  bool isStartDue();
  // These need the lock.
  bool setTimer();
  std::shared_ptr<StartedOperation> nextToPoll() const;
  ProgressReport startFirstInLine(bool& busy);
  ProgressReport refuseFirstInLine(E_QJErrorCode code, const ErrorInfoStruct& info);

  const os::Event& closing_;
  Callback callback_ = nullptr;
  std::weak_ptr<void> context_;

  // Guards what follows, and is held across the library's calls for an operation, so that a poll never sees half of a
  // cancel. It is recursive because the host can call back from the launch callback. Taken before a Use.
  PlatformLock lock_;
  std::deque<Request> waiting_;
  std::vector<std::shared_ptr<StartedOperation>> started_;
  std::unique_ptr<NativeTimer> timer_;  // Null once closed. Last, so that its thread is joined before the rest goes.
};

}  // namespace miravel
