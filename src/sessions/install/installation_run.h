// One start of the deployment engine, as SessionInstallation keeps it. Only its two files use it. All but the
// conversation and the thread is guarded by the installation's mutex; the conversation is fed by the run's thread
// alone.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/thread.h"
#include "sessions/install/engine_conversation.h"
#include "sessions/install/session_installation.h"

namespace miravel {

struct SessionInstallation::Run final : EngineConversation::Listener, std::enable_shared_from_this<Run> {
  Run(SessionInstallation& installation, bool uninstalls)
      : owner(installation),
        keepsLock(uninstalls),
        conversation(installation.session_.key(), *this, installation.session_.logger()) {}

  void engineIsReady() override { owner.engineIsReady(*this); }
  void notifyHost(const char* name, const std::string& xml) override {
    owner.session_.sendAsyncMessageToUI(name, xml, false);
  }
  bool sendIPCPackets(PACKET_ID id) override { return owner.send(*this, id); }

  SessionInstallation& owner;
  // A host removes products one after the other under one lock, so it keeps the lock after an uninstallation.
  const bool keepsLock;
  Stage stage = Stage::Preparing;
  Wish wish;                     // Carried out when the launch, or the given-up run, is over.
  std::vector<PACKET_ID> early;  // Asked before the pipes were open; sent, in that order, as soon as they are.
  bool toldToAbort = false;
  std::shared_ptr<Run> previous;  // While Waiting: the given-up run that still has the channel.
  os::Clock::time_point leaveBy;  // While GivenUp: when its engine is no longer waited for.
  EngineConversation conversation;
  std::stop_source endsWait;   // Ends the start's wait, for a given-up run or the lock, once the run is ended.
  std::stop_source stop;       // Ends the thread.
  std::stop_source listening;  // Ends the thread's wait for the next record of a conversation.
  os::Event threadEnded;
  os::Thread thread;
  os::Thread drain;  // Reads a given-up engine to its end, and keeps the session alive meanwhile.
};

}  // namespace miravel
