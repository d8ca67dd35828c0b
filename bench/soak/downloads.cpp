// Downloads whose host is killed with SIGKILL, up to five times each, and started again, from a server that cuts and
// stalls connections. Every one has to end byte for byte right, and what was on the disk has to be kept.
//
//   soak-downloads [COUNT [SEED [FIRST]]]
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <set>
#include <thread>

#include "os/files.h"
#include "os/process.h"
#include "soak.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"
#include "support/test_host.h"

namespace miravel::soak {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using test::element;
using Request = test::ScriptedServer::Request;
using Reply = test::ScriptedServer::Reply;

constexpr unsigned kDownloads = 200;
constexpr unsigned kThreads = 4;
constexpr unsigned kMostKills = 5;
constexpr size_t kMiB = size_t{1024} * 1024;
constexpr size_t kLargestFile = 48 * kMiB;
constexpr size_t kSegment = 2 * kMiB;
constexpr size_t kBlock = size_t{64} * 1024;
constexpr unsigned kRepliesPerCut = 6;
constexpr unsigned kRepliesPerStall = 6;
constexpr unsigned kDownloadsPerRangelessServer = 10;
constexpr milliseconds kLongestStall = 200ms;
constexpr microseconds kLongestStartUp = 40ms;
constexpr microseconds kLongestDelay = 5ms;
// The one download that meets a stall without end. The engine takes 101 s to give such a connection up.
constexpr unsigned kDownloadWithDeadConnection = 50;
constexpr auto kLongestLife = 300s;
// Fewer downloads than this may miss a phase by chance.
constexpr unsigned kDownloadsToJudge = 40;

constexpr const char* kHostOption = "--host";
constexpr const char* kFileName = "medium.dmg";
constexpr int kKilled = 128 + SIGKILL;

// The process that is killed. It downloads as a host would, and resumes after an error that can be recovered from.
int actAsHost(const std::string& request) try {
  alarm(kLongestLife.count());
  std::getchar();  // The end of the input says that the killer is ready.
  hosting::Inbox endings;
  test::TestHost host;
  host.onNotification([&](const test::Message& message) {
    if (message.isError() || message.find("/output/isComplete")) endings.add(message);
  });
  const test::Session session = host.createSession();
  const bool prepared = !host.job(session, "prepareNewDownload", request).isError();
  if (prepared) host.job(session, "startDownload");
  while (const auto ending = endings.take([](const test::Message&) { return true; }, kLongestLife)) {
    if (!ending->isError()) return 0;
    require(prepared && ending->text("/output/isRecoverable") == "true", ending->xml);
    host.job(session, "resumeCurrentDownload");
  }
  return 1;
} catch (const std::exception& error) {
  std::fprintf(stderr, "host: %s\n", error.what());
  return 1;
}

// When to kill: some time after the start or after a request, and then at once or at the next change of a file.
struct Aim {
  size_t requests = 0;
  microseconds delay{};
  uint32_t fileEvents = 0;
};

// The moments between two file operations last microseconds, and no sleeping killer would hit one. So the kernel is
// the killer: it sends the signal from inside the operation.
os::Descriptor killAt(uint32_t events, const std::string& folder, pid_t victim) {
  os::Descriptor watch(inotify_init1(IN_CLOEXEC));
  require(fcntl(watch.get(), F_SETFL, O_ASYNC) == 0 && fcntl(watch.get(), F_SETSIG, SIGKILL) == 0 &&
              fcntl(watch.get(), F_SETOWN, victim) == 0 && inotify_add_watch(watch.get(), folder.c_str(), events) != -1,
          "cannot watch " + folder);
  return watch;
}

// Where a kill landed, judged by what the server saw and what is on the disk.
enum Phase { kStartUp, kMidTransfer, kBeforeRename, kAfterRename, kPhases };
constexpr const char* kPhaseNames[] = {"in start-up", "in mid-transfer", "after the last byte, before the rename",
                                       "after the rename"};

struct Tally {
  std::atomic<unsigned> validated;
  std::atomic<unsigned> killedRepeatedly;
  std::array<std::atomic<unsigned>, kPhases> kills;
  std::atomic<unsigned> cuts;
  std::atomic<unsigned> stalls;
  std::atomic<uint64_t> fileBytes;
  std::atomic<uint64_t> servedBytes;
  // What the kills in mid-transfer found on the disk, and how much of that was asked for again.
  std::atomic<uint64_t> savedBytes;
  std::atomic<uint64_t> lostBytes;
};

class Download {
 public:
  Download(unsigned seed, unsigned number, Tally& tally)
      : tally_(tally),
        dice_(seed, number),
        content_(test::randomBytes(1 + dice_.below(kLargestFile), number)),
        validated_(number % 2 == 0),
        hasRanges_(!dice_.oneIn(kDownloadsPerRangelessServer) || number == kDownloadWithDeadConnection),
        meetsDeadConnection_(number == kDownloadWithDeadConnection),
        place_(test::scratchPath(std::to_string(number))),
        serverDice_(~seed, number),
        server_(content_) {
    server_.script([this](const Request& request, Reply& reply) { serve(request, reply); });
    request_ = element("serverFilePath", server_.url()) + element("localFilePath", test::makeFolder(folder_)) +
               element("localFileName", kFileName);
    if (validated_) request_ += validatedAs(test::writeFile(place_ + "/original", content_));
  }
  ~Download() { os::removeTree(place_); }

