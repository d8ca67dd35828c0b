// Ports on the loopback address, and servers of other authors that listen there for the length of a test.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/descriptor.h"
#include "os/process.h"

namespace miravel::test {

// A free port, kept from parallel tests. Connections to it are refused until someone listens.
class LoopbackPort {
 public:
  LoopbackPort();

  std::string number() const { return std::to_string(number_); }
  std::string address() const { return "127.0.0.1:" + number(); }
  std::string url(std::string_view path = {}) const { return "http://" + address() + "/" + std::string(path); }

  bool accepts() const;
  const os::Descriptor& socket() const { return socket_; }

 private:
  os::Descriptor socket_;
  uint16_t number_ = 0;
};

// Runs a program, waits until it listens on `port`, and ends it again. Throws when it does not come up.
class ServerProcess {
 public:
  ServerProcess(const LoopbackPort& port, const std::string& program, std::vector<std::string> arguments);
  ~ServerProcess();

 private:
  os::Result<os::Child> child_;
};

// Serves the files of a folder with busybox httpd.
class BusyboxServer {
 public:
  explicit BusyboxServer(const std::string& folder)
      : process_(port_, "busybox", {"httpd", "-f", "-p", port_.address(), "-h", folder}) {}

  std::string url(std::string_view path) const { return port_.url(path); }
  const LoopbackPort& port() const { return port_; }

 private:
  LoopbackPort port_;
  ServerProcess process_;
};

}  // namespace miravel::test
