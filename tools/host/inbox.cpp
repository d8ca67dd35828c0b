#include "inbox.h"

namespace miravel::hosting {

void Inbox::add(const Message& message) {
  const std::lock_guard lock(mutex_);
  messages_.push_back(message);
  taken_.push_back(false);
  arrived_.notify_all();
}

std::optional<Message> Inbox::take(const Filter& matches, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  size_t next = 0;
  const bool found = arrived_.wait_for(lock, limit, [&] {
    while (next < messages_.size() && (taken_[next] || !matches(messages_[next]))) ++next;
    return next < messages_.size();
  });
  if (!found) return std::nullopt;
  taken_[next] = true;
  return messages_[next];
}

std::vector<Message> Inbox::all() const {
  const std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace miravel::hosting
