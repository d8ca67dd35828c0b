// A lock within the process. One with a name may be entered again by the thread that holds it; one without may not.
#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace miravel::FNXUtils {

class NativeCriticalSection {
 public:
  explicit NativeCriticalSection(std::string name = {}) : name_(std::move(name)) {}

  void enter() { name_.empty() ? plain_.lock() : recursive_.lock(); }
  void leave() { name_.empty() ? plain_.unlock() : recursive_.unlock(); }

  // For std::lock_guard and its kin.
  void lock() { enter(); }
  void unlock() { leave(); }

 private:
  const std::string name_;
  std::recursive_mutex recursive_;
  std::mutex plain_;
};

}  // namespace miravel::FNXUtils
