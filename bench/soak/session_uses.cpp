#include "session_uses.h"

#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <shared_mutex>
#include <thread>

#include "inbox.h"
#include "os/files.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"
#include "support/scripted_updater.h"

namespace miravel::soak {
namespace {

using namespace std::chrono_literals;
using hosting::Document;
using hosting::element;
using hosting::Message;
using Request = test::ScriptedServer::Request;
using Reply = test::ScriptedServer::Reply;

constexpr auto kLongestWait = 120s;
constexpr std::chrono::microseconds kLongestDawdle = 10ms;
constexpr size_t kSmallSize = 100'000;
constexpr size_t kThreeSegments = 4'500'000;
constexpr const char* kUpdates = "<updates><refid>Sample-1.1</refid></updates>";
constexpr const char* kUpdaterScript =
    "check status=21\n"
    "download status=22\n"
    "install status=23\n"
    "QJGetAvailableUpdateStatus text=<updates/>\n"
    "QJGetUserPreferences text=<preferences/>\n";

// What the host keeps of an open session.
struct Mailbox {
  hosting::Inbox inbox;
  std::atomic<bool> closesOnCompletion = false;
};

bool completes(const Message& message) { return message.find("/output/isComplete").has_value(); }

}  // namespace

struct SessionUses::Host {
  Document send(const std::string& command, const std::string& arguments = "") {
    return plugin.send(command, "<vkmargs>" + arguments + "</vkmargs>");
  }

  std::string receive(const Message& message) {
    const std::string key = message.text("/output/SessionKey");
    std::unique_lock lock(mutex);
    const auto found = mailboxes.find(key);
    if (found == mailboxes.end()) return {};
    const std::shared_ptr<Mailbox> mailbox = found->second;
    lock.unlock();
    if (mailbox->closesOnCompletion && completes(message)) send("closeSessionSync", element("SessionKey", key));
    mailbox->inbox.add(message);
    return {};
  }

  const std::string small = test::randomBytes(kSmallSize);
  const std::string large = test::randomBytes(kThreeSegments);
  const std::string largeValidation = validatedAs(test::writeFile(test::scratchPath("large"), large));
  // The updater runs one operation for the whole process, and anyone may cancel it. Held alone by a round that wants
  // to see its operations through, and together by those that do not.
  std::shared_mutex updater;

  mutable std::mutex mutex;  // Guards the next two.
  std::map<std::string, std::shared_ptr<Mailbox>> mailboxes;
  std::map<std::string_view, unsigned> counts;

  hosting::Plugin plugin{test::builtPath("libmiravel.so"), [this](const Message& message) { return receive(message); },
                         [](int, const std::string&) {}};
};

namespace {

// One session, from its creation on.
class Round {
 public:
  Round(SessionUses::Host& host, const char* sessionType, Dice dice) : host_(host), dice_(dice) {
    const Document reply = host_.send("createSession", element("sessionType", sessionType));
    key_ = reply.text("/output/SessionKey");
    folder_ = reply.text("/output/tempPath");
    require(os::isFolder(folder_), "no session: " + reply.xml);
    const std::lock_guard lock(host_.mutex);
    host_.mailboxes[key_] = mailbox_;
  }
  ~Round() {
    const std::lock_guard lock(host_.mutex);
    host_.mailboxes.erase(key_);
  }

  void closeAndCheck() {
    close();
    require(!os::exists(folder_), "the session's folder is left");
  }

  void fetchWholeFile() {
    const std::string request = serve(host_.small) + element("skipHeadCall", dice_.oneIn(2) ? "true" : "false");
    succeed(dice_.oneIn(2) ? "downloadCompleteFile" : "downloadCompleteFileSync", request);
    requireFile(host_.small);
  }

  void downloadValidated() {
    start(serve(host_.large) + host_.largeValidation);
    if (dice_.oneIn(2)) {
      dawdle();
      job("pauseCurrentDownload");
      job("resumeCurrentDownload");
    }
    await("DownloadProgress", "isComplete");
    requireFile(host_.large);
  }

