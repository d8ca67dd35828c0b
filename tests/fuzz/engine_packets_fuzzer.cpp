// The deployment engine's side of a conversation. Each line of an input is a record, "id subKind aux16 progress text",
// which travels through a pipe as it would from the engine. A final "*" fills the rest of the text field.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "foundation/ipc/msg_pipe.h"
#include "foundation/xml/xml_parser.h"
#include "fuzz/harness.h"
#include "os/pipes.h"
#include "sessions/install/engine_conversation.h"

namespace miravel::fuzz {
namespace {

using Outcome = EngineConversation::Outcome;

constexpr const char* kSessionKey = "KEY";

// Fields that are missing or fail to parse leave zeros, because the record starts zeroed and a
// failed stream reads nothing more. The line "5 1 0 0.5 hello" gives id 5, subKind 1, aux16 0,
// progress 0.5 and the text "hello".
Packet recordOf(const std::string& line) {
  Packet record{};
  std::istringstream fields(line);
  std::string progress;
  fields >> record.id >> record.subKind >> record.aux16 >> progress;
  // Unlike the stream, this reads "nan" and "inf".
  record.progress = std::strtod(progress.c_str(), nullptr);
  // One separator is dropped and further spaces belong to the text. A text that fills the field is
  // cut there and gets no terminating zero, which the receiving side has to cope with.
  fields.ignore().read(record.text, sizeof record.text);
  if (line.ends_with('*')) std::fill(record.text + fields.gcount(), std::end(record.text), '*');
  return record;
}

class Host final : public EngineConversation::Listener {
 public:
  void engineIsReady() override { ready = true; }

  void notifyHost(const char* name, const std::string& xml) override {
    // The key must appear exactly once, and no element may stand deeper than one level below
    // output. Markup in the engine's text thus has to arrive escaped.
    const FNXUtils::XMLParser notification(xml);
    require(notification.texts("//SessionKey") == std::vector<std::string>{kSessionKey},
            "a notification is XML and names its session", xml);
    require(notification.nodes("/output/*/*").empty(), "the engine's text adds no markup", xml);
    require(ready || std::string_view(name) != "InstallProgress", "the engine is ready before it makes progress");
    if (notification.nodeExistsXQuery("//isComplete")) ++completions;
  }

  bool sendIPCPackets(PACKET_ID id) override {
    require(id == PACKET_ABORT, "the only answer to the engine is an abort");
    return true;
  }

  bool ready = false;
  int completions = 0;
};

}  // namespace

void tryInput(std::string_view input) {
  auto pipe = os::makePipe();
  require(static_cast<bool>(pipe), "there is a pipe");
  // Both ends are used by this one thread, so a blocking read on an empty pipe would wait forever.
  os::setBlocking(pipe->readEnd.get(), false);
  MsgPipes channel;
  channel.readPipe.attach(std::move(pipe->readEnd));
  channel.writePipe.attach(std::move(pipe->writeEnd));

  Host host;
  fnx::Logger log(kSessionKey);
  EngineConversation conversation(kSessionKey, host, log);
  std::istringstream lines{std::string(input)};
  for (std::string line; std::getline(lines, line);) {
    const Packet sent = recordOf(line);
    Packet record{};
    channel.writePipe.send(sent);
    // The texts are compared as raw bytes because they may lack a terminating zero. Progress is
    // left out; a NaN would not even equal itself.
    require(channel.Read(record) == sent.id && std::memcmp(record.text, sent.text, sizeof sent.text) == 0,
            "a record arrives as it was sent");

    const Outcome outcome = conversation.handleIPCPackets(record);
    require((outcome == Outcome::Done) == (record.id == PACKET_DONE), "only the engine says that it is done");
    require(host.completions == 0, "nothing is complete before the end");
    if (outcome == Outcome::GoesOn) continue;

    // The conversation can end before the engine has reported that it is ready, so the flag is set
    // here to keep the check in notifyHost from failing on the final notifications.
    host.ready = true;
    conversation.parseAndSendDonePacketFromDE(record,
                                              outcome == Outcome::Done ? "" : EngineConversation::kLostExitCode);
    require(host.completions == 1, "the host hears of the end once");
    return;
  }
}

}  // namespace miravel::fuzz
