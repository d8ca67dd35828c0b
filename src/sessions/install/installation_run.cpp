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
// So the channel too belongs to one run at a time, whichever session it is of.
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

SessionInstallation::Beginning SessionInstallation::beginRun(bool uninstalls, std::shared_ptr<Run>& begun) {
  auto run = std::make_shared<Run>(*this, uninstalls);
  std::shared_ptr<Run> previous;
  bool finalIsDue = false;
  {
    std::unique_lock lock(mutex_);
    if (run_ && !isOver(run_->stage) && !isGivenUp(*run_)) return Beginning::Refused;
    // From here on, what commands ask is this run's.
    previous = std::exchange(run_, run);
    if (previous && !isOver(previous->stage)) {
      run->stage = Stage::Waiting;
      run->previous = previous;
      const bool left = awaitLeaving(*previous, run->endsWait.get_token(), lock);
      run->previous.reset();
      if (!left) {
        // The lock is the given-up run's until it is over, so what was asked of it meanwhile is carried out then.
        if (run->wish.lock != LockAfterLaunch::AsTheLaunchLeavesIt) previous->wish.lock = run->wish.lock;
        run->stage = Stage::Failed;
        run_ = previous;
        return run->endsWait.stop_requested() ? Beginning::Ended : Beginning::Refused;
      }
      run->stage = Stage::Preparing;
    }
    // A final notification that is due still goes out before the next run begins. A given-up run has none, and the
    // host may be holding its thread, even in a notification that waits for this start.
    finalIsDue = previous && previous->stage == Stage::Ended;
  }
  if (finalIsDue) stopThread(*previous);
  begun = std::move(run);
  return Beginning::Begun;
}

bool SessionInstallation::isGivenUp(const Run& run) {
  return (run.stage == Stage::Launching && run.wish.endsRun) || run.stage == Stage::GivenUp;
}

bool SessionInstallation::awaitLeaving(Run& run, const std::stop_token& ended, std::unique_lock<std::mutex>& lock) {
  // A host that answers the launch only after this command has returned never lets the run go meanwhile, hence the
  // limit. Once it has answered, the run's own limit holds.
  const auto answerBy = os::Clock::now() + kLongestWaitForAGivenUpLaunch;
  while (!isOver(run.stage) && !session_.isClosing() && !ended.stop_requested()) {
    const auto by = run.stage == Stage::GivenUp ? run.leaveBy + kLongestThreadExit : answerBy;
    const auto now = os::Clock::now();
    if (now >= by) return false;
    changed_.wait_for(lock, os::realDuration(by - now));
  }
  return isOver(run.stage);
}

bool SessionInstallation::endsInPreparation(Run& run, bool documentWritten) {
  const std::lock_guard lock(mutex_);
  if (documentWritten && !run.wish.endsRun) return false;
  failInPreparation(run);
  return true;
}

void SessionInstallation::failInPreparation(Run& run) {
  run.stage = Stage::Failed;
  letLockGoAsWished(run, /*answered=*/false);
  changed_.notify_all();
}

// The channel opens and the thread listens before the launch, so that even the quickest engine is heard.
SessionInstallation::Opening SessionInstallation::openChannel(const std::shared_ptr<Run>& run) {
  const std::lock_guard lock(mutex_);
  if (run->wish.endsRun) {
    failInPreparation(*run);
    return Opening::Ended;
  }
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
    // The engine reads them first thing.
    for (const PACKET_ID id : std::exchange(run->early, {})) sendLocked(*run, id);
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
  bool hungUp = false;
  {
    const std::lock_guard lock(mutex_);
    if (launched) run.stage = Stage::Launched;
    if (!launched) {
      hangUp(run);
      hungUp = true;
    } else if (run.wish.endsRun || session_.isClosing()) {
      // The engine may not have opened the pipes yet: the abort waits there for it, and the run with it, also when the
      // session is gone by then.
      giveUp(run);
    } else {
      awaitsAnswer = true;
      if (std::exchange(run.wish, {}).lock == LockAfterLaunch::LetGo) session_.releaseDeploymentLock();
    }
    changed_.notify_all();
  }
  if (hungUp) stopThread(run);
  return awaitsAnswer;
}

