#include "foundation/ipc/channel.h"

#include "foundation/ipc/ipc_impl.h"

namespace miravel {

bool openChannel(CALLER_ID role, const std::stop_token& stop) try {
  return IPCImpl::Get_IPC_Instance()->Initialize_IPC_Channel(role, stop);
} catch (const std::exception&) {
  return false;
}

bool openChannelAtOnce(CALLER_ID role) try {
  return IPCImpl::Get_IPC_Instance()->Initialize_IPC_Channel(role, {}, IPCImpl::AwaitPeer::No);
} catch (const std::exception&) {
  return false;
}

Received receivePacket(Packet& packet, const std::stop_token& stop, std::optional<os::Clock::duration> longest) {
  return IPCImpl::Get_IPC_Instance()->readPipe.receive(packet, stop, longest);
}

}  // namespace miravel

using miravel::IPCImpl;

bool IPC_Initialize_Channel(CALLER_ID role) { return miravel::openChannel(role, {}); }

long IPC_Send_Data(Packet packet) try {
  return IPCImpl::Get_IPC_Instance()->writePipe.send(packet);
} catch (const std::exception&) {
  return miravel::MsgPipe::g_invalidVal;
}

PACKET_ID IPC_Recv_Data(Packet* packet) try {
  return packet ? IPCImpl::Get_IPC_Instance()->Read(*packet) : PACKET_ID{PACKET_INVALID};
} catch (const std::exception&) {
  *packet = {};
  return PACKET_INVALID;
}

void IPC_Terminate_Channel() try {
  IPCImpl::Get_IPC_Instance()->Terminate_IPC_Channel();
} catch (const std::exception&) {
  // Only making a channel can fail, and then there was none to close.
}
