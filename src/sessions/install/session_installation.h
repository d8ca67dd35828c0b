// The installing half of an install session: finds a medium's payloads, has the deployment engine started under the
// deployment lock, listens to it on the process's packet channel, and passes the host's requests on to it. Any thread
// may call, also from inside a notification or the helper's request.
//
// This object alone knows where an installation stands: each start of the engine is a run, whose stage it keeps under
// its one mutex, and the run's thread and commands ask it. The engine is launched only while its run holds the
// deployment lock, and an engine that may be at work hears the abort request before the run hangs up and lets the
// lock go.
//
// The pipes and the deployment lock belong to one engine at a time, for the whole library and for other programs. A
// run that a fetch or the close gives up while its engine may be at work keeps both until that engine has left, has
// ended, or can no longer come, so that it never meets the next run's engine or requests, of this session or another.
// Its engine is read to its end on a thread of the run's own, since the host may be holding the run's thread in a
// notification, even one that waits for the next start; and the session may be gone by then.
//
// No command waits for a launch, since the host may answer it on the very thread that sends the command: what commands
// ask of a run that is launching, the launch's thread carries out once the host has answered, as if each had been
// carried out in the order asked. A start that waits for a given-up run holds its place in that order: its run is the
// session's from the start, and what commands ask meanwhile is kept for it. A fetch or the close ends a start wherever
// it waits, before its launch.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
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
  // The session's acquire. During a launch, or while a given-up run keeps the lock, it also undoes a release that was
  // asked for earlier.
  ProcessMessageOutput acquireDeployementLock(const Arguments& args);
  // The session's release; during a launch, once the launch is over, and while a given-up run keeps the lock, once
  // that run is over.
  void releaseDeploymentLock();

  void resetProgress();
  // The close begins: an engine that may be at work is told to abort, and has until the close goes on to end.
  void onClosing();
  // Ends the latest run and the given-up one that it waits for: a start where it waits, a launch once it is over. A
  // run whose engine may be at work is given up, and its drain outlives the close, keeping the pipes, the lock and the
  // session until the engine has gone. Any other run hangs up, and its thread has up to 2 s to end a final
  // notification. The session's lock is still to be released.
  void close();

 private:
  enum class Stage {
    Waiting,     // The start waits for the session's given-up run to leave the pipes. What is asked waits with it; a
                 // fetch or the close ends the wait.
    Preparing,   // The start writes the deployment document and waits for the deployment lock. Once ended, it records
                 // what is asked of the lock, and carries it out as it fails.
    Listening,   // The channel is open and the thread listens; the engine is yet to be launched.
    Launching,   // The helper has, or is about to get, the request. What ends the run or moves the lock waits.
    Launched,    // The engine has been launched and has not answered.
    Conversing,  // The engine has answered.
    GivenUp,     // Told to abort; keeps the channel and the lock until its drain has seen the engine go, or its time
                 // is up. Its drain hangs it up, or giveUp at once when no drain could start.
    Ended,       // Hung up after the engine had answered.
    Failed,      // Over before the engine answered, or given up.
  };
  // What a command asks of a run while it waits or its launch is out with the host.
  enum class Ask { LetLockGo, KeepLock, End };
  enum class LockAfterLaunch { AsTheLaunchLeavesIt, LetGo, Kept };
  // What the asks add up to. Each is taken in the order asked, so that a later one undoes an earlier one: an acquire
  // keeps the lock that a release or a fetch before it would have let go. A given-up run carries out the lock's part
  // when it hangs up.
  struct Wish {
    bool endsRun = false;
    LockAfterLaunch lock = LockAfterLaunch::AsTheLaunchLeavesIt;
  };
  struct Run;
  // The open channel. A process has only one, so there is at most one of these.
  class Channel;
  // Refused: the latest run goes on, or a given-up one was not over in time, or the session closes.
  enum class Beginning { Begun, Refused, Ended };
  enum class Opening { Done, NotAllowed, Ended, NoChannel, NoThread };

  // Requests for the engine wait in the run until the pipes are open.
  static bool keepsRequests(Stage stage) { return stage <= Stage::Preparing; }
  static bool ownsChannelAt(Stage stage) { return stage >= Stage::Listening && stage <= Stage::GivenUp; }
  static bool takesRequestsAt(Stage stage) { return stage >= Stage::Listening && stage <= Stage::Conversing; }
  static bool mayBeAtWork(Stage stage) { return stage >= Stage::Launching && stage <= Stage::Conversing; }
  static bool converses(Stage stage) { return stage == Stage::Launched || stage == Stage::Conversing; }
  static bool isOver(Stage stage) { return stage >= Stage::Ended; }

  // session_installation.cpp: the commands.
  ProcessMessageOutput launchEngine(Run& run, const std::string& deploymentFile, const Arguments& args);
  bool makeDeploymentXmlinTemp(const std::string& xml, std::string& path) const;
  static void getDEArgumentsFromXml(const Arguments& args, std::vector<std::string>& out);
  std::string launchDEInElevatedMode(const std::string& deploymentFile, std::vector<std::string> args) const;
  ProcessMessageOutput reportSilentEngine();
  void reportError(const std::string& xml);
  void resetInstallationData();

  // installation_run.cpp: the stages of a run, as its start goes through them.
  // Sets `begun` only when it answers Begun. A given-up run is waited for a while: the host's answer to its launch,
  // then its engine's leaving. Ended when a fetch ends the start meanwhile: the given-up run keeps the lock and lets it
  // go as the commands asked.
  Beginning beginRun(bool uninstalls, std::shared_ptr<Run>& begun);
  // Needs the mutex. Whether the run was given up and still has, or is about to have, an engine to wait for.
  static bool isGivenUp(const Run& run);
  // With the mutex held by `lock`. Whether the given-up run is over: false when its time, the session, or the start
  // that waits for it (`ended`) ends first.
  bool awaitLeaving(Run& run, const std::stop_token& ended, std::unique_lock<std::mutex>& lock);
  // True, and the run is over, when the document was not written or a fetch gave the run up while it waited.
  bool endsInPreparation(Run& run, bool documentWritten);
  // Over before the channel opened: the lock goes as the commands asked. Needs the mutex.
  void failInPreparation(Run& run);
  // Opening::Ended, and the lock goes as the commands asked, when a fetch or the close ended the run while it waited
  // for the lock.
  Opening openChannel(const std::shared_ptr<Run>& run);
  bool startThread(const std::shared_ptr<Run>& run);
  bool beginLaunch(Run& run);
  // Whether the engine is launched and the run still waits for its answer.
  bool endLaunch(Run& run, bool launched);
  bool awaitAnswer(Run& run);

  // installation_run.cpp: what ends a run from outside its thread. An engine that may be at work is given up.
  void end(Run& run);
  // Records what was asked and answers true while the run waits or is launching, what ends it or is asked of the lock
  // after that while it prepares, and what is asked of the lock while it is given up. Needs the mutex.
  static bool defer(Run& run, Ask ask);
  void stopThread(Run& run);
  std::shared_ptr<Run> latest() const;
  // The latest run while its engine takes requests, or is yet to be launched and has them kept for it.
  std::shared_ptr<Run> addressed() const;
  // Sends the request, or keeps it for an engine that is yet to be launched. False when neither can be done.
  bool send(Run& run, PACKET_ID id);
  // These need the mutex.
  bool sendLocked(Run& run, PACKET_ID id);
  // Once a run: the engine may have heard an earlier abort already.
  void tellEngineToAbort(Run& run);
  // The run keeps the channel and the lock until its drain has seen its engine go.
  void giveUp(Run& run);
  bool startDrain(Run& run);
  void hangUp(Run& run);
  // As the run's wish says; by default unless the run is an uninstallation that its engine answered.
  void letLockGoAsWished(Run& run, bool answered);

  // installation_run.cpp: what the run's thread does.
  void IPCCommunicatorThreadWithDE(Run& run);
  Stage awaitLaunch(Run& run);
  EngineConversation::Outcome listen(Run& run, Packet& record);
  bool stillConverses(const Run& run) const;
  void pause(const Run& run, os::Clock::duration longest);
  void engineIsReady(Run& run);

  // installation_run.cpp: what a given-up run's drain does. Reads and drops what its engine writes, until the engine
  // has gone or its time is up, and then hangs up.
  void drain(Run& run);

  NativeSession& session_;

  mutable std::mutex mutex_;  // Guards what follows, and all of a run but its conversation and thread.
  std::condition_variable changed_;
  std::shared_ptr<Run> run_;  // The latest, which commands address; null before the first.
  // Open while a run is at Listening to GivenUp: the latest, or the given-up one that the latest waits for. A process
  // has one channel, and a run of another session that finds it taken gets none.
  std::unique_ptr<Channel> channel_;
};

}  // namespace miravel
