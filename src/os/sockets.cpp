#include "os/sockets.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "os/pipes.h"

namespace miravel::os {
namespace {

Status callWithLoopback(int (*call)(int, const sockaddr*, socklen_t), int socket, uint16_t port) {
  const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  return statusOf(call(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

}  // namespace

Result<Descriptor> makeTcpSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd == -1) return lastError();
  return Descriptor(fd);
}

Status bindToLoopback(int socket, uint16_t port) {
  const int on = 1;
  if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return lastError();
  return callWithLoopback(bind, socket, port);
}

Status startListening(int socket, int backlog) { return statusOf(listen(socket, backlog)); }

Result<Descriptor> acceptConnection(int socket, Clock::duration longest) {
  const auto deadline = Clock::now() + longest;
  while (waitUntilReady(socket, Transfer::Read, deadline) == Readiness::Ready) {
    const int fd = accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd != -1) return Descriptor(fd);
    if (errno != EAGAIN && errno != EINTR) return lastError();
  }
  return Error{ETIMEDOUT};
}

Status connectToLoopback(int socket, uint16_t port, Clock::duration longest) {
  const Status started = callWithLoopback(connect, socket, port);
  if (started.error() != EINPROGRESS && started.error() != EALREADY && started.error() != EINTR) return started;
  if (waitUntilReady(socket, Transfer::Write, Clock::now() + longest) != Readiness::Ready) return Error{ETIMEDOUT};
  // Asking again gives the outcome of the attempt.
  return callWithLoopback(connect, socket, port);
}

}  // namespace miravel::os
