#include "support/servers.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <stdexcept>
#include <utility>

#include "support/sandbox.h"

namespace miravel::test {
namespace {

os::Descriptor newSocket() { return os::Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

sockaddr_in loopback(uint16_t port) {
  return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

}  // namespace

LoopbackPort::LoopbackPort() : socket_(newSocket()) {
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  auto* const generic = reinterpret_cast<sockaddr*>(&address);
  // Lets a server that asks for this very port bind it too.
  const int on = 1;
  setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(socket_.get(), generic, size) != 0 || getsockname(socket_.get(), generic, &size) != 0) {
    throw std::runtime_error("no free port on the loopback address");
  }
  number_ = ntohs(address.sin_port);
}

bool LoopbackPort::accepts() const {
  const sockaddr_in address = loopback(number_);
  return connect(newSocket().get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

ServerProcess::ServerProcess(const LoopbackPort& port, const std::string& program, std::vector<std::string> arguments)
    : child_(os::spawn({.program = program, .arguments = std::move(arguments)})) {
  if (!child_) throw std::runtime_error("cannot start " + program + ": " + child_.message());
  if (eventually([&] { return port.accepts(); })) return;
  child_->signal(SIGKILL);
  throw std::runtime_error(program + " does not listen on " + port.address());
}

ServerProcess::~ServerProcess() {
  child_->signal(SIGKILL);
  child_->wait();
}

}  // namespace miravel::test
