// What the deployment engine's packets mean, and what the host is told about them. It knows no pipe and no thread:
// records are handed in, and answers go to a listener. One thread hands the records in.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/logging/logger.h"
#include "miravel/packet_channel.h"

namespace miravel {

class EngineConversation {
 public:
  class Listener {
   public:
    // The engine has reported a status or its end. Called before the host hears of either.
    virtual void engineIsReady() = 0;
    virtual void notifyHost(const char* name, const std::string& xml) = 0;
    virtual bool sendIPCPackets(PACKET_ID id) = 0;

   protected:
    ~Listener() = default;
  };

  enum class Outcome { GoesOn, Done, EngineLost };
  // The exit code that stands in for that of a lost engine.
  static constexpr const char* kLostExitCode = "-1";

  // The listener and the logger must outlive the conversation.
  EngineConversation(std::string sessionKey, Listener& listener, fnx::Logger& log)
      : sessionKey_(std::move(sessionKey)), listener_(listener), log_(log) {}

  static Packet request(PACKET_ID id);

  // A record without an id stands for a read that met the end of the file. Once the conversation does not go on, the
  // caller hangs up and then sends the final notification.
  Outcome handleIPCPackets(const Packet& record);
  // An empty `exitCode` means the one in the record.
  void parseAndSendDonePacketFromDE(const Packet& record, const std::string& exitCode);

  // Any thread may call these two.
  void abort();
  void resetProgress();

 private:
  Outcome countEmptyRecord();
  void handleStatus(const Packet& record);
  bool parseProgressData(const Packet& record);
  void sendInstallProgressNotificationToUI();
  void parseAndSendErrorData(const Packet& record);
  void parseAndSendErrorCodesData(const Packet& record);

  const std::string sessionKey_;
  Listener& listener_;
  fnx::Logger& log_;
  int emptyRecords_ = 0;
  std::atomic<float> percent_ = 0;
  std::atomic<uint32_t> statusesSinceNotification_ = 0;
};

}  // namespace miravel
