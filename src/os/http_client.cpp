/*
 * Turns libcurl's pushed delivery of an HTTP answer into one that the caller pulls. A request is
 * set up on one reused easy handle and added to a multi handle; each receive then drives libcurl
 * on the caller's own thread, and its callbacks gather the head and copy the body into the
 * caller's buffer. When the transfer ends, finish settles phase, head and failure and takes the
 * easy handle out again, while the multi handle keeps connections for the next request.
 */
#include "os/http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <new>
#include <system_error>
#include <utility>

#include "os/settings.h"

namespace miravel::os {
namespace {

using Domain = HttpFailure::Domain;

constexpr long kReceiveBufferSize = 256L * 1024;
// Bounds the text of a single head, in bytes; an interim head and the one after it are measured
// apart.
constexpr size_t kLongestHead = 512 * 1024;
constexpr int kFirstFinalStatus = 200;
constexpr int kFirstErrorStatus = 400;
constexpr int kUnauthorized = 401;
constexpr int kProxyLoginRequired = 407;

struct SocketCode {
  int errorNumber;
  int code;
};

constexpr SocketCode kSocketCodes[] = {
    {EADDRNOTAVAIL, 49},
    {ENETDOWN, 50},
    {ENETUNREACH, 51},
    {ENETRESET, HttpFailure::kNetworkReset},
    {ECONNABORTED, 53},
    {ECONNRESET, 54},
    {ETIMEDOUT, HttpFailure::kTimedOut},
    {ECONNREFUSED, HttpFailure::kRefused},
    {EHOSTDOWN, 64},
    {EHOSTUNREACH, 65},
};

// TLS errors and results without a case of their own keep libcurl's number as their code. The
// errno value matters only when connecting failed, and 0 there is taken as a refused connection.
HttpFailure failureOf(CURLcode result, int errorNumber) {
  const std::string message = curl_easy_strerror(result);
  switch (result) {
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::ofSocket(errorNumber != 0 ? errorNumber : ECONNREFUSED);
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::ofSocket(ETIMEDOUT);
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_RECV_ERROR:
      return {Domain::Http, HttpFailure::kConnectionDropped, message};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
    case CURLE_OUT_OF_MEMORY:  // Also how libcurl refuses a header line that is too long.
      return {Domain::Http, HttpFailure::kUnparsable, message};
    case CURLE_URL_MALFORMAT:
      return {Domain::Http, HttpFailure::kBadUrl, message};
    case CURLE_AUTH_ERROR:
    case CURLE_LOGIN_DENIED:
      return {Domain::Http, HttpFailure::kAuthenticationUnsupported, message};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return {Domain::Http, HttpFailure::kProxyUnreachable, message};
    case CURLE_COULDNT_RESOLVE_HOST:
      return {Domain::NameLookup, HttpFailure::kUnknownName, message};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CIPHER:
      return {Domain::Tls, result, message};
    default:
      return {Domain::Http, result, message};
  }
}

// libcurl is never shut down: the host may be using it too.
template <typename Handle>
Handle* createHandle(Handle* (*create)()) {
  // The local static is set up once even when several threads arrive together. A failed
  // initialization is remembered, so later calls throw as well.
  static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
  Handle* const handle = initialized == CURLE_OK ? create() : nullptr;
  if (!handle) throw std::bad_alloc();
  return handle;
}

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  // The flag is set as the socket is made, so that a program started by another thread at that
  // moment cannot inherit it. A result of -1 is what libcurl knows as a bad socket.
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList makeHeaderList(const std::vector<HttpHeader>& headers) {
  HeaderList list(nullptr, curl_slist_free_all);
  for (const auto& [name, value] : headers) {
    // "Name:" would tell libcurl to leave the header out; "Name;" sends it empty.
    std::string line = name;
    line += trimmedField(value).empty() ? ";" : ": " + value;
    curl_slist* const first = curl_slist_append(list.get(), line.c_str());
    if (!first) throw std::bad_alloc();
    // Each append returns the first node again. Only the first result is taken over, since a reset
    // to the same pointer would free the list in use.
    if (!list) list.reset(first);
  }
  return list;
}

}  // namespace

HttpFailure HttpFailure::ofSocket(int errorNumber) {
  // A number that is not in the table goes out unchanged. ETIMEDOUT, for example, goes out as 60,
  // but the message is still looked up by the system's own number.
  const auto* known = std::ranges::find(kSocketCodes, errorNumber, &SocketCode::errorNumber);
  return {Domain::Socket, known != std::end(kSocketCodes) ? known->code : errorNumber,
          std::generic_category().message(errorNumber)};
}

// libcurl pushes what it receives, while our caller pulls. Bytes go straight into the caller's buffer. Of a delivery
// that does not fit, the rest is held back; a delivery that finds no room pauses the transfer, which keeps its bytes in
// libcurl and reads nothing more until the caller makes room. So what waits for the caller is one delivery at most, and
// what libcurl read last, however far the caller falls behind.
class HttpClient::Transfer {
 public:
  // These options stay on the easy handle for every request. The empty CURLOPT_NOPROXY overrides
  // the environment's exceptions, and suppressing the CONNECT heads keeps addHeadLine from taking
  // a proxy's 200 for the final answer. The callbacks hold `this`, so a Transfer must stay at one
  // address.
  Transfer() {
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_QUICK_EXIT, 1L);  // Abandoning a request does not wait for its name lookup.
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    set(CURLOPT_NOPROXY, "");
    set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_OPENSOCKETFUNCTION, openSocket);
    set(CURLOPT_HEADERFUNCTION, deliver<&Transfer::addHeadLine>);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, deliver<&Transfer::addBody>);
    set(CURLOPT_WRITEDATA, this);
    // libcurl copies string options, so the text need not outlive the block. The TLS connection to
    // a proxy has settings of its own, hence the pairs.
    if (const auto file = settings::variable("SSL_CERT_FILE")) {
      set(CURLOPT_CAINFO, file->c_str());
      set(CURLOPT_PROXY_CAINFO, file->c_str());
    }
    if (const auto folder = settings::variable("SSL_CERT_DIR")) {
      set(CURLOPT_CAPATH, folder->c_str());
      set(CURLOPT_PROXY_CAPATH, folder->c_str());
    }
  }

  ~Transfer() { detach(); }

  void start(const HttpRequest& request) {
    // Must come first: libcurl only borrows the header list, and the next line frees the old one.
    // It also leaves the phase Failed should a later step throw.
    abandon();
    headers_ = makeHeaderList(request.headers);
    // If either part is given, both are set, even an empty one; otherwise null clears the login of
    // the request before. CURLOPT_HTTPGET likewise undoes the CURLOPT_NOBODY of an earlier HEAD.
    const bool hasLogin = !request.proxyUserName.empty() || !request.proxyPassword.empty();
    set(CURLOPT_URL, request.url.c_str());
    set(request.method == HttpMethod::Head ? CURLOPT_NOBODY : CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTPHEADER, headers_.get());
    set(CURLOPT_PROXY, request.proxy.c_str());
    set(CURLOPT_PROXYUSERNAME, hasLogin ? request.proxyUserName.c_str() : nullptr);
    set(CURLOPT_PROXYPASSWORD, hasLogin ? request.proxyPassword.c_str() : nullptr);
    if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) throw std::bad_alloc();
    phase_ = Phase::Receiving;
  }

  size_t receive(std::span<char> buffer, Clock::duration longest) {
    room_ = buffer;
    // Held-back bytes go out before anything newer. With 250 waiting and a buffer of 100, this
    // call copies 100, keeps 150 and returns without touching the network.
    heldBack_.erase(0, fill(heldBack_));
    if (heldBack_.empty() && paused_) resume();
    // Bytes that still wait for room are news enough.
    if (room_.size() == buffer.size() && heldBack_.empty() && !paused_) awaitNews(Clock::now() + longest);
    // What is no longer room was filled. Clearing room_ in the same step keeps a later callback
    // from writing into a buffer that the caller has taken back.
    return buffer.size() - std::exchange(room_, {}).size();
  }

  size_t heldBack() const { return heldBack_.size(); }

  // Returns to the state of a new Transfer, except that woken_ is left alone: a wake that came
  // between two requests still counts.
  void abandon() {
    detach();
    phase_ = Phase::Failed;
    failure_ = {Domain::Http, HttpFailure::kConnectionDropped};
    headText_.clear();
    head_.reset();
    heldBack_.clear();
  }

  void wake() {
    // The flag is set before the poll is interrupted; the other way round, awaitNews could look at
    // it too early and go back to sleep.
    woken_ = true;
    curl_multi_wakeup(multi_.get());
  }

  // An ended transfer still counts as Receiving while bytes are held back, so that a caller who
  // loops on the phase gets the tail of the body.
  Phase phase() const { return heldBack_.empty() ? phase_ : Phase::Receiving; }
  const std::optional<HttpResponseHead>& head() const { return head_; }
  const HttpFailure& failure() const { return failure_; }

 private:
  template <typename Value>
  void set(CURLoption option, Value value) {
    if (curl_easy_setopt(easy_.get(), option, value) == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
  }

  long info(CURLINFO which) const {
    long value = 0;
    curl_easy_getinfo(easy_.get(), which, &value);
    return value;
  }

  // Later means that none of the bytes were taken, because libcurl delivers the same ones again
  // after a pause.
  enum class Taken { All, Later, Refused };

  // No exception may pass through libcurl.
  template <Taken (Transfer::*take)(std::string_view)>
  static size_t deliver(char* data, size_t, size_t size, void* context) {
    auto* const self = static_cast<Transfer*>(context);
    try {
      switch ((self->*take)({data, size})) {
        case Taken::All:
          return size;
        case Taken::Later:
          return CURL_WRITEFUNC_PAUSE;
        case Taken::Refused:
          break;
      }
    } catch (const std::bad_alloc&) {
      // libcurl sees only a write error. The flag lets advance and resume throw once libcurl has
      // returned.
      self->outOfMemory_ = true;
    }
    return CURL_WRITEFUNC_ERROR;
  }

  Taken addHeadLine(std::string_view line) {
    if (head_) return Taken::All;  // A trailer.
    // A finished head is cleared only when another line arrives, since settleHead may still need
    // its text.
    if (headEnded_) headText_.clear();
    headText_ += line;
    headEnded_ = line == "\r\n" || line == "\n";
    if (!headEnded_) return headText_.size() <= kLongestHead ? Taken::All : Taken::Refused;

    // Another head follows an interim one, and may follow a proxy's challenge.
    std::optional<HttpResponseHead> head = parseResponseHead(headText_);
    if (!head) return Taken::Refused;
    // After "100 Continue" the wait goes on for the real head. A 407 is also passed over, as
    // libcurl may answer it with the login; if nothing follows, settleHead takes it after all.
    if (head->status >= kFirstFinalStatus && head->status != kProxyLoginRequired) head_ = std::move(head);
    news_ = head_.has_value();
    return Taken::All;
  }

  Taken addBody(std::string_view bytes) {
    if (!settleHead()) return Taken::Refused;
    news_ = true;
    // New bytes must not overtake those held back, so they are refused even if there is room.
    if (!heldBack_.empty() || room_.empty()) {
      paused_ = true;
      return Taken::Later;
    }
    // A delivery of 300 bytes into a room of 100 copies 100 and holds back 200.
    heldBack_ = bytes.substr(fill(bytes));
    return Taken::All;
  }

  // libcurl may hand over what it kept at once, and may be paused again before it returns.
  void resume() {
    // Cleared before the call, or a pause that addBody asks for during it would be lost.
    paused_ = false;
    const CURLcode result = curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
    if (std::exchange(outOfMemory_, false)) {
      abandon();
      throw std::bad_alloc();
    }
    if (result != CURLE_OK) finish(result);
  }

  // For when no other head can follow.
  bool settleHead() {
    // Picks up a complete head that addHeadLine passed over; one that broke off half-way does not
    // count.
    if (!head_ && headEnded_) head_ = parseResponseHead(headText_);
    return head_.has_value();
  }

  // Copies as much as fits and moves room_ past it, so several deliveries within one receive line
  // up in the caller's buffer.
  size_t fill(std::string_view bytes) {
    const size_t count = bytes.copy(room_.data(), room_.size());
    room_ = room_.subspan(count);
    return count;
  }

  void awaitNews(Clock::time_point deadline) {
    news_ = false;
    while (phase_ == Phase::Receiving) {
      // Runs before the deadline is checked, so even a wait of zero does one round of work.
      advance();
      // Rounded up, so that a fraction of a millisecond becomes a poll of 1 ms and not a busy
      // loop.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(realDuration(deadline - Clock::now())).count();
      // news_ is tested first: a call that returns because of news leaves a pending wake for the
      // next one.
      if (news_ || woken_.exchange(false) || left <= 0) return;
      curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(std::min<int64_t>(left, INT_MAX)), nullptr);
    }
  }

  void advance() {
    int count = 0;
    if (curl_multi_perform(multi_.get(), &count) != CURLM_OK || std::exchange(outOfMemory_, false)) {
      abandon();
      throw std::bad_alloc();
    }
    // The message belongs to libcurl and does not outlive the detach in finish, so its result is
    // passed by value.
    if (const CURLMsg* done = curl_multi_info_read(multi_.get(), &count)) finish(done->data.result);
  }

  void finish(CURLcode result) {
    // Stays 0 when no tunnel was asked for.
    const long tunnelStatus = info(CURLINFO_HTTP_CONNECTCODE);
    phase_ = Phase::Failed;
    if (result == CURLE_OK && settleHead()) {
      phase_ = Phase::Complete;
    } else if (tunnelStatus == kProxyLoginRequired || tunnelStatus == kUnauthorized) {
      // The proxy's own head was suppressed, so a bare 407 is made up for the caller, also when
      // the proxy said 401.
      head_ = {.status = kProxyLoginRequired};
      phase_ = Phase::Complete;
    } else if (tunnelStatus >= kFirstErrorStatus) {
      // Any other refusal of the tunnel, such as 502, becomes kProxyUnreachable.
      failure_ = failureOf(CURLE_PROXY, 0);
    } else {
      // Without an error, the connection was closed in the middle of the head.
      failure_ = failureOf(result == CURLE_OK ? CURLE_GOT_NOTHING : result, static_cast<int>(info(CURLINFO_OS_ERRNO)));
    }
    news_ = true;
    detach();
  }

  // libcurl drops what it kept for a paused transfer, and starts the next one unpaused.
  void detach() {
    // Also reached when the handle is already out, as when a finished Transfer is destroyed;
    // libcurl accepts that.
    curl_multi_remove_handle(multi_.get(), easy_.get());
    paused_ = false;
    headEnded_ = false;
  }

  // Members are destroyed from the last to the first: the easy handle goes before the multi
  // handle, and the header list that it borrows goes after both.
  HeaderList headers_{nullptr, curl_slist_free_all};
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi_{createHandle(curl_multi_init), curl_multi_cleanup};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy_{createHandle(curl_easy_init), curl_easy_cleanup};
  std::atomic<bool> woken_ = false;

  Phase phase_ = Phase::Failed;
  HttpFailure failure_{Domain::Http, HttpFailure::kConnectionDropped};
  std::string headText_;
  bool headEnded_ = false;
  std::optional<HttpResponseHead> head_;
  std::span<char> room_;
  std::string heldBack_;
  bool paused_ = false;
  bool news_ = false;
  bool outOfMemory_ = false;
};

HttpClient::HttpClient() : transfer_(std::make_unique<Transfer>()) {}
// Defined here because deleting a Transfer needs its full type, which the header only declares.
HttpClient::~HttpClient() = default;

void HttpClient::start(const HttpRequest& request) { transfer_->start(request); }

size_t HttpClient::receive(std::span<char> buffer, Clock::duration longest) {
  return transfer_->receive(buffer, longest);
}

void HttpClient::abandon() { transfer_->abandon(); }
void HttpClient::wake() { transfer_->wake(); }
HttpClient::Phase HttpClient::phase() const { return transfer_->phase(); }
const std::optional<HttpResponseHead>& HttpClient::head() const { return transfer_->head(); }
const HttpFailure& HttpClient::failure() const { return transfer_->failure(); }
size_t HttpClient::heldBack() const { return transfer_->heldBack(); }

}  // namespace miravel::os
