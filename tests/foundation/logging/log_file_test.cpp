/*
 * Exercises the log file target from opening to rotation, and the semaphore lock BinaryLock.
 * Records go through the process-wide LoggingCore to the target registered under the name "file",
 * and the tests read back what reached the disk. Records carry timestamps chosen by the caller, so
 * hours can pass without waiting. Where a limit, a death or a second writer must not touch the
 * test process, the work runs in a forked child.
 */
#include <gmock/gmock.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "foundation/forked_process.h"
#include "foundation/logging/log_target_default.h"
#include "foundation/logging/log_utils.h"
#include "foundation/logging/logging_core.h"
#include "os/files.h"
#include "os/process.h"
#include "os/users.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;
using testing::MatchesRegex;

// Ten times 1024 times 1024 bytes. A log of exactly this size is rotated, one a byte shorter is
// not.
constexpr size_t kRotationSize = 10'485'760;
constexpr uint64_t kHourMs = 3'600'000;

fnx::LoggingCore& core() { return *fnx::LoggingCore::getInstance(); }
std::string folder() { return test::makeFolder(test::scratchPath("logs")); }
std::string logPath() { return folder() + "/KNB.log"; }
// Whole seconds only, so the value can lie up to 999 ms behind the clock.
uint64_t nowMs() { return static_cast<uint64_t>(std::time(nullptr)) * 1000; }
// One single line of exactly this many bytes, the newline included, so that records appended later
// start on a line of their own.
void fillLog(size_t size) { test::writeFile(logPath(), std::string(size - 1, '#') + '\n'); }

// Everything in the folder but the log itself.
std::vector<std::string> copies() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    if (entry.path() != logPath()) paths.push_back(entry.path());
  }
  return paths;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Keeps a target registered for the length of a scope. The destructor takes it out of the core
// before the member is destroyed, so the core keeps no pointer to a dead target. Registration is
// tried only if the file could be opened.
struct OpenLog {
  OpenLog() { isOpen = target.setLogFile("KNB.log", folder().c_str()) && core().registerTarget(&target); }
  ~OpenLog() { core().unregisterTarget(&target); }

  // Goes through the core and not through this object's target. The text is passed as it is, not
  // as a format, and the timestamp is the caller's.
  static void write(const std::string& text, uint64_t timestampMs) {
    core().log("file", fnx::INFO, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, text.c_str(), timestampMs);
  }

  fnx::LogTargetDefault target{"file"};
  bool isOpen;
};

TEST(LogFile, WritesOneLinePerRecordThatReachesTheThreshold) {
  const OpenLog log;
  fnx::Logger logger("file", "session", "domain", "sub", "component");
  logger.debug("below the threshold");
  // 35 lies between the named levels; it passes the threshold and is labelled ALL.
  logger.log(fnx::Log_Level{35}, "code", "function", "%d%%", 100);
  fnx::Logger("file").warn(nullptr, "%s", std::string(5000, 'x').c_str());
  OpenLog::write("100%d", 1'418'975'045'042);

  const auto lines = linesOf(test::readFile(logPath()));
  const std::string thread = std::to_string(os::threadId());
  ASSERT_EQ(lines.size(), 3);
  EXPECT_THAT(lines[0],
              EndsWith(" | [ALL] | session | domain | sub | component | code | function | " + thread + " | 100%"));
  // A formatted message is cut: of 5000 characters 4094 remain.
  EXPECT_THAT(lines[1], EndsWith(" | [WARN] |  |  |  |  |  |  | " + thread + " | " + std::string(4094, 'x')));
  // The timestamp is 07:44:05.042 UTC on 19 December 2014. Local time may still be on the 18th,
  // and zones differ in hours and minutes, so only the seconds and milliseconds are fixed.
  EXPECT_THAT(lines[2], MatchesRegex(R"(12/1[89]/14 [0-9]{2}:[0-9]{2}:05:042 \| \[INFO\] .* \| 100%d)"));
}

