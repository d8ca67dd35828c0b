// The outcome of a call into the system: a value, or the errno that says why there is none.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

namespace miravel::os {

struct Error {
  int number;
};

inline Error lastError() { return {errno}; }

// Tests true on success.
class Status {
 public:
  Status() = default;
  Status(Error error) : error_(error.number) {}

  explicit operator bool() const { return error_ == 0; }
  // The errno; 0 on success.
  int error() const { return error_; }
  std::string message() const { return std::generic_category().message(error_); }

 private:
  int error_ = 0;
};

// The status of a system call that answers -1 and sets errno when it fails.
inline Status statusOf(long result) { return result == -1 ? Status(lastError()) : Status(); }

template <typename T>
class Result : public Status {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : Status(error) {}

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T valueOr(T fallback) const { return value_.value_or(std::move(fallback)); }

 private:
  std::optional<T> value_;
};

// Repeats a system call for as long as a signal interrupts it: the signal handlers are the host's, not ours.
template <typename Call>
auto retryInterrupted(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

}  // namespace miravel::os
