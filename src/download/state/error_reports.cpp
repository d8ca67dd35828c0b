#include "download/state/error_reports.h"

namespace miravel::dle {

void ErrorReports::pushError(const DLEErrorInfo& info) {
  const std::lock_guard lock(mutex_);
  reports_[info.kind].push_back(info);
}

ErrorAction ErrorReports::takeNextErrorDecision(ErrorStruct& error, DLEErrorKind& kind) {
  const std::lock_guard lock(mutex_);
  ErrorAction action = ErrorAction::NoError;
  if (reports_.empty()) return action;
  const auto lowest = reports_.extract(reports_.begin());
  kind = lowest.key();
  for (const DLEErrorInfo& info : lowest.mapped()) {
    action = manager_.classify(info);
    error = manager_.getError();
    if (action == ErrorAction::PauseAndReport || action == ErrorAction::Fatal) break;
  }
  return action;
}

void ErrorReports::discardErrors(DLEErrorKind kind) {
  const std::lock_guard lock(mutex_);
  reports_.erase(kind);
}

ErrorStruct ErrorReports::classify(const DLEErrorInfo& info) {
  const std::lock_guard lock(mutex_);
  manager_.classify(info);
  return manager_.getError();
}

void ErrorReports::noteProgress() {
  const std::lock_guard lock(mutex_);
  manager_.resetIntermittentErrors();
  // Those that are not counted yet have passed as well: between two ticks there may be many, with progress in between.
  for (const DLEErrorKind kind : DLEErrorManager::kIntermittentKinds) reports_.erase(kind);
}

void ErrorReports::resetCounters() {
  const std::lock_guard lock(mutex_);
  manager_.reset();
}

}  // namespace miravel::dle