  void meetMissingFile() {
    const std::string request = serve(host_.small, [](const Request&, Reply& reply) { reply = {.status = 404}; });
    job(dice_.oneIn(2) ? "prepareNewDownload" : "downloadCompleteFile", request);
    require(await("DownloadError", "errorType") == "InvalidUrl", "a missing file was reported as something else");
  }

  void leaveStalledDownload() {
    start(serve(host_.large, [](const Request& request, Reply& reply) {
      if (request.fetchesContent()) reply.stallAfter = reply.body.size() / 2;
    }));
    awaitStall();
    if (dice_.oneIn(2)) succeed(dice_.oneIn(2) ? "pauseCurrentDownload" : "cancelCurrentDownload");
  }

  void leaveRunningDownload() {
    start(serve(dice_.oneIn(2) ? host_.small : host_.large));
    dawdle();
  }

  void closeUnderCommand() {
    const std::string request = serve(host_.small, [](const Request&, Reply& reply) { reply.silent = true; });
    const auto command = jobAside(dice_.oneIn(2) ? "prepareNewDownload" : "downloadCompleteFileSync", request);
    dice_.oneIn(2) ? awaitStall() : dawdle();
    close();
    require(command.wait_for(kLongestWait) == std::future_status::ready, "the close did not end the command");
  }

  void closeInsideNotification() {
    mailbox_->closesOnCompletion = true;
    start(serve(host_.small));
    await("DownloadProgress", "isComplete");
    closed_ = true;
  }

  void takeDeploymentLock() {
    succeed("acquireDeployementLock");
    await("DeploymentLockUpdate", "result");
  }

  void leaveLineForLock() {
    const auto command = jobAside("acquireDeployementLock");
    dawdle();
    close();
  }

  void readPreferences() {
    const Document reply = job("getPreferences");
    // Another round may be closing the updater.
    require(reply.text("/output/preferenceData") == "<preferences/>" ||
                reply.text("/output/errorType") == "UpdaterNotRunning",
            reply.xml);
    job("QJUpdatesViewedNotify", "<refids><refid>Sample-1.1</refid></refids>");
  }

  void leaveUpdate() {
    const std::shared_lock turn(host_.updater, std::try_to_lock);
    if (!turn) return readPreferences();
    constexpr const char* kOperations[] = {"checkForUpdates", "downloadUpdates", "installUpdates"};
    succeed(kOperations[dice_.below(std::size(kOperations))], kUpdates);
    dawdle();
    if (dice_.oneIn(2)) job("userAction", element("userAction", dice_.oneIn(2) ? "pause" : "cancel"));
    close();
  }

  void update() {
    const std::lock_guard turn(host_.updater);
    // Ends what the sessions that were closed have left running.
    host_.send("closeQuillet");
    succeed("checkForUpdates");
    await("UpdatesFetchResult", "qndTracker");
    succeed("downloadUpdates", kUpdates);
    succeed("installUpdates", kUpdates);
    require(await("UpdateDownloadProgress", "downloadComplete") == "true", "the update was not downloaded");
    require(await("UpdateInstallProgress", "installComplete") == "true", "the update was not installed");
  }

 private:
  Document job(const std::string& operation, const std::string& arguments = "") {
    return host_.send("PerformSessionJob", element("SessionKey", key_) + element("operation", operation) + arguments);
  }

  std::future<Document> jobAside(const std::string& operation, const std::string& arguments = "") {
    return std::async(std::launch::async, [=, this] { return job(operation, arguments); });
  }

  void succeed(const std::string& operation, const std::string& arguments = "") {
    const Document reply = job(operation, arguments);
    require(!reply.isError(), operation + ": " + reply.xml);
  }

  void close() {
    if (std::exchange(closed_, true)) return;
    const Document reply = host_.send("closeSessionSync", element("SessionKey", key_));
    require(!reply.isError(), "closeSessionSync: " + reply.xml);
  }

