#include "download/state/client_link.h"

#include <algorithm>
#include <array>
#include <exception>

#include "download/logger.h"

namespace miravel::dle {
namespace {

// An exception counts as a rejection, and must not take the engine's thread with it.
int call(IDleIntercept& intercept, ClientLink::Type type, const void* data, size_t length) {
  try {
    return intercept.execute(type, data, static_cast<unsigned int>(length));
  } catch (const std::exception& error) {
    getDLELogger().error("", "The callback of type %d threw an exception: %s", type, error.what());
    return IDleIntercept::kEndDispatch;
  }
}

}  // namespace

// A place in the line. Construction ends when the turn has come or the stop was requested.
class ClientLink::Turn {
 public:
  Turn(ClientLink& link, const std::stop_token& stop) : link_(link), nested_(link.isInsideCallback()) {
    if (nested_) return;
    std::unique_lock lock(link_.mutex_);
    link_.line_.push_back(thread_);
    link_.lineMoved_.wait(lock, stop, [&] { return link_.line_.front() == thread_; });
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  ~Turn() {
    if (nested_) return;
    const std::lock_guard lock(link_.mutex_);
    std::erase(link_.line_, thread_);
    link_.lineMoved_.notify_all();
  }

 private:
  ClientLink& link_;
  const bool nested_;
  const std::thread::id thread_ = std::this_thread::get_id();
};

bool ClientLink::addDLEIntercept(Type type, IDleIntercept* intercept) {
  if (!intercept) {
    setLastError(DLEErrorType::kInvalidParameter, "target object is null");
    getDLELogger().warn("", "DownloadGlobalData::addDLEIntercept : invalid param. intercept is null");
    return false;
  }
  const std::lock_guard lock(mutex_);
  intercepts_[type].push_back(intercept);
  return true;
}

std::optional<int> ClientLink::fireIntercept(Type type, const void* data, size_t length, const std::stop_token& stop) {
  std::vector<IDleIntercept*> intercepts;
  if (const std::lock_guard lock(mutex_); intercepts_.contains(type)) intercepts = intercepts_[type];
  if (intercepts.empty()) return 0;

  const Turn turn(*this, stop);
  int answer = 0;
  for (IDleIntercept* intercept : intercepts) {
    if (stop.stop_requested()) return std::nullopt;
    answer = call(*intercept, type, data, length);
    if (answer == IDleIntercept::kEndDispatch) break;
  }
  return answer;
}

bool ClientLink::checksSegments() const {
  const std::lock_guard lock(mutex_);
  return std::ranges::any_of(
      std::array{IDleIntercept::INTERCEPT_SEGMENT_RECEIVED, IDleIntercept::INTERCEPT_SEGMENT_WRITTEN},
      [&](Type type) { return intercepts_.contains(type) && !intercepts_.at(type).empty(); });
}

bool ClientLink::isInsideCallback() const {
  const std::lock_guard lock(mutex_);
  return !line_.empty() && line_.front() == std::this_thread::get_id();
}

void ClientLink::waitForCallbacks() { const Turn turn(*this, {}); }

ErrorStruct ClientLink::lastError() const {
  const std::lock_guard lock(mutex_);
  return lastError_;
}

void ClientLink::setLastError(const ErrorStruct& error) {
  const std::lock_guard lock(mutex_);
  lastError_ = error;
}

void ClientLink::setLastError(int type, const std::string& message) {
  const std::lock_guard lock(mutex_);
  lastError_.errorType = type;
  lastError_.errorCode = 0;
  lastError_.errorMessage = message;
  lastError_.recoverable = true;
}

}  // namespace miravel::dle