bool SessionInstallation::awaitAnswer(Run& run) {
  std::unique_lock lock(mutex_);
  os::waitFor(changed_, lock, kLongestEngineStart,
              [&] { return run.stage != Stage::Launched || session_.isClosing(); });
  if (run.stage == Stage::Conversing || run.stage == Stage::Ended) return true;
  // A closing session leaves its run to the close, which has told the engine and gives it up once it has waited.
  // Otherwise the engine is let go at once, so that a status that comes a moment too late does not undo the failure.
  if (run.stage != Stage::Launched || session_.isClosing()) return false;
  tellEngineToAbort(run);
  hangUp(run);
  lock.unlock();
  stopThread(run);
  return false;
}

void SessionInstallation::end(Run& run) {
  {
    const std::lock_guard lock(mutex_);
    if (defer(run, Ask::End)) {
      // A start that waits for a given-up run is ended where it waits, as it is in line for the lock.
      changed_.notify_all();
      return;
    }
    // Also when the session closes: its engine could still meet another session's run.
    if (mayBeAtWork(run.stage)) {
      giveUp(run);
      return;
    }
    // Its drain hangs up once the engine has gone.
    if (run.stage == Stage::GivenUp) return;
    if (ownsChannelAt(run.stage)) hangUp(run);
  }
  stopThread(run);
}

bool SessionInstallation::defer(Run& run, Ask ask) {
  // A start that waits for the lock is ended where it waits. What is asked of the lock after that is carried out as
  // it fails; before that, at once.
  const bool endedInPreparation = run.stage == Stage::Preparing && (ask == Ask::End || run.wish.endsRun);
  const bool waits = run.stage == Stage::Waiting || run.stage == Stage::Launching || endedInPreparation;
  // A given-up run keeps the lock until it is over, and is over once its engine has gone, whatever is asked.
  const bool givenUpKeepsLock = run.stage == Stage::GivenUp && ask != Ask::End;
  if (!waits && !givenUpKeepsLock) return false;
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
      run.endsWait.request_stop();
      break;
  }
  return true;
}

