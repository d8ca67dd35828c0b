// A check, download or installation that the updater library has accepted. It owns its progress, and turns what the
// library says of it into messages for the session. Used by one thread at a time.
#pragma once

#include "os/clock.h"
#include "sessions/update/progress_state.h"
#include "sessions/update/quillet_lib_interface.h"

namespace miravel {

// A message with its own copy of the state, so that it can be delivered with no lock held.
struct ProgressReport {
  QJHCallbackMessage message = QJHCallback_Unknown;
  ProgressState state;
};

class StartedOperation {
 public:
  StartedOperation(E_QJOperation type, QuilletLibInterface::Run run) : type_(type), run_(run) {}

  // The only report of an operation that is never polled: a check that is answered from the updates that the library
  // knows already, and a start that failed.
  static ProgressReport skippedCheck(const QuilletLibInterface::Use& library);
  static ProgressReport failedStart(E_QJOperation type, E_QJStatus status, E_QJErrorCode code, std::string errorType);

  E_QJOperation type() const { return type_; }
  QuilletLibInterface::Run run() const { return run_; }

  // Asks the library once. The message is QJHCallback_Unknown when nothing has changed.
  ProgressReport poll();
  bool wantsPolling() const { return stage_ == Stage::Running || stage_ == Stage::Lost; }
  // The pause before the next poll: a second while the library says an installation is at work, else a moment,
  // whatever the operation.
  os::Clock::duration pollingInterval() const;

  // A conflicting process stops an installation until the user continues it.
  bool isBlocked() const { return stage_ == Stage::Blocked; }
  void unblock();

  bool hasEnded() const { return stage_ == Stage::Ended; }
  // Ends it without a report.
  void abandon() { stage_ = Stage::Ended; }
  // Asks the library whether it is still at work after a cancel.
  bool isWindingDown();

 private:
  // Lost: the library could not tell its progress, and the next poll reports the failure.
  enum class Stage { Running, Lost, Blocked, Ended };

  QJHCallbackMessage nextMessage();
  bool UpdateProgress(const QuilletLibInterface::Use& library);
  QJHCallbackMessage onFailedQuery();
  QJHCallbackMessage onRunning(const ProgressState& previous) const;
  QJHCallbackMessage onFinished(const QuilletLibInterface::Use& library);
  QJHCallbackMessage onDownloadOrInstallFinished();
  QJHCallbackMessage fetchUpdates(const QuilletLibInterface::Use& library);
  void logFailure(const char* operation) const;
  QJHCallbackMessage GetCurentCBMessage() const;

  const E_QJOperation type_;
  const QuilletLibInterface::Run run_;
  Stage stage_ = Stage::Running;
  ProgressState progress_;
};

}  // namespace miravel
