// The installing half of an install session: finds a medium's payloads, has the deployment engine started under the
// deployment lock, listens to it on the process's packet channel, and passes the host's requests on to it. Any thread
// may call, also from inside a notification or the helper's request.
//
// This object alone knows where an installation stands: each start of the engine is a run, whose stage it keeps under
// its one mutex, and the run's thread and commands ask it. The engine is launched only while its run holds the
// deployment lock, and an engine that may be at work hears the abort request before the run hangs up and lets the
// lock go. No command waits for a launch, since the host may answer it on the very thread that sends the command:
// what commands ask of a run that is launching, the launch's thread carries out once the host has answered, as if each
// had been carried out in the order asked.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/arguments.h"
#include "messaging/process_message_output.h"
#include "miravel/packet_channel.h"
#include "os/clock.h"
#include "sessions/install/engine_conversation.h"
#include "sessions/native_session.h"

namespace miravel {

class SessionInstallation {
 public:
  explicit SessionInstallation(NativeSession& session);
  ~SessionInstallation();

  ProcessMessageOutput fetchMediaInformation(const Arguments& args);
  // Returns when the engine has answered; the rest comes as notifications.
  ProcessMessageOutput startInstallation(const Arguments& args);
  ProcessMessageOutput pauseCurrentInstallation();
  ProcessMessageOutput resumeCurrentInstallation();
  ProcessMessageOutput abortCurrentInstallation();
  // The session's acquire. During a launch it also undoes a release that was asked for earlier in it.
  ProcessMessageOutput acquireDeployementLock(const Arguments& args);
  // The session's release; during a launch, once the launch is over.
  void releaseDeploymentLock();

  void resetProgress();
  // The close begins: an engine that may be at work is told to abort, and has until the close goes on to end.
  void onClosing();
  // Hangs up and stops the thread; during a launch, once the launch is over. The session's lock is still to be
  // released.
  void close();

 private:
  enum class Stage {
    Preparing,   // The start writes the deployment document and waits for the deployment lock.
    Listening,   // The channel is open and the thread listens; the engine is yet to be launched.
    Launching,   // The helper has, or is about to get, the request. What ends the run or moves the lock waits.
    Launched,    // The engine has been launched and has not answered.
    Conversing,  // The engine has answered.
    Ended,       // Hung up after the engine had answered.
    Failed,      // Over before the engine answered.
  };
  // What a command asks of a run while its launch is out with the host.
  enum class Ask { LetLockGo, KeepLock, End };
  enum class LockAfterLaunch { AsTheLaunchLeavesIt, LetGo, Kept };
  // What the asks add up to. Each is taken in the order asked, so that a later one undoes an earlier one: an acquire
  // keeps the lock that a release or a fetch before it would have let go.
  struct Wish {
    bool endsRun = false;
    LockAfterLaunch lock = LockAfterLaunch::AsTheLaunchLeavesIt;
  };
  struct Run;
  // The open channel. A process has only one, so there is at most one of these.
  class Channel;
  enum class Opening { Done, NotAllowed, NoChannel, NoThread };

  static bool ownsChannelAt(Stage stage) { return stage >= Stage::Listening && stage <= Stage::Conversing; }
  static bool mayBeAtWork(Stage stage) { return stage >= Stage::Launching && stage <= Stage::Conversing; }

  // session_installation.cpp: the commands.
  ProcessMessageOutput launchEngine(Run& run, const std::string& deploymentFile, const Arguments& args);
  bool makeDeploymentXmlinTemp(const std::string& xml, std::string& path) const;
  static void getDEArgumentsFromXml(const Arguments& args, std::vector<std::string>& out);
  std::string launchDEInElevatedMode(const std::string& deploymentFile, std::vector<std::string> args) const;
  ProcessMessageOutput reportSilentEngine();
  void reportError(const std::string& xml);
  void resetInstallationData();

  // installation_run.cpp: the stages of a run, as its start goes through them.
  // Null while the latest run goes on. A run that a fetch gave up during its launch is waited for a while.
  std::shared_ptr<Run> beginRun(bool uninstalls);
  // Needs the mutex.
  static bool isGivenUpDuringLaunch(const std::shared_ptr<Run>& run);
  void failPreparation(Run& run);
  Opening openChannel(const std::shared_ptr<Run>& run);
  bool startThread(const std::shared_ptr<Run>& run);
  bool beginLaunch(Run& run);
  // Whether the engine is launched and the run still waits for its answer.
  bool endLaunch(Run& run, bool launched);
  bool awaitAnswer(Run& run);

  // installation_run.cpp: what ends a run from outside its thread.
  void end(Run& run, bool abortFirst);
  // Records what was asked and answers true while the run is launching. Needs the mutex.
  static bool deferDuringLaunch(Run& run, Ask ask);
  void stopThread(Run& run);
  std::shared_ptr<Run> latest() const;
  // The latest run while it owns the channel, whose pipe keeps requests until the engine reads them.
  std::shared_ptr<Run> listening() const;
  bool send(const Run& run, PACKET_ID id);
  // These need the mutex.
  bool sendLocked(const Run& run, PACKET_ID id);
  // Once a run: the engine may have heard an earlier abort already.
  void tellEngineToAbort(Run& run);
  // Lets the lock go unless `lockIsKept`, or the run is an uninstallation that its engine answered.
  void hangUp(Run& run, bool lockIsKept = false);

  // installation_run.cpp: what the run's thread does.
  void IPCCommunicatorThreadWithDE(Run& run);
  bool awaitLaunch(Run& run);
  EngineConversation::Outcome listen(Run& run, Packet& record);
  bool stillOwnsChannel(const Run& run) const;
  void pause(const Run& run, os::Clock::duration longest);
  void engineIsReady(Run& run);

  NativeSession& session_;

  mutable std::mutex mutex_;  // Guards what follows, and the stage, wish and abort of every run.
  std::condition_variable changed_;
  std::shared_ptr<Run> run_;          // The latest; null before the first.
  std::unique_ptr<Channel> channel_;  // Open while the latest run is at Listening to Conversing.
};

}  // namespace miravel
