#include "download/http/response_checks.h"

#include <algorithm>

#include "download/files/file_utils.h"
#include "download/logger.h"

namespace miravel::dle {
namespace {

using Kind = DLEErrorKind;
using os::HttpFailure;

enum Status {
  kContinue = 100,
  kFromIntermediary = 203,
  kUnauthorized = 401,
  kNotFound = 404,
  kProxyLoginRequired = 407,
  kRequestTimeOut = 408,
  kTooManyRequests = 429,
  kServiceUnavailable = 503,
  kGatewayTimeOut = 504,
};

constexpr const char* kUnknownError = "An unknown error has occured.";

struct HttpFailureRule {
  int code;
  Kind kind;
  const char* message;
  const char* logText = nullptr;
};

constexpr HttpFailureRule kHttpFailures[] = {
    {HttpFailure::kConnectionDropped, Kind::ConnectionError, "Connection Dropped",
     "Http connection dropped (-4 ISSUE encountered)"},
    {HttpFailure::kBadUrl, Kind::NotFound, "Could not retreive url for request/response."},
    {HttpFailure::kRedirectLoop, Kind::RedirectLoop, "A loop was detected during redirection."},
    {HttpFailure::kUnparsable, Kind::Unparsable, "Could not parse the request/response."},
    {HttpFailure::kAuthenticationUnsupported, Kind::Unauthorized,
     "The type of authentication to be applied to a request is not supported."},
    {HttpFailure::kBadUserName, Kind::Unauthorized,
     "The username was in a format not suitable for applying to the request."},
    {HttpFailure::kBadPassword, Kind::Unauthorized,
     "The password was in a format not suitable for applying to the request."},
    {HttpFailure::kProxyUnreachable, Kind::ServerUnreachable, "http 2094 error (http proxy may be set)",
     "Http -2094 encoutered: mapping it to server not reachable (this may be due to http proxy set by user)"},
};

std::optional<uint64_t> parseNumber(std::string_view text) {
  uint64_t number = 0;
  return !text.empty() && parseUnsignedDecimal(text, number) ? std::optional(number) : std::nullopt;
}

// Caches turn strong tags into weak ones and back, so the mark does not count.
bool namesOtherContent(std::string_view tag, std::string_view known) {
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  if (known.starts_with("W/")) known.remove_prefix(2);
  return !tag.empty() && !known.empty() && tag != known;
}

bool hasHeader(const std::vector<HTTPHeader>& headers, std::string_view name) {
  return std::ranges::any_of(headers,
                             [&](const HTTPHeader& header) { return os::equalsIgnoringCase(header.name, name); });
}

// Not every status of success brings the file. Some must have been asked for, and others, such as "No Content", cannot
// stand for a file that is known to have bytes.
bool answersPlainRequest(int status, const std::vector<HTTPHeader>& sent, const RemoteFile& file) {
  if (status == kStatusPartialContent) return hasHeader(sent, "Range");
  if (status == kStatusNotModified) return isConditional(sent);
  return status == kStatusOk || status == kFromIntermediary || file.size == 0;
}

// For the statuses with which a server asks to be tried again.
Kind kindWhenBusy(Kind inSegments, const DownloadPreferences& prefs) {
  if (prefs.noRetrialInEffect) return Kind::HttpError;
  return prefs.singleStreamInEffect ? Kind::BackOff : inSegments;
}

Kind kindOfStatus(int status, const DownloadPreferences& prefs) {
  if (status >= kStatusOk && status <= kStatusPartialContent) return Kind::None;
  switch (status) {
    case kContinue:
    case kStatusNotModified:
      return Kind::None;
    case kUnauthorized:
      return Kind::Unauthorized;
    case kNotFound:
      return Kind::NotFound;
    case kProxyLoginRequired:
      return Kind::ProxyAuthentication;
    case kRequestTimeOut:
      return kindWhenBusy(Kind::TimeOut, prefs);
    case kTooManyRequests:
      return kindWhenBusy(Kind::HttpError, prefs);
    case kServiceUnavailable:
    case kGatewayTimeOut:
      return kindWhenBusy(Kind::Intermittent, prefs);
    default:
      getDLELogger().error("", "Http error has occured - %d", status);
      return Kind::HttpError;
  }
}

void applyRetryAfter(DLEErrorInfo& error, const std::string& value, uint32_t longest) {
  int seconds = 0;
  stringToInt(value, seconds);
  error.retryAfterSeconds = static_cast<uint32_t>(std::max(seconds, 0));
  if (error.retryAfterSeconds <= longest) return;
  getDLELogger().info(
      "Value in Retry-After Header (%d) is greater than the Maximum Retryable value (%u). Treating it as a Fatal "
      "error.",
      seconds, longest);
  error.kind = Kind::HttpError;
}

DLEErrorInfo errorOfProtocol(int code) {
  const auto* const known = std::ranges::find(kHttpFailures, code, &HttpFailureRule::code);
  const HttpFailureRule rule =
      known != std::end(kHttpFailures) ? *known : HttpFailureRule{code, Kind::StreamError, kUnknownError};
  if (rule.logText) {
    getDLELogger().error("", "%s", rule.logText);
  } else {
    getDLELogger().error("", "Http error has occured - %d", code);
  }
  return {.kind = rule.kind, .code = code, .message = rule.message};
}

DLEErrorInfo errorOfSocket(const HttpFailure& failure) {
  const auto report = [&](Kind kind, const char* name) {
    getDLELogger().error("", "handleErrorDomainPosixError error has occured - %d %s", failure.code, name);
    return DLEErrorInfo{.kind = kind, .code = failure.code, .message = failure.message};
  };
  switch (failure.code) {
    case HttpFailure::kNetworkReset:
    case HttpFailure::kRefused:
      return report(Kind::ConnectionError, "ERROR_HTTP_CONNECTION_ERR");
    case HttpFailure::kTimedOut:
      return report(Kind::TimeOut, "HTTP Request Timeout");
    default:
      return report(Kind::ServerUnreachable, "ERROR_HTTP_SERVER_UNREACHABLE");
  }
}

DLEErrorInfo errorOfNameLookup(int code) {
  getDLELogger().error("", "NetDBError error has occured - %d", code);
  if (code != HttpFailure::kUnknownName) return {.kind = Kind::HttpError, .code = code, .message = kUnknownError};
  return {.kind = Kind::ServerUnreachable, .code = code, .message = "Network unavailable."};
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view text) {
  constexpr std::string_view kUnit = "bytes ";
  if (!os::equalsIgnoringCase(text.substr(0, kUnit.size()), kUnit)) return std::nullopt;
  text = os::trimmedField(text.substr(kUnit.size()));
  const size_t dash = text.find('-');
  const size_t slash = text.find('/', dash);
  if (slash == std::string_view::npos) return std::nullopt;

  const auto first = parseNumber(text.substr(0, dash));
  const auto last = parseNumber(text.substr(dash + 1, slash - dash - 1));
  const auto size = parseNumber(text.substr(slash + 1));
  if (!first || !last || !size || *first > *last || *last >= *size) return std::nullopt;
  return ContentRange{{*first, *last}, *size};
}

std::optional<uint64_t> contentLength(const os::HttpResponseHead& head) {
  return parseNumber(head.value("Content-Length"));
}

bool isConditional(const std::vector<HTTPHeader>& sent) {
  return hasHeader(sent, "If-None-Match") || hasHeader(sent, "If-Modified-Since");
}

std::optional<BodyLength> checkRangeAnswer(const os::HttpResponseHead& head, ByteRange asked, const RemoteFile& file) {
  if (namesOtherContent(head.value("ETag"), file.entityTag)) return std::nullopt;
  if (head.status == kStatusOk) {
    if (asked.length() != file.size || contentLength(head).value_or(file.size) != file.size) return std::nullopt;
    return BodyLength{file.size, file.size};
  }
  const std::optional<ContentRange> given = parseContentRange(head.value("Content-Range"));
  if (head.status != kStatusPartialContent || !given) return std::nullopt;
  if (given->range.first != asked.first || given->fileSize != file.size) return std::nullopt;
  return BodyLength{.least = asked.length(),
                    .most = std::min(asked.length(), given->range.length()),
                    .hasSurplus = given->range.last > asked.last};
}

std::optional<BodyLength> checkPlainAnswer(const os::HttpResponseHead& head, const std::vector<HTTPHeader>& sent,
                                           const RemoteFile& file) {
  if (!answersPlainRequest(head.status, sent, file)) return std::nullopt;
  // A body that simply ends with its connection can be told from a cut one by the probed size alone.
  const std::string encoding = head.value("Content-Encoding");
  const bool isEncoded = !encoding.empty() && !os::equalsIgnoringCase(encoding, "identity");
  const bool endsWithConnection =
      head.status == kStatusOk && !contentLength(head) && head.value("Transfer-Encoding").empty() && !isEncoded;
  return BodyLength{.least = endsWithConnection ? file.size : 0};
}

DLEErrorInfo errorOfStatus(const os::HttpResponseHead& head, const DownloadPreferences& prefs) {
  const Kind kind = kindOfStatus(head.status, prefs);
  if (kind == Kind::None) return {};
  getDLELogger().error("", "The error has come and the http error code is - %d", head.status);
  DLEErrorInfo error{.kind = kind, .code = head.status};
  if (kind == Kind::BackOff) applyRetryAfter(error, head.value("Retry-After"), prefs.maxRetryAfterInEffect);
  return error;
}

DLEErrorInfo errorOfFailure(const HttpFailure& failure) {
  switch (failure.domain) {
    case HttpFailure::Domain::Http:
      return errorOfProtocol(failure.code);
    case HttpFailure::Domain::Socket:
      return errorOfSocket(failure);
    case HttpFailure::Domain::NameLookup:
      return errorOfNameLookup(failure.code);
    case HttpFailure::Domain::Tls:
      break;
  }
  getDLELogger().error("", "SSL error has occured - %d: %s", failure.code, failure.message.c_str());
  return {.kind = Kind::HttpError, .code = failure.code, .message = failure.message};
}

}  // namespace miravel::dle
