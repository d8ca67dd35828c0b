// Keeps what the library sent, in order, for whoever waits for it. Any thread may call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "plugin.h"

namespace miravel::hosting {

class Inbox {
 public:
  using Filter = std::function<bool(const Message&)>;

  void add(const Message& message);
  // The first match that no earlier call has taken, whether it came before this call or comes within the limit.
  std::optional<Message> take(const Filter& matches, std::chrono::milliseconds limit);
  // Taken or not.
  std::vector<Message> all() const;

 private:
  mutable std::mutex mutex_;  // Guards what follows.
  std::condition_variable arrived_;
  std::vector<Message> messages_;
  std::vector<bool> taken_;
};

}  // namespace miravel::hosting
