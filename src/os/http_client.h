// HTTP/1.1 and HTTPS, one request at a time, over connections that are kept for the next request. It follows no
// redirect, keeps no cookie and decodes no content. One thread uses a client; only wake may be called from another.
// Every operation throws std::bad_alloc when memory runs out.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/http_message.h"

namespace miravel::os {

enum class HttpMethod { Head, Get };

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  // Sent as they are, so they must hold no line end.
  std::vector<HttpHeader> headers;
  // A URL. Empty means a direct connection, whatever the environment says.
  std::string proxy;
  // Sent only to a proxy that asks.
  std::string proxyUserName;
  std::string proxyPassword;
};

// Why a request got no whole answer. The codes reach hosts, so they are not this system's own errno values.
struct HttpFailure {
  enum class Domain { Http, Socket, NameLookup, Tls };

  // Domain::Http.
  static constexpr int kUnparsable = -1;
  static constexpr int kRedirectLoop = -2;
  static constexpr int kBadUrl = -3;
  static constexpr int kConnectionDropped = -4;
  static constexpr int kAuthenticationUnsupported = -1000;
  static constexpr int kBadUserName = -1001;
  static constexpr int kBadPassword = -1002;
  static constexpr int kProxyUnreachable = -2094;
  // Domain::Socket.
  static constexpr int kNetworkReset = 52;
  static constexpr int kTimedOut = 60;
  static constexpr int kRefused = 61;
  // Domain::NameLookup.
  static constexpr int kUnknownName = 8;

  Domain domain;
  int code;
  std::string message;

  static HttpFailure ofSocket(int errorNumber);
};

class HttpClient {
 public:
  enum class Phase { Receiving, Complete, Failed };

  HttpClient();
  ~HttpClient();

  // Abandons the request before it. Nothing moves until receive is called.
  void start(const HttpRequest& request);
  // Puts the next bytes of the body into `buffer` and gives their number. Returns as soon as there are some, the head
  // has come or the phase has changed; with nothing when it is woken or `longest` has passed.
  size_t receive(std::span<char> buffer, Clock::duration longest);
  // Closes the connection unless the answer is complete.
  void abandon();
  // Ends the running receive, or else the next one.
  void wake();

  // Receiving for as long as there may be bytes to fetch.
  Phase phase() const;
  // The final head, once it has come. A proxy that refuses a tunnel for want of a login counts as the status 407.
  const std::optional<HttpResponseHead>& head() const;
  // In Phase::Failed.
  const HttpFailure& failure() const;
  // The bytes of the body that wait for the caller's room. However long the caller takes, they are never more than
  // one delivery from the network: the transfer pauses instead.
  size_t heldBack() const;

 private:
  class Transfer;
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace miravel::os
