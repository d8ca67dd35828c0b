#include "foundation/ipc/connections.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/pipes.h"
#include "os/process.h"
#include "os/sockets.h"

namespace miravel {
namespace {

constexpr uint16_t kPort = 9101;
constexpr int kBacklog = 100;

os::Clock::duration toDuration(unsigned long budget) {
  // ULONG_MAX for "no limit" would overflow the clock.
  constexpr std::chrono::microseconds kLongest = std::chrono::years(100);
  return std::chrono::microseconds(std::min<unsigned long>(budget, kLongest.count()));
}

}  // namespace

pid_t SpawnWithMsgPipes(MsgPipes& pipes, const char* path, const char* const* args) {
  auto fromChild = os::makePipe();
  auto toChild = os::makePipe();
  if (!fromChild || !toChild || !os::setBlocking(fromChild->readEnd.get(), false)) {
    throw QOLT::BasicException("Pipe creation failed");
  }
  if (!path) throw QOLT::BasicException("Exec failed");

  os::Command command{
      .program = std::strchr(path, '/') ? path : std::string("./") + path,  // A path, never a name to search for.
      .output = os::kInheritedStream,
      .errors = os::kInheritedStream,
      .extraDescriptors = {toChild->readEnd.get(), fromChild->writeEnd.get()},
  };
  for (; args && *args; ++args) command.arguments.emplace_back(*args);
  command.arguments.insert(command.arguments.end(), {"3", "4"});  // Where the child finds the extra descriptors.

  auto child = os::spawn(command);
  if (!child)
    throw QOLT::BasicException(child.error() == EAGAIN || child.error() == ENOMEM ? "fork failed" : "Exec failed");
  if (!toChild->readEnd.close() || !fromChild->writeEnd.close()) throw QOLT::BasicException("Close failed");
  pipes.readPipe.attach(std::move(fromChild->readEnd), MsgPipe::Waits::Yes);
  pipes.writePipe.attach(std::move(toChild->writeEnd));
  return child->release();
}

int CreateSocketServer() {
  auto socket = os::makeTcpSocket();
  return socket && os::bindToLoopback(socket->get(), kPort) ? socket->release() : 0;
}

int WaitForClientConnection(int socket, unsigned long budget) {
  if (const os::Status listening = os::startListening(socket, kBacklog); !listening) {
    std::printf("*** Connection refused with errno=%d. ***\n", listening.error());
    return 0;
  }
  auto client = os::acceptConnection(socket, toDuration(budget));
  if (client) return client->release();
  if (client.error() != ETIMEDOUT) std::printf("*** Accept failed with errno=%d. ***\n", client.error());
  return 0;
}

int CreateSocketConnection() {
  auto socket = os::makeTcpSocket();
  return socket ? socket->release() : 0;
}

int WaitForServerConnection(int socket, unsigned long budget) {
  if (socket < 1) return 0;
  const os::Status connected = os::connectToLoopback(socket, kPort, toDuration(budget));
  if (connected.error() == EISCONN) {
    std::printf("*** Weird case.  Is connect(...) called twice? ***");
    return socket;
  }
  if (!connected) return 0;
  if (!os::setBlocking(socket, true)) std::printf("*** Error setting BLOCKing mode. ***");
  return socket;
}

int DisconnectServerSocket(int socket) { return socket >= 0 && os::Descriptor(socket).close() ? 0 : -1; }

}  // namespace miravel