// A marker counts if it is named after the log file or "zeb". Trace wins over debug whichever name
// carries it, and a marker only lowers the threshold: with zeb.debug a requested TRACE stays
// TRACE.
TEST(LogFile, MarkersInTheUsersLogFolderLowerTheThreshold) {
  if (os::consoleUser().home != test::homePath()) GTEST_SKIP() << "Another user is at the console";
  const struct {
    std::vector<std::string> markers;
    fnx::Log_Level requested;
    fnx::Log_Level expected;
  } cases[] = {
      {{"Other.trace", "FNX.trace"}, fnx::INFO, fnx::INFO},
      {{"KNB.trace", "KNB.debug"}, fnx::INFO, fnx::TRACE},
      {{"KNB.debug", "zeb.trace"}, fnx::INFO, fnx::DEBUG},
      {{"zeb.trace", "zeb.debug"}, fnx::NONE, fnx::TRACE},
      {{"zeb.debug"}, fnx::INFO, fnx::DEBUG},
      {{"zeb.debug"}, fnx::TRACE, fnx::TRACE},
  };
  // A marker beside the log itself must have no effect; the first case would otherwise give TRACE.
  test::writeFile(folder() + "/KNB.trace", "");
  for (const auto& [markers, requested, expected] : cases) {
    // Clears the markers of the case before.
    os::removeTree(test::homePath("Library"));
    for (const auto& marker : markers) test::writeFile(test::homePath("Library/Logs/" + marker), "");
    fnx::LogTargetDefault target("file");
    ASSERT_TRUE(target.setLogFile("KNB.log", folder().c_str()));
    target.setLogLevel(requested);
    EXPECT_EQ(target.getLogLevel(), expected) << markers[0];
  }
}

// The markers' folder is the user's to change, and a process that may pass file permissions does not follow a link
// there; one that runs as the user does.
TEST(LogFile, MarkersAreFoundThroughALinkInTheHomeOnlyWithoutThePowerToPassPermissions) {
  if (!os::isRoot()) GTEST_SKIP() << "only root can hand capabilities to an ordinary user";
  if (os::consoleUser().home != test::homePath()) GTEST_SKIP() << "Another user is at the console";
  // The marker lies outside the home, so Library/Logs/KNB.trace exists only by way of the link
  // made next.
  test::writeFile(test::scratchPath("elsewhere/Logs/KNB.trace"), "");
  ASSERT_EQ(symlink(test::scratchPath("elsewhere").c_str(), test::homePath("Library").c_str()), 0);
  const auto levelSeen = [] {
    fnx::LogTargetDefault target("file");
    target.setLogFile("KNB.log", folder().c_str());
    return static_cast<int>(target.getLogLevel());
  };
  const int withCapability = test::asOrdinaryUserKeeping({CAP_DAC_OVERRIDE}, levelSeen);
  if (withCapability == test::kNotAllowedHere) GTEST_SKIP() << "the machine does not let a process keep capabilities";
  EXPECT_EQ(withCapability, fnx::INFO);
  EXPECT_EQ(test::asOrdinaryUser(levelSeen), fnx::TRACE);
}

// Under a common umask of 022 a plain creation would give 0644, so the mode has to be set apart
// from the mask. A file that is already there must not be widened. Each temporary OpenLog is gone
// at the end of its statement.
TEST(LogFile, ANewFileIsOpenToAllAndAnOldOneKeepsItsMode) {
  EXPECT_TRUE(OpenLog().isOpen);
  EXPECT_EQ(os::fileInfo(logPath())->mode, 0666);
  os::setMode(logPath(), 0600);
  EXPECT_TRUE(OpenLog().isOpen);
  EXPECT_EQ(os::fileInfo(logPath())->mode, 0600);
}

// Covers a link to a regular file, a dangling link, a FIFO, a name that climbs out of the folder,
// and a folder that does not exist. A target that was refused its file must be refused by the core
// as well.
TEST(LogFile, RefusesAnythingButARegularFileInAnExistingFolder) {
  std::filesystem::create_symlink(test::writeFile(test::scratchPath("victim"), ""), folder() + "/link.log");
  std::filesystem::create_symlink(test::scratchPath("absent"), folder() + "/dangling.log");
  ASSERT_EQ(mkfifo((folder() + "/fifo.log").c_str(), 0666), 0);
  const std::pair<const char*, std::string> cases[] = {
      {"link.log", folder()},   {"dangling.log", folder()},         {"fifo.log", folder()},
      {"../KNB.log", folder()}, {"KNB.log", folder() + "/missing"},
  };
  for (const auto& [name, where] : cases) {
    fnx::LogTargetDefault target("file");
    EXPECT_FALSE(target.setLogFile(name, where.c_str())) << name;
    EXPECT_FALSE(core().registerTarget(&target)) << name;
  }
  // Opening through the dangling link would have created its target.
  EXPECT_FALSE(os::exists(test::scratchPath("absent")));
}

