// The engine's requests, one at a time: it adds cookies, headers and the proxy, follows redirects, and checks each
// answer against its request before it hands out a byte. One thread uses it; only cancelRequest may be called from
// another. Every failure leaves a record for getError, except a cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "download/errors.h"
#include "download/http/proxy_manager.h"
#include "download/http/response_checks.h"
#include "download/preferences.h"
#include "os/http_client.h"

namespace miravel::dle {

// A connection on which nothing has arrived for this long counts as dead: the watchdog cancels a segment's, and the
// exchange itself gives up on any other with a time-out.
inline constexpr std::chrono::seconds kLongestSilence{101};

class HTTPDownloader {
 public:
  enum class ReadResult { Failed, More, Complete, NotReady };

  // `connection` and `proxies` must outlive the exchange. A request to `stop` cancels it.
  HTTPDownloader(os::HttpClient& connection, const ProxyManagerWrapper& proxies,
                 std::shared_ptr<const DownloadPreferences> prefs, const std::stop_token& stop);
  ~HTTPDownloader();

  // The HEAD requests. This one needs a successful status; `size` is 0 when the server does not tell.
  bool getRemoteFileSize(uint64_t& size);
  // These two are true for any answer, and leave a failing status in the error record.
  bool createAndSendRequest(const std::string& path);
  bool setCookieFromURL(const std::string& url);

  // Asks for the last two bytes.
  bool checkByteRangeSupport(uint64_t size, bool sendHeadFirst);

  bool sendRangeRequest(ByteRange range, const RemoteFile& file);
  // `knownSize`, unless it is 0, exposes a cut body that has no length of its own.
  bool sendGetRequest(uint64_t knownSize);
  // Waits a few seconds at most. Bytes may come with Complete; More may bring none. A range gives exactly its bytes,
  // and may need one more call, with an empty buffer, to see its end. A plain GET fails with a time-out once it has
  // spent kLongestSilence in these calls without a byte.
  ReadResult readResponse(std::span<char> buffer, size_t& count);

  // Of the last answer; empty when it has no such header.
  std::string getResponseHeaderValue(std::string_view name) const;
  // The server has confirmed the client's copy, and sent no body.
  bool wasNotModified() const { return head_ && head_->status == kStatusNotModified; }
  const DLEErrorInfo& getError() const { return error_; }

  // For good: every later request fails too.
  void cancelRequest();

 private:
  struct Request {
    os::HttpMethod method = os::HttpMethod::Get;
    std::vector<HTTPHeader> headers;
    std::optional<ByteRange> range;
    RemoteFile file;
  };

  // How far the present request has come.
  struct Exchange {
    Request request;
    os::HttpUrl url;
    int redirects = 0;
    bool open = false;
    BodyLength length;
    uint64_t received = 0;
    // Spent waiting since the request, the final head or the last byte; the hops of redirects add up. Time in which
    // nobody listened does not count against the server.
    os::Clock::duration silence{};
  };

  enum class Silence { TimesOut, LeftToWatchdog };

  bool sendHead(const UrlParts& target, std::vector<HTTPHeader> headers);
  bool fetchLastBytes(const RemoteFile& file);
  bool awaitHead();
  bool send(const UrlParts& target, Request request);
  void startHop();
  bool followRedirect(const os::HttpUrl& next);
  ReadResult receive(std::span<char> buffer, size_t& count, os::Clock::duration longest, Silence silence);
  bool examineHead(const os::HttpResponseHead& head);
  ReadResult examineBody(size_t arrived);
  void fail(DLEErrorInfo error);
  void failWith(int protocolCode);
  void refuseAnswer();

  os::HttpClient& connection_;
  const ProxyManagerWrapper& proxies_;
  std::shared_ptr<const DownloadPreferences> prefs_;
  Exchange exchange_;
  std::optional<os::HttpResponseHead> head_;
  DLEErrorInfo error_;
  std::stop_source cancel_;
  std::stop_callback<std::function<void()>> onStop_;  // Last: it may run at once.
};

}  // namespace miravel::dle
