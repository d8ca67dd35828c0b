// The process's packet channel for the library's own threads, which must be able to give up waiting. It is the channel
// of miravel/packet_channel.h: send with IPC_Send_Data and close with IPC_Terminate_Channel. Any thread may call.
#pragma once

#include <optional>
#include <stop_token>

#include "miravel/packet_channel.h"
#include "os/clock.h"

namespace miravel {

enum class Received {
  Record,
  NothingYet,   // The time has passed. The part of a record that has come so far is kept for the next receive.
  EndOfFile,    // The peer has closed its end, the read failed, or the channel is not open.
  Interrupted,  // A stop was requested, or the channel was closed during the wait.
};

// IPC_Initialize_Channel, but false as soon as a stop is requested.
bool openChannel(CALLER_ID role, const std::stop_token& stop);
// Opens a client's side before its peer is there, so that nothing is lost which a peer writes just before it ends. A
// receive then waits for the peer as well.
bool openChannelAtOnce(CALLER_ID role);

// Waits for a record, in any role; without `longest`, for as long as it takes. Unless one came, `packet` is all zero.
Received receivePacket(Packet& packet, const std::stop_token& stop, std::optional<os::Clock::duration> longest = {});

}  // namespace miravel
