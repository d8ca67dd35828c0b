#include "sessions/install/ipc_thread.h"

#include <atomic>
#include <cerrno>

#include "foundation/ipc/channel.h"
#include "foundation/logging/shared_log.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using Outcome = EngineConversation::Outcome;

constexpr auto kLongestEngineStart = 30s;
constexpr auto kPauseAfterEmptyRecord = 10ms;
// Lets the engine end before the host detaches its medium or starts the next one.
constexpr auto kPauseBeforeFinalNotification = 1s;
constexpr auto kLongestThreadExit = 2s;

}  // namespace

// The deployment lock is not enough to keep two runs apart: a host may release it while its engine is still at work.
class IPCThread::Channel {
 public:
  Channel() : claimed_(!inUse_.test_and_set()), open_(claimed_ && openChannelAtOnce(CALLER_DEPLOY_CLIENT)) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() {
    if (!claimed_) return;
    IPC_Terminate_Channel();
    inUse_.clear();
  }

  bool isOpen() const { return open_; }

 private:
  static inline std::atomic_flag inUse_;

  const bool claimed_;
  const bool open_;
};

IPCThread::IPCThread(NativeSession& session, Mode mode)
    : session_(session), conversation_(session.key(), *this, session.logger()), keepsLock_(mode == Mode::Uninstall) {}

IPCThread::~IPCThread() = default;

bool IPCThread::openChannel() {
  session_.logger().info("Going to init the IPC channel");
  auto channel = std::make_unique<Channel>();
  if (!channel->isOpen()) {
    session_.logger().error(kNativeCode, "Failed to init the IPC channel");
    return false;
  }
  const std::lock_guard lock(mutex_);
  channel_ = std::move(channel);
  return true;
}

bool IPCThread::createIPCWithDEAndHandlePackets() {
  const std::lock_guard lock(mutex_);
  const bool started = thread_.start("miravel-ipc", [self = shared_from_this(), session = session_.shared_from_this()] {
    const NativeSession::Operation operation(session);
    self->IPCCommunicatorThreadWithDE();
    self->threadEnded_.set();
  });
  if (!started) {
    const int failure = errno;
    session_.logger().error(kNativeCode, "failed to create a new thread. Fatal Error. %d", failure);
    channel_.reset();
  }
  return started;
}

void IPCThread::IPCCommunicatorThreadWithDE() {
  Packet record{};
  const Outcome outcome = awaitLaunch() ? listen(record) : Outcome::GoesOn;
  hangUp();

  if (outcome == Outcome::Done) {
    pause(kPauseBeforeFinalNotification);
    conversation_.parseAndSendDonePacketFromDE(record, "");
  } else if (outcome == Outcome::EngineLost) {
    conversation_.parseAndSendDonePacketFromDE(record, EngineConversation::kLostExitCode);
  }
}

bool IPCThread::awaitLaunch() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return engineLaunched_ || stop_.stop_requested() || session_.isClosing(); });
  if (!engineLaunched_) {
    if (session_.isClosing()) session_.logger().info("Session is getting closed now. So, IPC thread is quitting...");
    return false;
  }
  session_.logger().info("De has been launched. Listening on the IPC now...");
  session_.logger().info("IPC has been initialized");
  return true;
}

// Answers GoesOn when it was stopped.
Outcome IPCThread::listen(Packet& record) {
  while (!stop_.stop_requested() && receivePacket(record, stop_.get_token()) != Received::Interrupted) {
    const Outcome outcome = conversation_.handleIPCPackets(record);
    if (outcome != Outcome::GoesOn) return outcome;
    if (record.id == PACKET_INVALID) pause(kPauseAfterEmptyRecord);
  }
  return Outcome::GoesOn;
}

// Both steps are under the mutex, so that whoever sees the channel free also sees what became of the lock.
void IPCThread::hangUp() {
  const std::lock_guard lock(mutex_);
  if (!channel_) return;
  channel_.reset();
  if (!keepsLock_ || !engineReady_) session_.releaseDeploymentLock();
  changed_.notify_all();
}

void IPCThread::pause(os::Clock::duration longest) {
  std::unique_lock lock(mutex_);
  os::waitFor(changed_, lock, longest, [&] { return stop_.stop_requested() || session_.isClosing(); });
}

void IPCThread::engineLaunched() {
  const std::lock_guard lock(mutex_);
  engineLaunched_ = true;
  changed_.notify_all();
}

bool IPCThread::hasIPCWithDESetup() {
  std::unique_lock lock(mutex_);
  os::waitFor(changed_, lock, kLongestEngineStart, [&] { return engineReady_ || !channel_ || session_.isClosing(); });
  // A status that comes a moment too late does not undo the failure.
  if (!engineReady_) keepsLock_ = false;
  return engineReady_;
}

void IPCThread::wake() {
  const std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void IPCThread::closeIPCThread() {
  stop_.request_stop();
  std::unique_lock lock(mutex_);
  os::Thread thread = std::move(thread_);
  changed_.notify_all();
  lock.unlock();

  // Only the host can hold the thread up, in a notification that may well be waiting for the caller.
  if (thread.isStarted() && !thread.isCurrent() && !threadEnded_.waitFor(kLongestThreadExit)) thread.detach();
  thread.join();
  hangUp();
}

bool IPCThread::ownsChannel() const {
  const std::lock_guard lock(mutex_);
  return channel_ != nullptr;
}

bool IPCThread::isEngineReady() const {
  const std::lock_guard lock(mutex_);
  return engineReady_;
}

bool IPCThread::sendIPCPackets(PACKET_ID id) {
  const std::lock_guard lock(mutex_);
  if (channel_) IPC_Send_Data(EngineConversation::request(id));
  return channel_ != nullptr;
}

void IPCThread::engineIsReady() {
  const std::lock_guard lock(mutex_);
  engineReady_ = true;
  changed_.notify_all();
}

void IPCThread::notifyHost(const char* name, const std::string& xml) {
  session_.sendAsyncMessageToUI(name, xml, false);
}

}  // namespace miravel
