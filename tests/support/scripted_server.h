// An HTTP server on the loopback address that serves one file under every path, with ranges and an entity tag, and
// misbehaves as a test tells it to. Any thread may use it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/servers.h"

namespace miravel::test {

// Bytes without a pattern; the same for the same seed.
std::string randomBytes(size_t size, unsigned seed = 1);

class ScriptedServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    // Of the "Range" header.
    std::optional<uint64_t> first;
    uint64_t last = 0;

    // A GET, but not the test for range support, which asks for two bytes.
    bool fetchesContent() const { return method == "GET" && !(first && last == *first + 1); }
  };

  struct Reply {
    enum class Framing { Length, Chunked, Close };

    int status = 200;
    std::multimap<std::string, std::string> headers;
    std::string body;
    Framing framing = Framing::Length;
    // After so many bytes of the body, the connection is closed, or stands still until release.
    std::optional<size_t> cutAfter;
    std::optional<size_t> stallAfter;
    // Not even the head is sent until release.
    bool silent = false;
    // Ends a stall or a silence without a release.
    std::optional<std::chrono::milliseconds> stallFor;

    void set(const std::string& name, const std::string& value);
  };

  // Gets the right reply and may change it. Scripts run one at a time, so they may keep counts, and must not call the
  // server.
  using Script = std::function<void(const Request&, Reply&)>;

  explicit ScriptedServer(std::string content = {});
  ~ScriptedServer();

  std::string url(std::string_view path = "file.bin") const { return port_.url(path); }
  const LoopbackPort& port() const { return port_; }

  std::string content() const;
  void setContent(std::string content, std::string entityTag = "\"v1\"");
  void script(Script script);
  // Lets stalled replies go on, now and from now on.
  void release();

  std::vector<Request> requests() const;
  // Those that fetch content.
  std::vector<Request> fetches() const;
  size_t connections() const;
  // How many replies have come to a stall.
  size_t stalls() const;

 private:
  struct Connection {
    os::Descriptor socket;
    std::thread thread;
  };

  void acceptConnections();
  void serve(int socket);
  Reply answer(const Request& request);
  bool send(int socket, const Request& request, Reply reply);
  void stall(const Reply& reply);

  LoopbackPort port_;
  mutable std::mutex mutex_;  // Guards this section.
  std::condition_variable changed_;
  std::string content_;
  std::string entityTag_;
  Script script_;
  std::vector<Request> requests_;
  std::list<Connection> connections_;
  size_t stalls_ = 0;
  bool released_ = false;

  std::thread acceptor_;
};

}  // namespace miravel::test
