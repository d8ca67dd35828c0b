// TCP between the programs of this machine. Nothing here reaches, or can be reached from, another machine.
#pragma once

#include <cstdint>

#include "os/clock.h"
#include "os/descriptor.h"
#include "os/result.h"

namespace miravel::os {

// It does not block.
Result<Descriptor> makeTcpSocket();
// Also when connections of an earlier server still linger on the port.
Status bindToLoopback(int socket, uint16_t port);
Status startListening(int socket, int backlog);

// Both fail with ETIMEDOUT when the time passes. An accepted socket blocks.
Result<Descriptor> acceptConnection(int socket, Clock::duration longest);
Status connectToLoopback(int socket, uint16_t port, Clock::duration longest);

}  // namespace miravel::os