  // The field's text in the first such notification that has it.
  std::string await(const std::string& name, const std::string& field) {
    const std::string path = "/output/" + field;
    const auto isAwaited = [&](const Message& message) { return message.name == name && message.find(path); };
    if (const auto message = mailbox_->inbox.take(isAwaited, kLongestWait)) return message->text(path);
    std::string complaint = "no " + name + " with " + field + " came; these did:";
    for (const Message& message : mailbox_->inbox.all()) complaint += "\n" + message.name + " " + message.xml;
    throw std::runtime_error(complaint);
  }

  // Gives the arguments that ask for the file.
  std::string serve(const std::string& content, test::ScriptedServer::Script script = nullptr) {
    server_.emplace(content).script(std::move(script));
    return element("serverFilePath", server_->url()) + element("localFilePath", folder_) +
           element("localFileName", "file");
  }

  void start(const std::string& request) {
    succeed("prepareNewDownload", request);
    succeed("startDownload");
  }

  void awaitStall() {
    require(test::eventually([&] { return server_->stalls() > 0; }), "no request came");
  }

  void requireFile(const std::string& content) const {
    require(test::readFile(folder_ + "/file") == content, "the file differs from the server's");
  }

  void dawdle() { std::this_thread::sleep_for(std::chrono::microseconds(dice_.below(kLongestDawdle.count()))); }

  SessionUses::Host& host_;
  Dice dice_;
  const std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
  std::string key_;
  std::string folder_;
  bool closed_ = false;
  std::optional<test::ScriptedServer> server_;
};

struct Use {
  unsigned share;
  const char* sessionType;
  void (Round::*play)();
  const char* name;
};

constexpr const char* kInstall = "InstallSession";
constexpr const char* kUpdate = "UpdateSession";
constexpr unsigned kAllShares = 1000;

// The rare ones take seconds, and one at a time.
constexpr Use kUses[] = {
    {200, kInstall, &Round::fetchWholeFile, "fetched a small file"},
    {100, kInstall, &Round::downloadValidated, "downloaded and validated three segments"},
    {40, kInstall, &Round::meetMissingFile, "asked for a missing file"},
    {100, kInstall, &Round::leaveStalledDownload, "closed with a stalled download"},
    {100, kInstall, &Round::leaveRunningDownload, "closed soon after starting a download"},
    {50, kInstall, &Round::closeUnderCommand, "closed while a command waited for a silent server"},
    {50, kInstall, &Round::closeInsideNotification, "closed from inside a notification"},
    {3, kInstall, &Round::takeDeploymentLock, "closed holding the deployment lock"},
    {25, kUpdate, &Round::leaveLineForLock, "closed while asking for the deployment lock"},
    {130, kUpdate, &Round::readPreferences, "read the updater's preferences"},
    {200, kUpdate, &Round::leaveUpdate, "closed soon after an update command"},
    {2, kUpdate, &Round::update, "checked for, downloaded and installed an update"},
};

const Use& chooseUse(Dice& dice) {
  uint64_t lot = dice.below(kAllShares);
  for (const Use& use : kUses) {
    if (lot < use.share) return use;
    lot -= use.share;
  }
  throw std::logic_error("the shares do not add up");
}

void play(SessionUses::Host& host, const Use& use, const Dice& dice) try {
  Round round(host, use.sessionType, dice);
  (round.*use.play)();
  round.closeAndCheck();
} catch (const std::exception& error) {
  throw std::runtime_error(std::string(use.name) + ": " + error.what());
}

}  // namespace

SessionUses::SessionUses() : host_(std::make_unique<Host>()) {
  test::installUpdater(kUpdaterScript);
  require(!host_->send("startApplet").isError(), "the applet did not start");
}

SessionUses::~SessionUses() = default;

void SessionUses::warmUp() {
  for (const Use& use : kUses) play(*host_, use, Dice(0, 0));
}

void SessionUses::playRound(Dice dice) {
  const Use& use = chooseUse(dice);
  play(*host_, use, dice);
  const std::lock_guard lock(host_->mutex);
  ++host_->counts[use.name];
}

void SessionUses::printCounts() const {
  const std::lock_guard lock(host_->mutex);
  for (const Use& use : kUses) std::printf("%6u %s\n", host_->counts[use.name], use.name);
}

}  // namespace miravel::soak