TEST(LogFile, RotatesAtRegistrationFromTenMebibytesOn) {
  fillLog(kRotationSize - 1);
  EXPECT_TRUE(OpenLog().isOpen);
  EXPECT_THAT(copies(), IsEmpty());

  fillLog(kRotationSize);
  EXPECT_TRUE(OpenLog().isOpen);
  ASSERT_THAT(copies(), ElementsAre(MatchesRegex(".*/KNB ..-..-.... ..-..-..\\.log")));
  // The copy has every byte of the old log, and the log starts again empty.
  EXPECT_EQ(os::fileInfo(copies()[0])->size, kRotationSize);
  EXPECT_EQ(test::readFile(logPath()), "");
}

// Opening starts the hour. A record stamped a millisecond short of it changes nothing. The one
// stamped a full hour on still goes to the old file; the rotation comes with the record after it
// and before that is written, so the new log holds "next" alone.
TEST(LogFile, TestsTheSizeAgainOnlyAfterARecordAnHourLater) {
  // Taken before the opening, so that this time plus an hour less a millisecond cannot be a full
  // hour after it.
  const uint64_t beforeOpening = nowMs();
  const OpenLog log;
  fillLog(kRotationSize);
  OpenLog::write("almost an hour", beforeOpening + kHourMs - 1);
  OpenLog::write("an hour", nowMs() + kHourMs);
  EXPECT_THAT(copies(), IsEmpty());
  OpenLog::write("next", nowMs() + kHourMs);
  EXPECT_EQ(copies().size(), 1);
  EXPECT_THAT(linesOf(test::readFile(logPath())), ElementsAre(EndsWith("next")));
}

TEST(LogFile, AFailedCopyLeavesTheLogWholeAndNothingBesideIt) {
  fillLog(kRotationSize);
  // The limit and the ignored signal would last for the rest of the process, so a child takes them
  // on. With SIGXFSZ ignored, a write beyond 5,242,880 bytes fails instead of killing the child,
  // and the copy breaks off halfway. The log must still open.
  EXPECT_TRUE(test::ForkedProcess([] {
                const rlimit halfTheLog{kRotationSize / 2, kRotationSize / 2};
                return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &halfTheLog) == 0 &&
                       OpenLog().isOpen;
              }).succeeded());
  EXPECT_EQ(os::fileInfo(logPath())->size, kRotationSize);
  EXPECT_THAT(copies(), IsEmpty());
}

TEST(LogFile, TwoProcessesLoseAndTearNoLineAcrossARotation) {
  static constexpr int kLines = 2000;
  static const std::string kPadding(300, '.');
  // One byte short of the limit: neither registration rotates, but the first record takes the log
  // past it.
  fillLog(kRotationSize - 1);
  const auto writer = [](const std::string& name, const std::string& peer) {
    const OpenLog log;
    test::writeFile(test::scratchPath(name), "");
    // Each writer waits for the other's file, so that the two really overlap.
    if (!test::eventually([&] { return os::exists(test::scratchPath(peer)); })) return false;
    // They come to the size test at different lines, so that one of them is still writing while the other rotates.
    const int lateFrom = name == "a" ? kLines / 4 : kLines / 2;
    for (int i = 0; i < kLines; ++i) {
      OpenLog::write(name + std::to_string(i) + kPadding, nowMs() + (i < lateFrom ? 0 : 2 * kHourMs));
    }
    return log.isOpen;
  };
  test::ForkedProcess a([&] { return writer("a", "b"); });
  test::ForkedProcess b([&] { return writer("b", "a"); });
  ASSERT_TRUE(a.succeeded());
  ASSERT_TRUE(b.succeeded());

  // The process that tests the size second must find the fresh log and leave it alone. All 4000
  // lines together stay far below the limit.
  ASSERT_EQ(copies().size(), 1);
  std::map<char, int> next;
  // Cuts the filler line from the copy and appends the current log, which gives the records in the
  // order they were written.
  for (const auto& line : linesOf(test::readFile(copies()[0]).substr(kRotationSize - 1) + test::readFile(logPath()))) {
    // Ten fields make nine bars; a torn or merged line would have another number.
    ASSERT_EQ(std::ranges::count(line, '|'), 9) << line;
    const std::string message = line.substr(line.rfind("| ") + 2);
    // Counts separately for 'a' and 'b': each writer's numbers must rise by one without gap or
    // repeat, while the two may interleave freely.
    ASSERT_EQ(message, message[0] + std::to_string(next[message[0]]++) + kPadding);
  }
  EXPECT_EQ(next, (std::map<char, int>{{'a', kLines}, {'b', kLines}}));
}