  void run() {
    const uint64_t wanted = 1 + dice_.below(kMostKills);
    unsigned kills = 0;
    while (kills == 0 || (kills < wanted && !os::exists(target_))) {
      if (os::exists(target_)) startOver();
      if (runHost(takeAim()) == kKilled) {
        ++kills;
        noteKill();
      }
    }
    stallForEver_ = meetsDeadConnection_;
    if (meetsDeadConnection_ && os::exists(target_)) startOver();
    if (!os::exists(target_)) runHost(std::nullopt);
    checkResult();
    tally_.validated += validated_ ? 1 : 0;
    tally_.killedRepeatedly += kills > 1 ? 1 : 0;
  }

 private:
  Aim takeAim() {
    const size_t missing = content_.size() - writtenBlocks_.size() * kBlock;
    const size_t request = hasRanges_ ? 1 + dice_.below(1 + missing / kSegment) : 1;
    const microseconds delay(dice_.below(kLongestDelay.count()));
    const Aim aims[] = {
        {.delay = microseconds(dice_.below(kLongestStartUp.count()))},
        {.fileEvents = dice_.oneIn(2) ? uint32_t{IN_CREATE | IN_OPEN} : IN_MODIFY},
        {.requests = request, .delay = delay},
        {.requests = request, .delay = delay},
        {.requests = request, .delay = delay, .fileEvents = IN_MODIFY},
        {.requests = request, .delay = delay, .fileEvents = IN_MODIFY},
        {.fileEvents = dice_.oneIn(2) ? uint32_t{IN_DELETE} : IN_MOVED_TO},
    };
    return aims[dice_.below(std::size(aims))];
  }

  int runHost(const std::optional<Aim>& aim) {
    requests_ = 0;
    auto go = os::makePipe();
    require(!!go, "no pipe");
    auto host = os::spawn({.program = os::executablePath(),
                           .arguments = {kHostOption, request_},
                           .input = go->readEnd.get(),
                           .errors = os::kInheritedStream});
    require(!!host, "cannot start the host");
    const os::Descriptor watch = aim ? strike(*aim, *host, std::move(go->writeEnd)) : os::Descriptor();
    go->writeEnd.close();
    const int status = host->wait().valueOr(-1);
    require(status == 0 || (aim && status == kKilled), "the host ended with status " + std::to_string(status));
    require(status == kKilled || os::exists(target_), "the host was told of a file that is not there");
    return status;
  }

  os::Descriptor strike(const Aim& aim, const os::Child& host, os::Descriptor go) {
    if (aim.requests > 0 || aim.fileEvents == 0) {
      go.close();
      test::eventually([&] { return requests_ >= aim.requests || os::exists(target_); });
      std::this_thread::sleep_for(aim.delay);
    }
    if (aim.fileEvents != 0) return killAt(aim.fileEvents, folder_, host.pid());
    host.signal(SIGKILL);
    return {};
  }

  void noteKill() {
    const std::string partial = os::readFile(target_ + ".orvdownload").valueOr("");
    const Phase phase = os::exists(target_)   ? kAfterRename
                        : requests_ == 0      ? kStartUp
                        : partial == content_ ? kBeforeRename
                                              : kMidTransfer;
    ++tally_.kills[phase];
    if (phase == kStartUp) return;

    const std::lock_guard lock(mutex_);
    savedBlocks_.clear();
    segmentEnds_.clear();
    for (size_t at = 0; phase == kMidTransfer && hasRanges_ && at + kBlock <= partial.size(); at += kBlock) {
      const bool isWritten = partial.compare(at, kBlock, content_, at, kBlock) == 0;
      if (isWritten && writtenBlocks_.insert(at).second) savedBlocks_.insert(at);
    }
    tally_.savedBytes += savedBlocks_.size() * kBlock;
  }

