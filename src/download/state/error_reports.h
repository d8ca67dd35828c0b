// The failures that a download's threads have reported, where they wait for the monitor's decision. Any thread may use
// it.
#pragma once

#include <map>
#include <vector>

#include "download/errors.h"
#include "download/locking.h"

namespace miravel::dle {

class ErrorReports {
 public:
  void pushError(const DLEErrorInfo& info);
  // Classifies the reports of the lowest kind until one pauses or ends the download, and removes all of that kind.
  ErrorAction takeNextErrorDecision(ErrorStruct& error, DLEErrorKind& kind);
  void discardErrors(DLEErrorKind kind);

  // For a failure that is decided where it happens. It counts like any other.
  ErrorStruct classify(const DLEErrorInfo& info);

  // New bytes have arrived, so the intermittent failures so far have passed.
  void noteProgress();
  void resetCounters();

 private:
  DLEMutex mutex_;  // Guards the rest.
  DLEErrorManager manager_;
  std::map<DLEErrorKind, std::vector<DLEErrorInfo>> reports_;
};

}  // namespace miravel::dle
