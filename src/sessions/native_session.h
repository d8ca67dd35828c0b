// What install and update sessions share: a key, a temporary folder, a log, the way to the host's UI, the deployment
// lock, and the close.
//
// A session is always owned through shared_ptr: by the session table, by each running command and by each thread of
// its own, so closing it releases what it holds while the last user frees the memory. Commands run on the host's
// threads, several at once.
//
// The host may do anything from inside a notification or a helper request, closing this session included. So hold no
// lock across one, and expect that onCloseSession has run, on this very thread, when it returns.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

#include "foundation/logging/logger.h"
#include "messaging/arguments.h"
#include "messaging/class_function_mapper.h"
#include "messaging/message_object.h"
#include "messaging/process_message_output.h"
#include "os/clock.h"
#include "sessions/session_host.h"

namespace miravel {

class PluginLogTarget;

// A session kind's commands, for `SessionCommands<Kind>::invokeOnCaller(table, word, *this, args, reply)`.
template <typename Session>
using SessionCommands = FNXUtils::ClassFunctionMapper<ProcessMessageOutput, const Arguments&, Session>;

class NativeSession : public std::enable_shared_from_this<NativeSession> {
 public:
  // Keeps the session alive and makes a close wait, within its limit. It belongs to the thread that made it, so that a
  // close never waits for its own thread.
  class Operation {
   public:
    explicit Operation(std::shared_ptr<NativeSession> session);
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    ~Operation();

    NativeSession& session() const { return *session_; }

   private:
    std::shared_ptr<NativeSession> session_;
  };

  virtual ~NativeSession();

  // Notifications go to the sender of `message`. After a failure the session holds nothing and needs no close.
  bool initSession(const MessageObject& message);
  // Runs the command that /vkmargs/operation names. An unknown one gets the empty reply.
  ProcessMessageOutput processAction(const Arguments& args);
  // The first step of the close: sets `closing` and wakes every wait.
  void beginClosing();
  // Waits up to 10 s for the operations of other threads, stops notifications, runs onCloseSession, and releases the
  // deployment lock, the temporary folder and the log. Only the first call does anything.
  void closeSession();

  virtual const char* getSessionType() const = 0;
  const std::string& key() const { return key_; }
  const std::string& tempFolder() const { return tempFolder_; }
  fnx::Logger& logger() { return logger_; }
  SessionHost& host() const { return host_; }

  // Set when the close begins. Pause with `closing().waitFor(...)`; other waits are woken by onClosing.
  const os::Event& closing() const { return closing_; }
  bool isClosing() const { return closing_.isSet(); }

  // Sends on the calling thread; `addSessionInfo` appends SessionKey and sessionType to the document's root. While the
  // close waits for running operations they can still report how they ended; after that nothing is sent.
  void sendAsyncMessageToUI(const std::string& name, const std::string& xml, bool addSessionInfo);

  // What Operation counts with: true and false come in pairs on one thread.
  void setWaitingOnSessionStatus(bool waiting);
  bool isAnyoneWaitingOnSession() const;

  // The two commands that both kinds of session offer. The first blocks until the session has the lock, which it
  // reports with "DeploymentLockUpdate", or until it closes or gives up its turn; the reply is success either way.
  ProcessMessageOutput acquireDeployementLock(const Arguments& args);
  ProcessMessageOutput releaseCurrentDeploymentLock(const Arguments& args);
  // The first one's wait and notification, for a start that may be given up wherever it waits in line: false when the
  // session closes, gives up its turn, or a stop is requested of `givenUp` first.
  bool acquireDeploymentLockUnless(const std::stop_token& givenUp);

  bool holdsDeploymentLock() const;
  // Any thread may call these at any time. The first also does the second.
  void releaseDeploymentLock();
  // Ends this session's wait for the lock if it is first in line.
  void giveUpDeploymentTurn();
  // Whether any program on the machine is deploying.
  static bool isDeploymentWorkflowGoingOn();

 protected:
  NativeSession(std::string key, SessionHost& host);

  // The temporary folder is made before this and deleted after onCloseSession.
  virtual bool onInitSession() { return true; }
  // Wakes the kind's own waits, just after `closing` is set. Runs once; must not block or notify.
  virtual void onClosing() {}
  // Ends the kind's work and stops its threads, but for those that must outlive the session: a given-up installation's
  // drain holds the session until its engine has gone. Runs once, with no lock held, possibly on one of those threads
  // or inside one of the kind's own commands; an operation that outlasted the close's wait may still be running.
  virtual void onCloseSession() = 0;
  // The close's release of the deployment lock, after onCloseSession. A kind may hold it a while longer, for work that
  // must not go on without it.
  virtual void releaseDeploymentLockOfClose() { releaseDeploymentLock(); }
  // False when the kind has no such command.
  virtual bool PerformOperation(const std::string& word, const Arguments& args, ProcessMessageOutput& reply) = 0;

 private:
  void initSessionLogger();
  void closeSessionLogger();
  void awaitOperationsAndFallSilent();
  void deleteTempFolder();
  bool awaitDeploymentLock(const std::stop_token& givenUp);

  const std::string key_;
  SessionHost& host_;
  fnx::Logger logger_;
  std::unique_ptr<PluginLogTarget> logTarget_;
  MessageObject envelope_;
  std::string tempFolder_;
  os::Event closing_;
  std::once_flag closingBegun_;

  mutable std::mutex mutex_;  // Guards what follows.
  std::condition_variable operationEnded_;
  std::multiset<std::thread::id> operations_;
  bool closeStarted_ = false;
  bool silent_ = false;
};

}  // namespace miravel
