// Sessions of both kinds, created, used and closed on eight threads in one host. Between the laps, when all are closed,
// the process must hold no more descriptors, threads, memory, temporary folders or semaphore sets than after the first.
//
//   soak-sessions [COUNT [SEED [FIRST]]]
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>

#include "os/files.h"
#include "os/folders.h"
#include "session_uses.h"
#include "soak.h"
#include "support/sandbox.h"

namespace miravel::soak {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kRounds = 10'000;
constexpr unsigned kThreads = 8;
constexpr unsigned kLaps = 10;
constexpr size_t kKiB = 1024;
// A thread that closed its own session was let go, and may take a moment to end.
constexpr auto kLongestSettling = 10s;

size_t entriesOf(const std::string& folder) {
  const auto entries = os::listFolder(folder);
  require(!!entries, "cannot list " + folder);
  return entries->size();
}

size_t semaphoreSets() { return std::ranges::count(test::readFile("/proc/sysvipc/sem"), '\n') - 1; }

[[maybe_unused]] size_t heapKiB() {
  const auto heap = mallinfo2();
  return (heap.uordblks + heap.hblkhd) / kKiB;
}

[[maybe_unused]] size_t residentKiB() {
  malloc_trim(0);
  constexpr std::string_view kField = "RssAnon:";
  const std::string status = test::readFile("/proc/self/status");
  return std::stoul(status.substr(status.find(kField) + kField.size()));
}

struct Gauge {
  const char* name;
  size_t (*read)();
  size_t mostGrowth = 0;
};

constexpr Gauge kGauges[] = {
    {"descriptors", [] { return entriesOf("/proc/self/fd"); }},
    {"threads", [] { return entriesOf("/proc/self/task"); }},
    {"items in /tmp", [] { return entriesOf(os::kTempFolder); }},
    {"semaphore sets", semaphoreSets},
// The sanitizers have an allocator of their own, which holds freed memory back.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Less than the smallest block for every other round.
    {"heap KiB", heapKiB, 128},
    {"resident KiB", residentKiB, 8 * kKiB},
#endif
};

using Readings = std::array<size_t, std::size(kGauges)>;

Readings readGauges() {
  Readings readings{};
  std::ranges::transform(kGauges, readings.begin(), [](const Gauge& gauge) { return gauge.read(); });
  return readings;
}

// The name of a gauge that has risen too far, if there is one.
const char* risenGauge(const Readings& before, const Readings& now) {
  for (size_t index = 0; index < now.size(); ++index) {
    if (now[index] > before[index] + kGauges[index].mostGrowth) return kGauges[index].name;
  }
  return nullptr;
}

void printRow(unsigned rounds, const Readings& readings) {
  std::printf("%6u", rounds);
  for (const size_t reading : readings) std::printf("%16zu", reading);
  std::printf("\n");
}

void soakSessions(const Runs& runs) {
  // Left to adapt this, the allocator keeps megabytes of free memory in each of its arenas, which would hide a leak.
  mallopt(M_MMAP_THRESHOLD, 128 * kKiB);
  SessionUses uses;
  // What the library sets up once, at the first need, is no growth.
  uses.warmUp();
  std::printf("rounds");
  for (const Gauge& gauge : kGauges) std::printf("%16s", gauge.name);
  std::printf("\n");

  std::optional<Readings> first;
  const unsigned lapLength = (runs.count + kLaps - 1) / kLaps;
  for (unsigned done = 0; done < runs.count;) {
    const Runs lap{.count = std::min(lapLength, runs.count - done), .first = runs.first + done};
    runOnThreads(lap, kThreads, [&](unsigned number) { uses.playRound(Dice(runs.seed, number)); });
    done += lap.count;

    if (!first) {
      std::this_thread::sleep_for(1s);
      first = readGauges();
    }
    Readings now{};
    test::eventually([&] { return !risenGauge(*first, now = readGauges()); }, kLongestSettling);
    printRow(done, now);
    if (const char* name = risenGauge(*first, now)) throw std::runtime_error(std::string("not flat: ") + name);
  }
  uses.printCounts();
}

}  // namespace
}  // namespace miravel::soak

int main(int argc, char** argv) {
  using namespace miravel::soak;
  return runSoak(argc, argv, kRounds, soakSessions);
}
