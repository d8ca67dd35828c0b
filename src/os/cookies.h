// Cookies, kept in memory by the rules of RFC 6265. Any thread may use a store.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/http_message.h"

namespace miravel::os {

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  bool hostOnly = true;
  std::string path;
  bool secure = false;
  int64_t expires = INT64_MAX;  // In seconds since 1970.
};

// Reads the value of a "Set-Cookie" header. None when it is malformed or names a domain that `origin` does not speak
// for.
std::optional<Cookie> parseSetCookie(std::string_view text, const HttpUrl& origin, int64_t now);

class CookieStore {
 public:
  // The one that all requests of the process share. It is never destroyed.
  static CookieStore& shared();

  void store(const HttpUrl& origin, const HttpResponseHead& response);
  // Those with longer paths first, then the older ones.
  std::vector<Cookie> cookiesFor(const HttpUrl& url) const;

 private:
  void add(Cookie cookie);

  mutable std::mutex mutex_;
  std::vector<Cookie> cookies_;  // Oldest first. Guarded by mutex_.
};

}  // namespace miravel::os
