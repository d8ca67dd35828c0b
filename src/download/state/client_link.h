// A downloader's ties to its client, which outlast a close: the callbacks and the last error. Any thread may use it,
// also from inside a callback.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "download/intercept.h"
#include "download/locking.h"
#include "download/records.h"

namespace miravel::dle {

class ClientLink {
 public:
  using Type = IDleIntercept::InterceptType;

  bool addDLEIntercept(Type type, IDleIntercept* intercept);

  // Waits for its turn, calls the type's callbacks and gives the last answer, or 0 when there is no callback. None when
  // the stop was requested before all were called: the thread whose turn it is may be waiting for this one to stop.
  std::optional<int> fireIntercept(Type type, const void* data, size_t length, const std::stop_token& stop);
  template <typename Record>
  std::optional<int> fireIntercept(Type type, const Record& record, const std::stop_token& stop) {
    return fireIntercept(type, &record, sizeof record, stop);
  }
  std::optional<int> fireText(Type type, std::string_view text, const std::stop_token& stop) {
    return fireIntercept(type, text.data(), text.size(), stop);
  }

  // True when a callback checks segments, as they are received or once they are written.
  bool checksSegments() const;
  bool isInsideCallback() const;
  // Returns when the callbacks that other threads are running or waiting to run are over.
  void waitForCallbacks();

  ErrorStruct lastError() const;
  void setLastError(const ErrorStruct& error);
  // Also makes the code 0 and the error recoverable; the other fields stay.
  void setLastError(int type, const std::string& message);

 private:
  class Turn;

  mutable DLEMutex mutex_;  // Guards the rest. Never held during a callback.
  std::map<Type, std::vector<IDleIntercept*>> intercepts_;
  // It is the first one's turn. In order of arrival, so that busy workers cannot starve the monitor.
  std::deque<std::thread::id> line_;
  std::condition_variable_any lineMoved_;
  ErrorStruct lastError_;
};

}  // namespace miravel::dle