TEST(LogFile, ThreadsMayLogWhileTargetsComeAndGo) {
  std::vector<std::jthread> writers;
  for (int i = 0; i < 3; ++i) {
    // The jthread passes its own stop token, and its destructor requests the stop and joins. The
    // writers therefore keep logging also between two targets, when nobody takes their records.
    writers.emplace_back([](const std::stop_token& stop) {
      for (fnx::Logger logger("file"); !stop.stop_requested();) logger.info("whole");
    });
  }
  for (int i = 0; i < 20; ++i) {
    const OpenLog log;
    const uint64_t before = os::fileInfo(logPath())->size;
    // Growth shows that the writers reach the target just registered, before the scope takes it
    // away again.
    ASSERT_TRUE(test::eventually([&] { return os::fileInfo(logPath())->size != before; }));
  }
  EXPECT_THAT(linesOf(test::readFile(logPath())), testing::Each(EndsWith(" | whole")));
}

// The open stream follows the file to its new name, so the record lands there and no new log
// appears at the old path.
TEST(LogFile, RenamingKeepsTheStreamOnTheFile) {
  OpenLog log;
  ASSERT_TRUE(log.target.renameLogFile());
  OpenLog::write("after", 0);
  EXPECT_THAT(test::readFile(log.target.getRenamedFilePath()), EndsWith("after\n"));
  EXPECT_FALSE(os::exists(logPath()));
}

// The name has no extension but the folder has a dot. Taking the last dot of the whole path would
// give "/logs <stamp>.d/KNB".
TEST(LogFile, TheTimeStampGoesIntoTheNameNotIntoAFolder) {
  std::string path = "/logs.d/KNB";
  EXPECT_TRUE(fnx::appendTimeStampToFile(path));
  EXPECT_THAT(path, MatchesRegex("/logs\\.d/KNB [-0-9]{10} [-0-9]{8}"));
}

// Keys come from the low bits of a file's inode, and a deleted file's inode is soon given to another. A log target in
// a test running beside these may hold a set under a reused inode, so these take project numbers that no target uses.
constexpr int kUnusedProject = 12;
constexpr int kOtherUnusedProject = 13;

TEST(BinaryLock, OutlivesTheRemovalOfItsSet) {
  const std::string path = test::writeFile(logPath(), "");
  fnx::BinaryLock lock;
  ASSERT_TRUE(lock.create(path, kUnusedProject));
  // Removes the set behind the lock's back. Nothing can wait on a removed set, so wait must get a
  // new one, in which the lock is the only user.
  ASSERT_TRUE(os::SemaphoreSet::open(*os::semaphoreKey(path, kUnusedProject))->remove());
  EXPECT_TRUE(lock.wait());
  EXPECT_EQ(lock.getReferenceCount(), 1);
  EXPECT_TRUE(lock.release());
}

TEST(BinaryLock, IsSharedByItsUsersAndGoesWithTheLast) {
  const std::string path = test::writeFile(logPath(), "");
  fnx::BinaryLock first;
  fnx::BinaryLock second;
  // Without create there is no set to wait on.
  EXPECT_FALSE(first.wait());
  ASSERT_TRUE(first.create(path, kOtherUnusedProject));
  ASSERT_TRUE(first.wait());
  ASSERT_TRUE(second.create(path, kOtherUnusedProject));
  // The lock is held by first, so second cannot signal it.
  EXPECT_FALSE(second.signal());
  EXPECT_EQ(second.getReferenceCount(), 2);
  EXPECT_TRUE(first.release());

  // A holder that dies gives the lock back.
  EXPECT_TRUE(test::ForkedProcess([&] { return first.wait(); }).succeeded());
  // The child left through _exit, so no destructor ran on its copy of first and the count is
  // unchanged. This call takes away one of two users and the set stays; after second's finalize
  // the key leads to no set.
  EXPECT_TRUE(first.finalize());
  EXPECT_TRUE(second.signal());
  EXPECT_TRUE(second.finalize());
  EXPECT_FALSE(os::SemaphoreSet::open(*os::semaphoreKey(path, kOtherUnusedProject)));
}

}  // namespace
}  // namespace miravel
