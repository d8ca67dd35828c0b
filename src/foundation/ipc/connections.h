// Other ways to reach a peer: a child process on anonymous pipes, and TCP port 9101 on the loopback interface.
#pragma once

#include <sys/types.h>

#include "foundation/ipc/msg_pipe.h"

namespace miravel {

// Starts the program with `args` (null, or ending in null) and two more: the descriptors that it is to read and to
// write. The caller reaps it. Throws QOLT::BasicException.
pid_t SpawnWithMsgPipes(MsgPipes& pipes, const char* path, const char* const* args);

// Each answers a socket, or 0. The caller closes the sockets, and sends on them with MSG_NOSIGNAL. A budget is the
// longest wait in microseconds. Failures are explained on the standard output.
int CreateSocketServer();
int WaitForClientConnection(int socket, unsigned long budget);
int CreateSocketConnection();
int WaitForServerConnection(int socket, unsigned long budget);

// Answers like close().
int DisconnectServerSocket(int socket);

}  // namespace miravel
