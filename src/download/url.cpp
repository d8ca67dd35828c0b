#include "download/url.h"

#include <algorithm>

#include "download/files/file_utils.h"
#include "os/http_message.h"

namespace miravel::dle {
namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kIllegalCharacters = "\"<>\\^`{|}";
constexpr std::string_view kHexDigits = "0123456789ABCDEFabcdef";

int defaultPort(bool https) { return https ? 443 : 80; }

bool startsWithEscape(std::string_view text) {
  return text.size() >= 3 && text.substr(1, 2).find_first_not_of(kHexDigits) == std::string_view::npos;
}

bool startsWithIllegalByte(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text.front());
  if (byte == '%') return !startsWithEscape(text);
  return byte <= ' ' || byte > '~' || kIllegalCharacters.find(text.front()) != std::string_view::npos;
}

}  // namespace

UrlParts UrlParts::split(std::string_view url, bool httpsByDefault) {
  UrlParts parts{.https = httpsByDefault};
  if (const size_t end = url.find(kSchemeEnd); end != std::string_view::npos) {
    parts.https = os::equalsIgnoringCase(os::trimmedField(url.substr(0, end)), "https");
    url.remove_prefix(end + kSchemeEnd.size());
  }
  const size_t slash = std::min(url.find('/'), url.size());
  parts.host = url.substr(0, slash);
  parts.path = url.substr(std::min(slash + 1, url.size()));
  parts.port = defaultPort(parts.https);

  // The colons of a login and of an IPv6 address start no port.
  const size_t colon = parts.host.find_last_of(":@]");
  if (colon != std::string::npos && parts.host[colon] == ':') {
    if (colon + 1 < parts.host.size()) stringToInt(parts.host.substr(colon + 1), parts.port);
    parts.host.resize(colon);
  }
  return parts;
}

std::string UrlParts::compose() const {
  const std::string portText = port == defaultPort(https) ? "" : ":" + std::to_string(port);
  return (https ? "https://" : "http://") + host + portText + "/" + escapeIllegalBytes(path);
}

std::string escapeIllegalBytes(std::string_view text) {
  std::string escaped;
  for (; !text.empty(); text.remove_prefix(1)) {
    const auto byte = static_cast<unsigned char>(text.front());
    if (startsWithIllegalByte(text)) {
      escaped += {'%', kHexDigits[byte / 16], kHexDigits[byte % 16]};
    } else {
      escaped += text.front();
    }
  }
  return escaped;
}

std::string withoutPassword(std::string url) {
  const size_t schemeEnd = url.find(kSchemeEnd);
  const size_t host = schemeEnd == std::string::npos ? 0 : schemeEnd + kSchemeEnd.size();
  const size_t colon = url.find(':', host);
  const size_t at = url.rfind('@', url.find('/', host));
  if (at != std::string::npos && colon < at) url.replace(colon + 1, at - colon - 1, "***");
  return url;
}

}  // namespace miravel::dle
