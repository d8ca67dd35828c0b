#include "os/http_message.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>

namespace miravel::os {
namespace {

std::string_view takeLine(std::string_view& text) {
  const size_t end = std::min(text.find('\n'), text.size());
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return line;
}

std::optional<int> parseStatusLine(std::string_view line) {
  constexpr size_t kStatusDigits = 3;
  const size_t blank = line.find(' ');
  if (!equalsIgnoringCase(line.substr(0, 5), "HTTP/") || blank == std::string_view::npos) return std::nullopt;
  const std::string_view rest = trimmedField(line.substr(blank));
  unsigned status = 0;
  const char* const end = std::from_chars(rest.data(), rest.data() + rest.size(), status).ptr;
  if (end - rest.data() != kStatusDigits) return std::nullopt;
  return static_cast<int>(status);
}

class UrlParser {
 public:
  UrlParser() {
    if (!url_) throw std::bad_alloc();
  }

  // A relative text is resolved against what was set before.
  bool set(const std::string& text, unsigned flags) {
    return text.find('\0') == std::string::npos &&
           curl_url_set(url_.get(), CURLUPART_URL, text.c_str(), flags) == CURLUE_OK;
  }

  std::optional<HttpUrl> httpUrl() const {
    const std::string scheme = part(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    HttpUrl url{.text = part(CURLUPART_URL),
                .secure = scheme == "https",
                .host = part(CURLUPART_HOST),
                .path = part(CURLUPART_PATH)};
    std::ranges::transform(url.host, url.host.begin(), lowerAscii);
    const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    std::from_chars(port.data(), port.data() + port.size(), url.port);
    return url;
  }

 private:
  std::string part(CURLUPart which, unsigned flags = 0) const {
    char* text = nullptr;
    if (curl_url_get(url_.get(), which, &text, flags) != CURLUE_OK) return {};
    const std::unique_ptr<char, decltype(&curl_free)> owner(text, curl_free);
    return text;
  }

  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url_{curl_url(), curl_url_cleanup};
};

}  // namespace

std::string_view trimmedField(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
  return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

std::string HttpResponseHead::value(std::string_view name) const {
  for (const HttpHeader& header : headers) {
    if (equalsIgnoringCase(header.name, name)) return header.value;
  }
  return {};
}

std::optional<HttpResponseHead> parseResponseHead(std::string_view text) {
  const std::optional<int> status = parseStatusLine(takeLine(text));
  if (!status) return std::nullopt;
  HttpResponseHead head{.status = *status};
  while (!text.empty()) {
    const std::string_view line = takeLine(text);
    const bool continuesLast = line.starts_with(' ') || line.starts_with('\t');
    if (continuesLast) {
      if (!head.headers.empty()) head.headers.back().value.append(" ").append(trimmedField(line));
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      head.headers.push_back({std::string(line.substr(0, colon)), std::string(trimmedField(line.substr(colon + 1)))});
    }
  }
  return head;
}

std::optional<HttpUrl> parseHttpUrl(const std::string& text) {
  UrlParser parser;
  return parser.set(text, CURLU_PATH_AS_IS) ? parser.httpUrl() : std::nullopt;
}

std::optional<HttpUrl> resolveHttpUrl(const HttpUrl& base, const std::string& location) {
  UrlParser parser;
  return parser.set(base.text, CURLU_PATH_AS_IS) && parser.set(location, 0) ? parser.httpUrl() : std::nullopt;
}

std::optional<int64_t> parseHttpDate(const std::string& text) {
  const time_t time = curl_getdate(text.c_str(), nullptr);
  return time == -1 ? std::nullopt : std::optional<int64_t>(time);
}

}  // namespace miravel::os
