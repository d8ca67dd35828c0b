#include "sessions/native_session.h"

#include <chrono>
#include <utility>

#include "foundation/logging/shared_log.h"
#include "messaging/reply.h"
#include "os/files.h"
#include "platform/files.h"
#include "sessions/plugin_log_target.h"
#include "sessions/vkm_global_data.h"

namespace miravel {
namespace {

constexpr std::chrono::seconds kLongestCloseWait(10);
constexpr int kDeleteAttempts = 5;
constexpr std::chrono::seconds kDeleteRetryPause(1);

DeploymentLockQueue& deploymentLock() { return VKMGlobalData::getInstance()->deploymentLock(); }

bool removeFolderIfPresent(const std::string& path) {
  return utilDeleteFolder(path) || !os::exists(path, os::Links::NoFollow);
}

// One request's place in the line for the deployment lock.
class PlaceInLine {
 public:
  explicit PlaceInLine(const std::string& key) : key_(key) {
    VKMGlobalData::getInstance()->acquireLockStartNotification(key_);
  }
  ~PlaceInLine() { VKMGlobalData::getInstance()->acquireLockFinishNotification(key_); }

 private:
  const std::string& key_;
};

}  // namespace

NativeSession::Operation::Operation(std::shared_ptr<NativeSession> session) : session_(std::move(session)) {
  session_->setWaitingOnSessionStatus(true);
}

NativeSession::Operation::~Operation() { session_->setWaitingOnSessionStatus(false); }

NativeSession::NativeSession(std::string key, SessionHost& host)
    : key_(std::move(key)), host_(host), logger_(key_.c_str(), key_.c_str()) {}

NativeSession::~NativeSession() {
  releaseDeploymentLock();
  // An operation that outlasted the close may have made the folder again.
  removeFolderIfPresent(tempFolder_);
}

bool NativeSession::initSession(const MessageObject& message) {
  envelope_ = message.addressedToSender();
  envelope_.isAsync = true;
  initSessionLogger();
  logger_.trace("initiating session (%s)....", key_.c_str());

  if (!utilCreateAndGetTempFolderPath(tempFolder_)) {
    sharedLog().error("", "Failed to create a new temporary directory for current session.");
  } else if (onInitSession()) {
    return true;
  }
  closing_.set();
  deleteTempFolder();
  closeSessionLogger();
  return false;
}

void NativeSession::initSessionLogger() { logTarget_ = std::make_unique<PluginLogTarget>(key_); }

void NativeSession::closeSessionLogger() { logTarget_.reset(); }

ProcessMessageOutput NativeSession::processAction(const Arguments& args) {
  const auto word = args.text("/vkmargs/operation");
  if (!word) {
    logger_.error("", "Failed to get the operation name from the xml. Some internal error.");
    return reply::fatalError();
  }
  const Operation running(shared_from_this());
  ProcessMessageOutput output;
  if (!PerformOperation(*word, args, output)) logger_.error(kNativeCode, "Operation %s not fount.", word->c_str());
  return output;
}

void NativeSession::setWaitingOnSessionStatus(bool waiting) {
  const std::lock_guard lock(mutex_);
  if (waiting) {
    operations_.insert(std::this_thread::get_id());
  } else {
    operations_.extract(std::this_thread::get_id());
    operationEnded_.notify_all();
  }
}

bool NativeSession::isAnyoneWaitingOnSession() const {
  const std::lock_guard lock(mutex_);
  return !operations_.empty();
}

void NativeSession::sendAsyncMessageToUI(const std::string& name, const std::string& xml, bool addSessionInfo) {
  // A thread that its session's destructor is joining finds no owner any more, and has nobody to tell.
  const auto self = weak_from_this().lock();
  if (!self) return;
  // Counted before the test, so that the close either silences this notification or waits for it.
  const Operation sending(self);
  if (const std::lock_guard lock(mutex_); silent_) return;

  MessageObject notification = envelope_;
  notification.message = name;
  notification.xmlData =
      addSessionInfo ? reply::extended(xml, {{"SessionKey", key_}, {"sessionType", getSessionType()}}) : xml;
  host_.sendMessageByExtGate(notification);
}

void NativeSession::beginClosing() {
  std::call_once(closingBegun_, [this] {
    closing_.set();
    logger_.info("Going to close the session");
    deploymentLock().wakeAll();
    onClosing();
  });
}

void NativeSession::closeSession() {
  if (const std::lock_guard lock(mutex_); std::exchange(closeStarted_, true)) return;
  beginClosing();
  awaitOperationsAndFallSilent();
  onCloseSession();
  // Only now: the next holder must not find this session still talking to a deployment engine.
  releaseDeploymentLockOfClose();
  deleteTempFolder();
  logger_.info("All waiting operations finished for this session");
  closeSessionLogger();
}

void NativeSession::awaitOperationsAndFallSilent() {
  std::unique_lock lock(mutex_);
  os::waitFor(operationEnded_, lock, kLongestCloseWait,
              [this] { return operations_.size() == operations_.count(std::this_thread::get_id()); });
  silent_ = true;
}

void NativeSession::deleteTempFolder() {
  for (int attempt = 0; attempt < kDeleteAttempts && !removeFolderIfPresent(tempFolder_); ++attempt) {
    sharedLog().warn("", "Failed to delete the direcotry - %s", tempFolder_.c_str());
    os::sleepFor(kDeleteRetryPause);
  }
}

ProcessMessageOutput NativeSession::acquireDeployementLock(const Arguments&) {
  acquireDeploymentLockUnless({});
  return reply::success();
}

bool NativeSession::acquireDeploymentLockUnless(const std::stop_token& givenUp) {
  // The turn is passed on before the host hears, since it may ask for another session from inside the notification.
  const bool acquired = awaitDeploymentLock(givenUp);
  if (acquired) sendAsyncMessageToUI("DeploymentLockUpdate", reply::kSuccess, true);
  return acquired;
}

bool NativeSession::awaitDeploymentLock(const std::stop_token& givenUp) {
  const PlaceInLine place(key_);
  logger_.debug("Trying to see if lock should be acquired");
  return deploymentLock().acquire(key_, closing_, logger_, givenUp);
}

ProcessMessageOutput NativeSession::releaseCurrentDeploymentLock(const Arguments&) {
  releaseDeploymentLock();
  return reply::success();
}

bool NativeSession::holdsDeploymentLock() const { return deploymentLock().isHeldBy(key_); }

void NativeSession::releaseDeploymentLock() {
  giveUpDeploymentTurn();
  if (!deploymentLock().release(key_)) logger_.error("", "Failed to release lock by %s", key_.c_str());
}

void NativeSession::giveUpDeploymentTurn() { deploymentLock().giveUpTurn(key_); }

bool NativeSession::isDeploymentWorkflowGoingOn() { return DeploymentLockQueue::isAnyDeploymentRunning(); }

}  // namespace miravel
