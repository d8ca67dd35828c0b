#include "download/http/http_downloader.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "download/http/probe_retry.h"
#include "download/logger.h"
#include "os/cookies.h"

namespace miravel::dle {
namespace {

using Phase = os::HttpClient::Phase;
using os::HttpFailure;

constexpr std::chrono::seconds kLongestRead{10};
constexpr int kMostRedirects = 20;
constexpr int kRedirectStatuses[] = {301, 302, 303, 307, 308};
constexpr uint64_t kRangeTestLength = 2;
// What the client gave for one server is not for the eyes of another.
constexpr std::string_view kHostBoundHeaders[] = {"Authorization", "Cookie", "Host"};

HTTPHeader cookieHeader(const os::HttpUrl& url) {
  HTTPHeader header{"Cookie", ""};
  for (const os::Cookie& cookie : os::CookieStore::shared().cookiesFor(url)) {
    header.value += cookie.name + "=" + cookie.value + ";";
  }
  return header;
}

void removeHeader(std::vector<HTTPHeader>& headers, std::string_view name) {
  std::erase_if(headers, [&](const HTTPHeader& header) { return os::equalsIgnoringCase(header.name, name); });
}

bool isSameServer(const os::HttpUrl& from, const os::HttpUrl& to) {
  const bool isUpgrade = !from.secure && to.secure;
  return from.host == to.host && (isUpgrade || (from.secure == to.secure && from.port == to.port));
}

// None for any other answer, and for a redirect that leaves HTTP.
std::optional<os::HttpUrl> redirectTarget(const os::HttpResponseHead& head, const os::HttpUrl& from) {
  if (std::ranges::count(kRedirectStatuses, head.status) == 0) return std::nullopt;
  const std::string location = head.value("Location");
  return location.empty() ? std::nullopt : os::resolveHttpUrl(from, escapeIllegalBytes(location));
}

}  // namespace

HTTPDownloader::HTTPDownloader(os::HttpClient& connection, const ProxyManagerWrapper& proxies,
                               std::shared_ptr<const DownloadPreferences> prefs, const std::stop_token& stop)
    : connection_(connection),
      proxies_(proxies),
      prefs_(std::move(prefs)),
      onStop_(stop, [this] { cancelRequest(); }) {}

HTTPDownloader::~HTTPDownloader() { connection_.abandon(); }

bool HTTPDownloader::getRemoteFileSize(uint64_t& size) {
  if (!createAndSendRequest(prefs_->server.path) || error_.kind != DLEErrorKind::None || !head_) return false;
  size = contentLength(*head_).value_or(0);
  return true;
}

bool HTTPDownloader::createAndSendRequest(const std::string& path) {
  UrlParts target = prefs_->server;
  if (!path.empty()) target.path = path;
  return sendHead(target, prefs_->getHeaderArray());
}

bool HTTPDownloader::setCookieFromURL(const std::string& url) {
  UrlParts target = UrlParts::split(url, prefs_->server.https);
  if (target.host.empty()) target.host = prefs_->server.host;
  if (target.path.empty()) target.path = prefs_->server.path;
  return sendHead(target, {});
}

bool HTTPDownloader::checkByteRangeSupport(uint64_t size, bool sendHeadFirst) {
  fnx::Logger& log = getDLELogger();
  if ((sendHeadFirst || !head_) && !createAndSendRequest(prefs_->server.path)) return false;
  log.trace(
      "Header Field for Accept-Ranges is %s But skipping it as it can be wrong if the Firewall/Proxy is there in "
      "network",
      getResponseHeaderValue("Accept-Ranges").c_str());
  if (size < kRangeTestLength) return true;

  const RemoteFile file{size, getResponseHeaderValue("ETag")};
  ProbeRetry retry;
  while (!fetchLastBytes(file) && retry.mayPass(error_)) {
    log.warn("",
             "Byte-Range Call: some intermittent error while fetching remote file size. Retrying now. Error code is %d "
             "and error type is %d",
             error_.code, static_cast<int>(error_.kind));
    if (!ProbeRetry::pause(cancel_.get_token())) return false;
    if (retry.isExhausted()) {
      log.warn("", "Byte-Range Call: Retry Count: %d reached for byte and total time taken in seconds is %d",
               retry.failures(), retry.seconds());
      return false;
    }
  }
  if (!head_) return false;
  const bool isRange = head_->status == kStatusPartialContent && contentLength(*head_) == kRangeTestLength;
  if (isRange && error_.kind == DLEErrorKind::None) return true;
  log.warn("", "Status Code: %d and Content-Length: %s does not match the criteria of byte range acceptance by server",
           head_->status, head_->value("Content-Length").c_str());
  return false;
}

bool HTTPDownloader::sendRangeRequest(ByteRange range, const RemoteFile& file) {
  std::vector<HTTPHeader> headers = prefs_->getHeaderArray();
  headers.insert(headers.begin(), {"Range", "bytes=" + std::to_string(range.first) + "-" + std::to_string(range.last)});
  return send(prefs_->server, {.headers = std::move(headers), .range = range, .file = file});
}

bool HTTPDownloader::sendGetRequest(uint64_t knownSize) {
  return send(prefs_->server, {.headers = prefs_->getHeaderArray(), .file = {.size = knownSize}});
}

// The watchdog looks after a segment's range, and counts its dead connections. Nobody else watches a single stream.
HTTPDownloader::ReadResult HTTPDownloader::readResponse(std::span<char> buffer, size_t& count) {
  return receive(buffer, count, kLongestRead, exchange_.request.range ? Silence::LeftToWatchdog : Silence::TimesOut);
}

std::string HTTPDownloader::getResponseHeaderValue(std::string_view name) const {
  if (head_) return head_->value(name);
  getDLELogger().error("", "Response Header found Empty in Dictionary");
  return {};
}

void HTTPDownloader::cancelRequest() {
  if (cancel_.request_stop()) connection_.wake();
}

bool HTTPDownloader::sendHead(const UrlParts& target, std::vector<HTTPHeader> headers) {
  if (send(target, {.method = os::HttpMethod::Head, .headers = std::move(headers)})) awaitHead();
  return head_.has_value();
}

bool HTTPDownloader::fetchLastBytes(const RemoteFile& file) {
  return sendRangeRequest({file.size - kRangeTestLength, file.size - 1}, file) && awaitHead();
}

// Reads until there is a head, and tells whether it passed.
bool HTTPDownloader::awaitHead() {
  char body[kRangeTestLength];
  while (!head_) {
    if (size_t count = 0; receive(body, count, kLongestSilence, Silence::TimesOut) == ReadResult::Failed) return false;
  }
  return true;
}

bool HTTPDownloader::send(const UrlParts& target, Request request) {
  exchange_ = {.request = std::move(request)};
  head_.reset();
  error_ = {};
  if (cancel_.stop_requested()) return false;
  std::optional<os::HttpUrl> url = target.host.empty() ? std::nullopt : os::parseHttpUrl(target.compose());
  if (!url) {
    failWith(HttpFailure::kBadUrl);
    return false;
  }
  exchange_.url = std::move(*url);
  exchange_.open = true;
  startHop();
  return true;
}

void HTTPDownloader::startHop() {
  const std::shared_ptr<ProxyManager> proxies = proxies_.get();
  os::HttpRequest hop{.method = exchange_.request.method,
                      .url = exchange_.url.text,
                      .headers = {cookieHeader(exchange_.url), {"User-Agent", prefs_->userAgent}},
                      .proxy = proxies ? proxies->proxyFor(exchange_.url.text) : "",
                      .proxyUserName = prefs_->proxyUserName,
                      .proxyPassword = prefs_->proxyPassword};
  for (const HTTPHeader& header : exchange_.request.headers) {
    removeHeader(hop.headers, header.name);
    hop.headers.push_back(header);
  }
  connection_.start(hop);
}

bool HTTPDownloader::followRedirect(const os::HttpUrl& next) {
  if (++exchange_.redirects > kMostRedirects) {
    failWith(HttpFailure::kRedirectLoop);
    return false;
  }
  if (!isSameServer(exchange_.url, next)) {
    for (const std::string_view name : kHostBoundHeaders) removeHeader(exchange_.request.headers, name);
  }
  exchange_.url = next;
  startHop();
  return true;
}

HTTPDownloader::ReadResult HTTPDownloader::receive(std::span<char> buffer, size_t& count, os::Clock::duration longest,
                                                   Silence silence) {
  count = 0;
  if (cancel_.stop_requested()) return ReadResult::Failed;
  if (!exchange_.open) {
    error_ = {.kind = DLEErrorKind::NotReady};
    return ReadResult::NotReady;
  }
  if (silence == Silence::TimesOut) longest = std::min(longest, kLongestSilence - exchange_.silence);

  // A byte beyond the range has to go somewhere to be noticed.
  char excess = 0;
  const os::Clock::time_point began = os::Clock::now();
  const size_t arrived = connection_.receive(buffer.empty() ? std::span(&excess, 1) : buffer, longest);
  const std::optional<os::HttpResponseHead>& head = connection_.head();
  const bool isNewHead = head && !head_;
  const std::optional<os::HttpUrl> next = isNewHead ? redirectTarget(*head, exchange_.url) : std::nullopt;
  // A redirect is no answer yet, or a server could hold a request for one time-out at each of its hops.
  const bool hasNews = !next && (arrived > 0 || isNewHead);
  exchange_.silence = hasNews ? os::Clock::duration::zero() : exchange_.silence + (os::Clock::now() - began);
  if (silence == Silence::TimesOut && exchange_.silence >= kLongestSilence && connection_.phase() == Phase::Receiving) {
    fail(errorOfFailure(HttpFailure::ofSocket(ETIMEDOUT)));
    return ReadResult::Failed;
  }
  if (next) {
    os::CookieStore::shared().store(exchange_.url, *head);
    return followRedirect(*next) ? ReadResult::More : ReadResult::Failed;
  }
  if (isNewHead && !examineHead(head_.emplace(*head))) return ReadResult::Failed;
  const ReadResult result = examineBody(arrived);
  if (result != ReadResult::Failed) count = arrived;
  return result;
}

bool HTTPDownloader::examineHead(const os::HttpResponseHead& head) {
  if (DLEErrorInfo error = errorOfStatus(head, *prefs_); error.kind != DLEErrorKind::None) {
    fail(std::move(error));
    return false;
  }
  os::CookieStore::shared().store(exchange_.url, head);

  const Request& request = exchange_.request;
  if (request.method == os::HttpMethod::Head) return true;
  const std::optional<BodyLength> length = request.range ? checkRangeAnswer(head, *request.range, request.file)
                                                         : checkPlainAnswer(head, request.headers, request.file);
  if (!length) {
    refuseAnswer();
    return false;
  }
  exchange_.length = *length;
  return true;
}

HTTPDownloader::ReadResult HTTPDownloader::examineBody(size_t arrived) {
  const BodyLength& length = exchange_.length;
  exchange_.received += arrived;
  if (exchange_.received > length.most) {
    refuseAnswer();
    return ReadResult::Failed;
  }
  const Phase phase = connection_.phase();
  const bool hasEnough = length.hasSurplus && exchange_.received == length.most;
  if (hasEnough || (phase == Phase::Complete && exchange_.received >= length.least)) {
    exchange_.open = false;
    return ReadResult::Complete;
  }
  if (phase == Phase::Receiving) return ReadResult::More;

  if (phase == Phase::Failed) {
    fail(errorOfFailure(connection_.failure()));
  } else {
    failWith(HttpFailure::kConnectionDropped);
  }
  return ReadResult::Failed;
}

void HTTPDownloader::fail(DLEErrorInfo error) {
  error_ = std::move(error);
  exchange_.open = false;
  connection_.abandon();
}

void HTTPDownloader::failWith(int protocolCode) { fail(errorOfFailure({HttpFailure::Domain::Http, protocolCode})); }

void HTTPDownloader::refuseAnswer() {
  const int status = head_ ? head_->status : 0;
  getDLELogger().error("", "The answer with the status %d does not hold the bytes that were asked for", status);
  fail({.kind = DLEErrorKind::HttpError, .code = status});
}

}  // namespace miravel::dle
