#include "os/cookies.h"

#include <libpsl.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <utility>

namespace miravel::os {
namespace {

constexpr size_t kLongestCookie = 4096;
constexpr size_t kMostCookies = 3000;

// The trimmed text before the first separator, and the text after it.
std::pair<std::string_view, std::string_view> splitAt(std::string_view text, char separator) {
  const size_t at = text.find(separator);
  return {trimmedField(text.substr(0, at)), at == std::string_view::npos ? "" : trimmedField(text.substr(at + 1))};
}

bool isControl(char c) { return static_cast<unsigned char>(c) < ' ' && c != '\t'; }

bool isBelowDomain(std::string_view host, std::string_view domain) {
  if (host.size() <= domain.size()) return false;
  const size_t start = host.size() - domain.size();
  return host[start - 1] == '.' && equalsIgnoringCase(host.substr(start), domain);
}

bool isWithinPath(std::string_view path, std::string_view scope) {
  return path.starts_with(scope) && (path.size() == scope.size() || scope.ends_with('/') || path[scope.size()] == '/');
}

std::string defaultPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A host speaks for itself and for the domains above it, short of a public suffix such as "co.uk".
bool setDomain(Cookie& cookie, std::string_view domain, const std::string& host) {
  if (domain.starts_with('.')) domain.remove_prefix(1);
  if (domain.empty()) return true;
  if (!equalsIgnoringCase(domain, host) && !isBelowDomain(host, domain)) return false;
  cookie.domain = host.substr(host.size() - domain.size());
  cookie.hostOnly = psl_is_public_suffix(psl_builtin(), cookie.domain.c_str()) != 0;
  return psl_is_cookie_domain_acceptable(psl_builtin(), host.c_str(), cookie.domain.c_str()) != 0;
}

std::optional<int64_t> expiryAfter(std::string_view seconds, int64_t now) {
  int64_t age = 0;
  if (std::from_chars(seconds.data(), seconds.data() + seconds.size(), age).ec != std::errc()) return std::nullopt;
  return now + std::clamp<int64_t>(age, 0, INT64_MAX - now);
}

bool appliesTo(const Cookie& cookie, const HttpUrl& url) {
  const bool hostMatches = url.host == cookie.domain || (!cookie.hostOnly && isBelowDomain(url.host, cookie.domain));
  return hostMatches && isWithinPath(url.path, cookie.path) && (url.secure || !cookie.secure);
}

}  // namespace

std::optional<Cookie> parseSetCookie(std::string_view text, const HttpUrl& origin, int64_t now) {
  if (text.size() > kLongestCookie || std::ranges::any_of(text, isControl)) return std::nullopt;
  auto [pair, attributes] = splitAt(text, ';');
  const auto [name, value] = splitAt(pair, '=');
  if (name.empty() || name.size() == pair.size()) return std::nullopt;

  Cookie cookie{
      .name = std::string(name), .value = std::string(value), .domain = origin.host, .path = defaultPath(origin.path)};
  std::optional<int64_t> byAge;
  std::optional<int64_t> byDate;
  while (!attributes.empty()) {
    const auto [attribute, rest] = splitAt(attributes, ';');
    const auto [key, setting] = splitAt(attribute, '=');
    attributes = rest;
    if (equalsIgnoringCase(key, "Domain") && !setDomain(cookie, setting, origin.host)) return std::nullopt;
    if (equalsIgnoringCase(key, "Path") && setting.starts_with('/')) cookie.path = setting;
    if (equalsIgnoringCase(key, "Secure")) cookie.secure = true;
    if (equalsIgnoringCase(key, "Max-Age")) byAge = expiryAfter(setting, now);
    if (equalsIgnoringCase(key, "Expires")) byDate = parseHttpDate(std::string(setting));
  }
  cookie.expires = byAge.value_or(byDate.value_or(cookie.expires));
  return cookie;
}

CookieStore& CookieStore::shared() {
  static auto* const store = new CookieStore;
  return *store;
}

void CookieStore::store(const HttpUrl& origin, const HttpResponseHead& response) {
  for (const HttpHeader& header : response.headers) {
    if (!equalsIgnoringCase(header.name, "Set-Cookie")) continue;
    if (auto cookie = parseSetCookie(header.value, origin, std::time(nullptr))) add(std::move(*cookie));
  }
}

void CookieStore::add(Cookie cookie) {
  const std::lock_guard lock(mutex_);
  const auto earlier = std::ranges::find_if(cookies_, [&](const Cookie& other) {
    return other.name == cookie.name && other.domain == cookie.domain && other.path == cookie.path;
  });
  if (earlier != cookies_.end()) {
    *earlier = std::move(cookie);
  } else {
    cookies_.push_back(std::move(cookie));
  }
  std::erase_if(cookies_, [now = std::time(nullptr)](const Cookie& other) { return other.expires <= now; });
  if (cookies_.size() > kMostCookies) cookies_.erase(cookies_.begin());
}

std::vector<Cookie> CookieStore::cookiesFor(const HttpUrl& url) const {
  const int64_t now = std::time(nullptr);
  std::vector<Cookie> chosen;
  const std::lock_guard lock(mutex_);
  for (const Cookie& cookie : cookies_) {
    if (cookie.expires > now && appliesTo(cookie, url)) chosen.push_back(cookie);
  }
  std::ranges::stable_sort(chosen, std::greater(), [](const Cookie& cookie) { return cookie.path.size(); });
  return chosen;
}

}  // namespace miravel::os
