#include "foundation/ipc/ipc_impl.h"

#include "os/pipes.h"

namespace miravel {
namespace {

using Waits = MsgPipe::Waits;

constexpr const char* kInitializationFailed = "Pipe Initialization failed";

struct PipePair {
  CALLER_ID client;
  CALLER_ID peer;
  const char* toClient;
  const char* toPeer;

  bool serves(CALLER_ID role) const { return role == client || role == peer; }

  void create(os::Umask umask) const {
    if (!os::createFifo(toClient, umask) || !os::createFifo(toPeer, umask)) {
      throw QOLT::BasicException("Pipe creation failed");
    }
  }

  // Both pipes are opened before any waiting, so that a bad one is found at once.
  os::Pipe open(CALLER_ID role) const {
    if (!serves(role)) throw QOLT::BasicException(kInitializationFailed);
    auto readEnd = os::openFifo(role == client ? toClient : toPeer, os::FifoEnd::Read);
    if (!readEnd) throw QOLT::BasicException(kInitializationFailed);
    auto writeEnd = os::openFifo(role == client ? toPeer : toClient, os::FifoEnd::Write);
    if (!writeEnd) throw QOLT::BasicException(kInitializationFailed);
    return {std::move(*readEnd), std::move(*writeEnd)};
  }
};

constexpr PipePair kDeployPipes = {CALLER_DEPLOY_CLIENT, CALLER_DEPLOYER, "/tmp/zebrd_deploywr", "/tmp/zebwr_deployrd"};
constexpr PipePair kUpdaterPipes = {CALLER_UPDATER_CLIENT, CALLER_UPDATER, "/tmp/zebrd_updaterwr",
                                    "/tmp/zebwr_updaterrd"};

struct Instance {
  std::mutex mutex;
  std::shared_ptr<IPCImpl> channel;  // Guarded by mutex.
};

// Never destroyed: a thread may still be receiving while the process exits.
Instance& instance() {
  static auto* const sInstance = new Instance;
  return *sInstance;
}

}  // namespace

std::shared_ptr<IPCImpl> IPCImpl::Get_IPC_Instance() {
  const std::lock_guard lock(instance().mutex);
  if (!instance().channel) instance().channel = std::make_shared<IPCImpl>();
  return instance().channel;
}

bool IPCImpl::Initialize_IPC_Channel(CALLER_ID role, const std::stop_token& stop, AwaitPeer await) {
  const PipePair& pair = kUpdaterPipes.serves(role) ? kUpdaterPipes : kDeployPipes;
  if (pair.serves(role)) pair.create(os::Umask::Ignore);
  os::Pipe ends = pair.open(role);

  const bool isClient = role == pair.client;
  attachUnlessTerminated(readPipe, std::move(ends.readEnd), isClient ? Waits::Yes : Waits::No);
  if (isClient && await == AwaitPeer::Yes && !readPipe.awaitWriter(stop)) {
    readPipe.TryClose();
    writePipe.TryClose();
    throw QOLT::BasicException(kInitializationFailed);
  }
  attachUnlessTerminated(writePipe, std::move(ends.writeEnd), Waits::No);
  return true;
}

void IPCImpl::Terminate_IPC_Channel() {
  std::shared_ptr<IPCImpl> self;
  {
    const std::lock_guard lock(instance().mutex);
    if (instance().channel.get() == this) self = std::move(instance().channel);
  }
  const std::lock_guard lock(mutex_);
  terminated_ = true;
  readPipe.TryClose();
  writePipe.TryClose();
}

void IPCImpl::attachUnlessTerminated(MsgPipe& pipe, os::Descriptor descriptor, Waits waits) {
  const std::lock_guard lock(mutex_);
  if (terminated_) throw QOLT::BasicException(kInitializationFailed);
  pipe.attach(std::move(descriptor), waits);
}

bool SpawnWithMsgPipesPersistent(MsgPipes& pipes, CALLER_ID role) {
  kDeployPipes.create(os::Umask::Apply);
  os::Pipe ends = kDeployPipes.open(role);
  pipes.readPipe.attach(std::move(ends.readEnd));
  pipes.writePipe.attach(std::move(ends.writeEnd));
  return true;
}

}  // namespace miravel
