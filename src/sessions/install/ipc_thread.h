// One run of the deployment engine, seen from its session: the process's packet channel, and the thread that listens
// on it. However the run ends, the channel is closed once and the session's deployment lock released after it.
//
// The session owns the object, and the thread shares both. After createIPCWithDEAndHandlePackets any thread may call,
// the thread itself included, from inside a notification.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

#include "os/clock.h"
#include "os/thread.h"
#include "sessions/install/engine_conversation.h"
#include "sessions/native_session.h"

namespace miravel {

class IPCThread final : public std::enable_shared_from_this<IPCThread>, private EngineConversation::Listener {
 public:
  // A host removes products one after the other under one lock, so it keeps the lock after an uninstallation.
  enum class Mode { Install, Uninstall };

  IPCThread(NativeSession& session, Mode mode);
  ~IPCThread();

  // These two come before the launch, so that even the quickest engine is heard. The session must hold the deployment
  // lock; after a failure it still does, and the channel is closed.
  bool openChannel();
  bool createIPCWithDEAndHandlePackets();
  void engineLaunched();
  // Waits for the engine's first status. False when that takes too long, the run ends or the session closes first.
  bool hasIPCWithDESetup();
  // Has the waits look at the session's closing.
  void wake();
  // Ends the run without a word to the engine or the host. A final notification that is due still goes out.
  void closeIPCThread();

  bool ownsChannel() const;
  bool isEngineReady() const;
  // False, and nothing is sent, unless this run owns the channel.
  bool sendIPCPackets(PACKET_ID id) override;
  EngineConversation& conversation() { return conversation_; }

 private:
  // The open channel. A process has only one, so there is at most one of these.
  class Channel;

  void IPCCommunicatorThreadWithDE();
  bool awaitLaunch();
  EngineConversation::Outcome listen(Packet& record);
  void hangUp();
  void pause(os::Clock::duration longest);

  void engineIsReady() override;
  void notifyHost(const char* name, const std::string& xml) override;

  NativeSession& session_;
  EngineConversation conversation_;
  std::stop_source stop_;
  os::Event threadEnded_;

  mutable std::mutex mutex_;  // Guards what follows.
  std::condition_variable changed_;
  os::Thread thread_;
  std::unique_ptr<Channel> channel_;
  bool keepsLock_;
  bool engineLaunched_ = false;
  bool engineReady_ = false;
};

}  // namespace miravel