  void checkResult() {
    require(test::readFile(target_) == content_, "the file differs from the server's");
    require(os::listFolder(folder_).valueOr({}).size() == 1, "other files are left beside it");
    tally_.fileBytes += content_.size();
  }

  // For a download that was over before its kill.
  void startOver() {
    checkResult();
    os::removeItem(target_);
    writtenBlocks_.clear();
    const std::lock_guard lock(mutex_);
    savedBlocks_.clear();
  }

  void serve(const Request& request, Reply& reply) {
    if (!hasRanges_) reply = {.body = content_};
    if (!request.fetchesContent()) return;
    ++requests_;
    const size_t size = reply.body.size();
    if (stallForEver_.exchange(false)) {
      reply.stallAfter = serverDice_.below(size);
    } else if (serverDice_.oneIn(kRepliesPerStall)) {
      reply.stallAfter = serverDice_.below(size);
      reply.stallFor = milliseconds(serverDice_.below(kLongestStall.count()));
    }
    if (!reply.stallAfter && serverDice_.oneIn(kRepliesPerCut)) reply.cutAfter = serverDice_.below(size);
    tally_.stalls += reply.stallAfter ? 1 : 0;
    tally_.cuts += reply.cutAfter ? 1 : 0;
    tally_.servedBytes += reply.cutAfter.value_or(size);

    const std::lock_guard lock(mutex_);
    // Only the first request for a segment tells what the kill cost: after a cut, the engine takes it from the top.
    if (!segmentEnds_.insert(request.last).second) return;
    const auto isAskedFor = [&](size_t at) { return at >= request.first && at + kBlock - 1 <= request.last; };
    tally_.lostBytes += std::erase_if(savedBlocks_, isAskedFor) * kBlock;
  }

  Tally& tally_;
  Dice dice_;
  const std::string content_;
  const bool validated_;
  const bool hasRanges_;
  const bool meetsDeadConnection_;
  const std::string place_;
  const std::string folder_ = place_ + "/downloads";
  const std::string target_ = folder_ + "/" + kFileName;
  std::string request_;
  std::set<size_t> writtenBlocks_;  // The offsets of all that the kills have found on the disk.

  std::atomic<size_t> requests_ = 0;  // For content, by the present host.
  std::atomic<bool> stallForEver_ = false;
  std::mutex mutex_;                // Guards the next two.
  std::set<size_t> savedBlocks_;    // Those of them that the last kill found first.
  std::set<uint64_t> segmentEnds_;  // Of the requests since the last kill.
  Dice serverDice_;
  test::ScriptedServer server_;  // Last, since its threads use the rest.
};

void soakDownloads(const Runs& runs) {
  Tally tally;
  runOnThreads(runs, kThreads, [&](unsigned number) { Download(runs.seed, number, tally).run(); });

  std::printf("%u downloads right: %u with a validation file, %u killed more than once\n", runs.count,
              tally.validated.load(), tally.killedRepeatedly.load());
  for (int phase = 0; phase < kPhases; ++phase) {
    std::printf("%6u kills %s\n", tally.kills[phase].load(), kPhaseNames[phase]);
  }
  std::printf("%6u replies cut, %u stalled\n", tally.cuts.load(), tally.stalls.load());
  std::printf("%6lu MiB of files; at most %lu MiB more were fetched, counting all that a kill or a cut interrupted\n",
              tally.fileBytes / kMiB, (tally.servedBytes - tally.fileBytes) / kMiB);
  std::printf("%6lu MiB had reached the disk before a kill in mid-transfer; %lu MiB of them were fetched again\n",
              tally.savedBytes / kMiB, tally.lostBytes / kMiB);

  if (runs.count < kDownloadsToJudge) return;
  for (int phase = 0; phase < kPhases; ++phase) {
    require(tally.kills[phase] > 0, std::string("no kill landed ") + kPhaseNames[phase]);
  }
  // A kill between a write and its record costs that one write, a segment at most, and many kills cost nothing.
  require(tally.lostBytes <= tally.kills[kMidTransfer] * kSegment, "the downloads do not resume where they were");
}

}  // namespace
}  // namespace miravel::soak

int main(int argc, char** argv) {
  using namespace miravel::soak;
  if (argc == 3 && std::string_view(argv[1]) == kHostOption) return actAsHost(argv[2]);
  return runSoak(argc, argv, kDownloads, soakDownloads);
}
