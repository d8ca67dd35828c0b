// The one packet channel of the process, and the named pipes of its roles. Any thread may call. Failures are thrown as
// QOLT::BasicException; the functions of channel.h and miravel/packet_channel.h turn them into results.
#pragma once

#include <memory>
#include <mutex>
#include <stop_token>

#include "foundation/ipc/msg_pipe.h"

namespace miravel {

class IPCImpl : public MsgPipes {
 public:
  enum class AwaitPeer { No, Yes };

  // Made, with its pipes closed, when there is none. A caller's reference keeps it alive past a termination.
  static std::shared_ptr<IPCImpl> Get_IPC_Instance();

  // In a client's role it waits for the peer, until a stop is requested or the channel is terminated.
  bool Initialize_IPC_Channel(CALLER_ID role, const std::stop_token& stop = {}, AwaitPeer await = AwaitPeer::Yes);
  // Closes this object for good; the next Get_IPC_Instance makes a new one.
  void Terminate_IPC_Channel();

 private:
  void attachUnlessTerminated(MsgPipe& pipe, os::Descriptor descriptor, MsgPipe::Waits waits);

  std::mutex mutex_;
  bool terminated_ = false;  // Guarded by mutex_.
};

// Opens the deployment pipes into `pipes`, apart from the process's channel. Neither role waits for anything.
bool SpawnWithMsgPipesPersistent(MsgPipes& pipes, CALLER_ID role);

}  // namespace miravel