void SessionInstallation::stopThread(Run& run) {
  run.stop.request_stop();
  run.listening.request_stop();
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
void SessionInstallation::hangUp(Run& run) {
  const bool answered = run.stage == Stage::Conversing;
  channel_.reset();
  run.stage = answered ? Stage::Ended : Stage::Failed;
  letLockGoAsWished(run, answered);
  changed_.notify_all();
}

void SessionInstallation::letLockGoAsWished(Run& run, bool answered) {
  const LockAfterLaunch wished = std::exchange(run.wish, {}).lock;
  // The session was told that it has the lock, by an acquire that came after anything that let it go.
  if (wished == LockAfterLaunch::Kept) return;
  if (wished == LockAfterLaunch::AsTheLaunchLeavesIt && answered && run.keepsLock) return;
  session_.releaseDeploymentLock();
}

void SessionInstallation::giveUp(Run& run) {
  tellEngineToAbort(run);
  // An uninstallation that its engine answered keeps the lock, as it would at its end.
  if (run.stage == Stage::Conversing && run.keepsLock && run.wish.lock == LockAfterLaunch::AsTheLaunchLeavesIt) {
    run.wish.lock = LockAfterLaunch::Kept;
  }
  run.stage = Stage::GivenUp;
  run.leaveBy = os::Clock::now() + kLongestEngineStart;
  run.listening.request_stop();
  // Without a drain there is nobody to wait for the engine, and the run goes as it did before the pipes were shared.
  if (!startDrain(run)) hangUp(run);
  changed_.notify_all();
}

bool SessionInstallation::startDrain(Run& run) {
  const auto session = session_.weak_from_this().lock();
  if (!session) return false;
  const bool started = run.drain.start("miravel-drain", [this, run = run.shared_from_this(), session]() mutable {
    drain(*run);
    // The run goes before its session, whose logger its conversation uses.
    run.reset();
  });
  if (!started) {
    const int failure = errno;
    session_.logger().error(kNativeCode, "failed to create a new thread. Fatal Error. %d", failure);
  }
  return started;
}

// An engine that is let go while at work would go on without the lock, beside the next one.
void SessionInstallation::tellEngineToAbort(Run& run) {
  if (run.toldToAbort) return;
  session_.logger().info("The deployment engine is told to abort before the session lets it go - %s",
                         session_.key().c_str());
  run.toldToAbort = sendLocked(run, PACKET_ABORT);
}

std::shared_ptr<SessionInstallation::Run> SessionInstallation::addressed() const {
  const std::lock_guard lock(mutex_);
  return run_ && (keepsRequests(run_->stage) || takesRequestsAt(run_->stage)) ? run_ : nullptr;
}

bool SessionInstallation::send(Run& run, PACKET_ID id) {
  const std::lock_guard lock(mutex_);
  if (!keepsRequests(run.stage)) return sendLocked(run, id);
  run.early.push_back(id);
  return true;
}

// False, and nothing is sent, unless the run's engine takes requests.
bool SessionInstallation::sendLocked(Run& run, PACKET_ID id) {
  if (!takesRequestsAt(run.stage)) return false;
  IPC_Send_Data(EngineConversation::request(id));
  return true;
}

std::shared_ptr<SessionInstallation::Run> SessionInstallation::latest() const {
  const std::lock_guard lock(mutex_);
  return run_;
}

ProcessMessageOutput SessionInstallation::acquireDeployementLock(const Arguments& args) {
  {
    const std::lock_guard lock(mutex_);
    // Nothing undoes the close's release.
    if (run_ && !session_.isClosing()) {
      defer(*run_, Ask::KeepLock);
      // The lock that a given-up run keeps stays the session's, for the run that waits for it.
      if (run_->previous) defer(*run_->previous, Ask::KeepLock);
    }
  }
  return session_.acquireDeployementLock(args);
}

void SessionInstallation::releaseDeploymentLock() {
  const std::lock_guard lock(mutex_);
  if (!run_ || !defer(*run_, Ask::LetLockGo)) session_.releaseDeploymentLock();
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
  std::shared_ptr<Run> run;
  std::shared_ptr<Run> previous;
  {
    const std::lock_guard lock(mutex_);
    run = run_;
    if (run_) previous = run_->previous;
  }
  if (previous) end(*previous);
  if (run) end(*run);
}

// A given-up run leaves its thread at once, and has no final notification: its drain reads the engine, and hangs up.
void SessionInstallation::IPCCommunicatorThreadWithDE(Run& run) {
  if (awaitLaunch(run) != Stage::Launched) return;
  Packet record{};
  const Outcome outcome = listen(run, record);
  if (outcome == Outcome::GoesOn) return;
  {
    const std::lock_guard lock(mutex_);
    if (run.stage == Stage::GivenUp) return;
    if (converses(run.stage)) hangUp(run);
  }
  if (outcome == Outcome::Done) {
    pause(run, kPauseBeforeFinalNotification);
    run.conversation.parseAndSendDonePacketFromDE(record, "");
  } else {
    run.conversation.parseAndSendDonePacketFromDE(record, EngineConversation::kLostExitCode);
  }
}

SessionInstallation::Stage SessionInstallation::awaitLaunch(Run& run) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return (run.stage != Stage::Listening && run.stage != Stage::Launching) || run.stop.stop_requested() ||
           session_.isClosing();
  });
  if (run.stage == Stage::Launched) {
    session_.logger().info("De has been launched. Listening on the IPC now...");
    session_.logger().info("IPC has been initialized");
  } else if (run.stage != Stage::GivenUp && session_.isClosing()) {
    session_.logger().info("Session is getting closed now. So, IPC thread is quitting...");
  }
  return run.stage;
}

// Answers GoesOn when it was stopped, or the run stopped conversing from outside.
Outcome SessionInstallation::listen(Run& run, Packet& record) {
  while (receivePacket(record, run.listening.get_token()) != Received::Interrupted && stillConverses(run)) {
    const Outcome outcome = run.conversation.handleIPCPackets(record);
    if (outcome != Outcome::GoesOn) return outcome;
    if (record.id == PACKET_INVALID) pause(run, kPauseAfterEmptyRecord);
  }
  return Outcome::GoesOn;
}

bool SessionInstallation::stillConverses(const Run& run) const {
  const std::lock_guard lock(mutex_);
  return converses(run.stage);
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

// Until it closes its end of the pipe, the engine could read the next run's requests and write into its conversation.
// The run's own thread may have a record of it in hand, which it drops, for the run no longer converses.
void SessionInstallation::drain(Run& run) {
  os::Clock::time_point leaveBy;
  {
    const std::lock_guard lock(mutex_);
    leaveBy = run.leaveBy;
  }
  // The end of the file comes once the engine has closed its end, as it does when it ends. Its last words are dropped
  // with the others: the host has moved on.
  Packet record{};
  for (auto now = os::Clock::now(); now < leaveBy; now = os::Clock::now()) {
    if (receivePacket(record, {}, leaveBy - now) != Received::Record) break;
  }
  const std::lock_guard lock(mutex_);
  if (run.stage == Stage::GivenUp) hangUp(run);
}

}  // namespace miravel
