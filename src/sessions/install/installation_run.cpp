// The life of a run: its stages from the start's first step to the hang-up, and the thread that listens to the engine.
#include <atomic>
#include <cerrno>
#include <utility>

#include "foundation/ipc/channel.h"
#include "foundation/logging/shared_log.h"
#include "sessions/install/installation_run.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using Outcome = EngineConversation::Outcome;

constexpr auto kLongestEngineStart = 30s;
constexpr auto kPauseAfterEmptyRecord = 10ms;
// Lets the engine end before the host detaches its medium or starts the next one.
constexpr auto kPauseBeforeFinalNotification = 1s;
constexpr auto kLongestThreadExit = 2s;
// As long as a close waits for the commands that run.
constexpr auto kLongestWaitForAGivenUpLaunch = 10s;

}  // namespace

// The deployment lock is not enough to keep two runs apart: a host may release it while its engine is still at work.
class SessionInstallation::Channel {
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

SessionInstallation::SessionInstallation(NativeSession& session) : session_(session) {}

SessionInstallation::~SessionInstallation() = default;

std::shared_ptr<SessionInstallation::Run> SessionInstallation::beginRun(bool uninstalls) {
  auto run = std::make_shared<Run>(*this, uninstalls);
  std::shared_ptr<Run> previous;
  {
    std::unique_lock lock(mutex_);
    // The run ends once the host has answered its launch. A host that answers only after this command has returned
    // never lets it end meanwhile, hence the limit.
    os::waitFor(changed_, lock, kLongestWaitForAGivenUpLaunch,
                [&] { return !isGivenUpDuringLaunch(run_) || session_.isClosing(); });
    if (run_ && run_->stage != Stage::Ended && run_->stage != Stage::Failed) return nullptr;
    previous = std::exchange(run_, run);
  }
  // A final notification that is due still goes out before the next run begins.
  if (previous) stopThread(*previous);
  return run;
}

bool SessionInstallation::isGivenUpDuringLaunch(const std::shared_ptr<Run>& run) {
  return run && run->stage == Stage::Launching && run->wish.endsRun;
}

void SessionInstallation::failPreparation(Run& run) {
  const std::lock_guard lock(mutex_);
  run.stage = Stage::Failed;
  session_.releaseDeploymentLock();
  changed_.notify_all();
}

// The channel opens and the thread listens before the launch, so that even the quickest engine is heard.
SessionInstallation::Opening SessionInstallation::openChannel(const std::shared_ptr<Run>& run) {
  const std::lock_guard lock(mutex_);
  const Opening opening = [&] {
    if (session_.isClosing() || !session_.holdsDeploymentLock()) return Opening::NotAllowed;
    session_.logger().info("Going to init the IPC channel");
    channel_ = std::make_unique<Channel>();
    if (!channel_->isOpen()) {
      session_.logger().error(kNativeCode, "Failed to init the IPC channel");
      return Opening::NoChannel;
    }
    return startThread(run) ? Opening::Done : Opening::NoThread;
  }();

  if (opening == Opening::Done) {
    run->stage = Stage::Listening;
    // The engine reads it first thing.
    if (run->abortAsked) sendLocked(*run, PACKET_ABORT);
  } else {
    channel_.reset();
    run->stage = Stage::Failed;
    session_.releaseDeploymentLock();
  }
  changed_.notify_all();
  return opening;
}

bool SessionInstallation::startThread(const std::shared_ptr<Run>& run) {
  const bool started = run->thread.start("miravel-ipc", [this, run, session = session_.shared_from_this()] {
    const NativeSession::Operation operation(session);
    IPCCommunicatorThreadWithDE(*run);
    run->threadEnded.set();
  });
  if (!started) {
    const int failure = errno;
    session_.logger().error(kNativeCode, "failed to create a new thread. Fatal Error. %d", failure);
  }
  return started;
}

// The check and the stage are set together, and what other commands ask meanwhile waits for the launch: so the engine
// is launched only while its run holds the lock.
bool SessionInstallation::beginLaunch(Run& run) {
  const std::lock_guard lock(mutex_);
  if (run.stage != Stage::Listening || session_.isClosing() || !session_.holdsDeploymentLock()) return false;
  run.stage = Stage::Launching;
  return true;
}

// Whoever asked meanwhile has long returned: the host may have held its answer until then.
bool SessionInstallation::endLaunch(Run& run, bool launched) {
  bool awaitsAnswer = false;
  {
    const std::lock_guard lock(mutex_);
    const Wish wish = std::exchange(run.wish, {});
    if (launched) run.stage = Stage::Launched;
    if (launched && !wish.endsRun) {
      awaitsAnswer = true;
      if (wish.lock == LockAfterLaunch::LetGo) session_.releaseDeploymentLock();
    } else {
      if (launched) tellEngineToAbort(run);
      // The session was told that it has the lock, by an acquire that came after anything that let it go.
      hangUp(run, /*lockIsKept=*/wish.lock == LockAfterLaunch::Kept);
    }
    changed_.notify_all();
  }
  if (!awaitsAnswer) stopThread(run);
  return awaitsAnswer;
}

bool SessionInstallation::awaitAnswer(Run& run) {
  std::unique_lock lock(mutex_);
  os::waitFor(changed_, lock, kLongestEngineStart,
              [&] { return run.stage != Stage::Launched || session_.isClosing(); });
  if (run.stage == Stage::Conversing || run.stage == Stage::Ended) return true;
  // A closing session leaves its run to the close, which has told the engine and listens until it ends. Otherwise the
  // engine is given up at once, so that a status that comes a moment too late does not undo the failure.
  if (run.stage != Stage::Launched || session_.isClosing()) return false;
  tellEngineToAbort(run);
  hangUp(run);
  lock.unlock();
  stopThread(run);
  return false;
}

void SessionInstallation::end(Run& run, bool abortFirst) {
  {
    const std::lock_guard lock(mutex_);
    if (deferDuringLaunch(run, Ask::End)) return;
    if (ownsChannelAt(run.stage)) {
      if (abortFirst && mayBeAtWork(run.stage)) tellEngineToAbort(run);
      hangUp(run);
    }
  }
  stopThread(run);
}

bool SessionInstallation::deferDuringLaunch(Run& run, Ask ask) {
  if (run.stage != Stage::Launching) return false;
  switch (ask) {
    case Ask::LetLockGo:
      run.wish.lock = LockAfterLaunch::LetGo;
      break;
    case Ask::KeepLock:
      run.wish.lock = LockAfterLaunch::Kept;
      break;
    case Ask::End:
      // A run that is given up before its engine has answered lets the lock go.
      run.wish = {.endsRun = true, .lock = LockAfterLaunch::LetGo};
      break;
  }
  return true;
}

void SessionInstallation::stopThread(Run& run) {
  run.stop.request_stop();
  os::Thread thread;
  {
    const std::lock_guard lock(mutex_);
    thread = std::move(run.thread);
    changed_.notify_all();
  }
  // Only the host can hold the thread up, in a notification that may well be waiting for the caller.
  if (thread.isStarted() && !thread.isCurrent() && !run.threadEnded.waitFor(kLongestThreadExit)) thread.detach();
  thread.join();
}

// Both steps are under the mutex, so that whoever sees the channel free also sees what became of the lock. The channel
// closes first, so that the next engine never meets this one's listener.
void SessionInstallation::hangUp(Run& run, bool lockIsKept) {
  const bool answered = run.stage == Stage::Conversing;
  channel_.reset();
  run.stage = answered ? Stage::Ended : Stage::Failed;
  if (!lockIsKept && (!answered || !run.keepsLock)) session_.releaseDeploymentLock();
  changed_.notify_all();
}

// An engine that is let go while at work would go on without the lock, beside the next one.
void SessionInstallation::tellEngineToAbort(Run& run) {
  if (run.toldToAbort) return;
  session_.logger().info("The deployment engine is told to abort before the session lets it go - %s",
                         session_.key().c_str());
  run.toldToAbort = sendLocked(run, PACKET_ABORT);
}

bool SessionInstallation::send(const Run& run, PACKET_ID id) {
  const std::lock_guard lock(mutex_);
  return sendLocked(run, id);
}

// False, and nothing is sent, unless the run owns the channel.
bool SessionInstallation::sendLocked(const Run& run, PACKET_ID id) {
  if (!ownsChannelAt(run.stage)) return false;
  IPC_Send_Data(EngineConversation::request(id));
  return true;
}

std::shared_ptr<SessionInstallation::Run> SessionInstallation::latest() const {
  const std::lock_guard lock(mutex_);
  return run_;
}

std::shared_ptr<SessionInstallation::Run> SessionInstallation::listening() const {
  const std::lock_guard lock(mutex_);
  return run_ && ownsChannelAt(run_->stage) ? run_ : nullptr;
}

ProcessMessageOutput SessionInstallation::acquireDeployementLock(const Arguments& args) {
  {
    const std::lock_guard lock(mutex_);
    // Nothing undoes the close's release.
    if (run_ && !session_.isClosing()) deferDuringLaunch(*run_, Ask::KeepLock);
  }
  return session_.acquireDeployementLock(args);
}

void SessionInstallation::releaseDeploymentLock() {
  const std::lock_guard lock(mutex_);
  if (!run_ || !deferDuringLaunch(*run_, Ask::LetLockGo)) session_.releaseDeploymentLock();
}

void SessionInstallation::resetProgress() {
  if (const auto run = latest()) run->conversation.resetProgress();
}

// The engine hears of the close at its beginning, so that it can end under the lock while the close waits.
void SessionInstallation::onClosing() {
  const std::lock_guard lock(mutex_);
  if (run_ && mayBeAtWork(run_->stage)) tellEngineToAbort(*run_);
  changed_.notify_all();
}

void SessionInstallation::close() {
  if (const auto run = latest()) end(*run, /*abortFirst=*/false);
}

void SessionInstallation::IPCCommunicatorThreadWithDE(Run& run) {
  if (!awaitLaunch(run)) return;
  Packet record{};
  const Outcome outcome = listen(run, record);
  if (outcome == Outcome::GoesOn) return;
  {
    const std::lock_guard lock(mutex_);
    if (ownsChannelAt(run.stage)) hangUp(run);
  }

  if (outcome == Outcome::Done) {
    pause(run, kPauseBeforeFinalNotification);
    run.conversation.parseAndSendDonePacketFromDE(record, "");
  } else {
    run.conversation.parseAndSendDonePacketFromDE(record, EngineConversation::kLostExitCode);
  }
}

bool SessionInstallation::awaitLaunch(Run& run) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return (run.stage != Stage::Listening && run.stage != Stage::Launching) || run.stop.stop_requested() ||
           session_.isClosing();
  });
  if (run.stage != Stage::Launched) {
    if (session_.isClosing()) session_.logger().info("Session is getting closed now. So, IPC thread is quitting...");
    return false;
  }
  session_.logger().info("De has been launched. Listening on the IPC now...");
  session_.logger().info("IPC has been initialized");
  return true;
}

// Answers GoesOn when it was stopped, or the run hung up from outside.
Outcome SessionInstallation::listen(Run& run, Packet& record) {
  while (receivePacket(record, run.stop.get_token()) != Received::Interrupted && stillOwnsChannel(run)) {
    const Outcome outcome = run.conversation.handleIPCPackets(record);
    if (outcome != Outcome::GoesOn) return outcome;
    if (record.id == PACKET_INVALID) pause(run, kPauseAfterEmptyRecord);
  }
  return Outcome::GoesOn;
}

bool SessionInstallation::stillOwnsChannel(const Run& run) const {
  const std::lock_guard lock(mutex_);
  return ownsChannelAt(run.stage);
}

void SessionInstallation::pause(const Run& run, os::Clock::duration longest) {
  std::unique_lock lock(mutex_);
  os::waitFor(changed_, lock, longest, [&] { return run.stop.stop_requested() || session_.isClosing(); });
}

void SessionInstallation::engineIsReady(Run& run) {
  const std::lock_guard lock(mutex_);
  if (run.stage != Stage::Launched) return;
  run.stage = Stage::Conversing;
  changed_.notify_all();
}

}  // namespace miravel
