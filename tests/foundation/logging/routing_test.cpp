/*
 * Follows a record from fnx::Logger through the shared LoggingCore to the targets registered under
 * the logger's identifier, and checks which sink FNXUtils::logRecord picks. The core is reached
 * through one shared instance, so the routing tests use identifiers of their own and a Target
 * takes itself out when it dies. The hook test sets a logger for the whole process through
 * SetLogger and has to end with both pointers null, or later messages would go to recorders that
 * no longer exist.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <thread>

#include "foundation/logging/log_hook.h"
#include "foundation/logging/logging_core.h"
#include "os/clock.h"
#include "support/recording_logger.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using testing::ElementsAre;

fnx::LoggingCore& core() { return *fnx::LoggingCore::getInstance(); }

class Target : public fnx::LogTargetBase {
 public:
  Target(const char* identifier, std::function<void(const fnx::LogRecord&)> write)
      : LogTargetBase(identifier), write_(std::move(write)) {}
  // The core is handed a raw pointer, so the target leaves before its callback and counter are
  // destroyed.
  ~Target() override { core().unregisterTarget(this); }

  bool SetStreamHandle(os::Descriptor&) override { return true; }
  bool onRegisterTarget() override { return accepts; }
  // The incremented count is at least 1, so this both counts the call and reports success.
  bool onUnregisterTarget() override { return ++unregistrations; }
  bool writeLog(const fnx::LogRecord& record) override {
    write_(record);
    return true;
  }

  bool accepts = true;
  std::atomic<int> unregistrations = 0;

 private:
  std::function<void(const fnx::LogRecord&)> write_;
};

TEST(LogRouting, HandsARecordToTheTargetsOfItsIdentifierInOrder) {
  std::vector<std::string> written;
  const auto as = [&](std::string name) {
    return [&written, name](const fnx::LogRecord& record) { written.push_back(name + ": " + record.message()); };
  };
  Target first("routed", as("first"));
  Target second("routed", as("second"));
  Target refusing("routed", as("refusing"));
  Target other("other", as("other"));
  refusing.accepts = false;
  fnx::Logger logger("routed");

  logger.info("too early");
  EXPECT_TRUE(core().unregisterTarget(&other));
  // first is listed twice: the second registration succeeds, yet the record below reaches it once.
  for (Target* target : {&first, &second, &first, &other}) EXPECT_TRUE(core().registerTarget(target));
  EXPECT_FALSE(core().registerTarget(&refusing));
  EXPECT_FALSE(core().unregisterTarget(&refusing));
  logger.info("%s %d", "both", 2);
  EXPECT_TRUE(core().unregisterTarget(&first));
  logger.info("one");

  EXPECT_THAT(written, ElementsAre("first: both 2", "second: both 2", "second: one"));
  EXPECT_EQ(first.unregistrations, 1);
  EXPECT_EQ(first.getRefCount(), 0);
}

TEST(LogRouting, UnregisteringWaitsForARunningWrite) {
  os::Event entered;
  os::Event mayLeave;
  std::atomic<bool> unregistered = false;
  std::atomic<int> writes = 0;
  Target slow("slow", [&](const fnx::LogRecord& record) {
    ++writes;
    // Only error records block, so the info probes below can still be written and counted while
    // the error is held up.
    if (record.level != fnx::ERROR) return;
    entered.set();
    mayLeave.wait();
  });
  ASSERT_TRUE(core().registerTarget(&slow));
  fnx::Logger logger("slow");
  std::jthread writer([&] { logger.error("", "held up"); });
  entered.wait();
  std::jthread owner([&] { unregistered = core().unregisterTarget(&slow); });

  // Records are dropped from the moment that the unregistration is under way.
  EXPECT_TRUE(test::eventually([&] {
    // A probe that is still written raises the count, so the check is repeated until one leaves it
    // unchanged.
    const int before = writes;
    logger.info("probe");
    return writes == before;
  }));
  EXPECT_FALSE(unregistered);
  EXPECT_EQ(slow.unregistrations, 0);
  mayLeave.set();
  // The join makes sure that the flag has been set before it is read.
  owner.join();
  EXPECT_TRUE(unregistered);
}

TEST(LogRouting, SessionIdsHaveFiveDigits) {
  for (int i = 0; i < 100; ++i) EXPECT_THAT(core().generateSessionId(), testing::MatchesRegex("[1-9][0-9]{4}"));
}

std::vector<std::string> hostRecords;

void hostLog(int level, const char* module, const char* category, const char*, const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  hostRecords.push_back(std::to_string(level) + ' ' + module + ' ' + category + ": " +
                        FNXUtils::formatText(format, args));
  va_end(args);
}

TEST(LogHook, PrefersTheCallsLoggerThenTheHostThenTheFallback) {
  test::RecordingLogger own;
  test::RecordingLogger fallback;
  FNXUtils::SetLogger(hostLog, &fallback);
  FNXUtils::logRecord(&own, fnx::WARN, "FileUtils", "to %s", "own");
  // The argument holds conversions itself; they must come out as plain text, so the finished
  // message may not serve as a format again.
  FNXUtils::logRecord(nullptr, fnx::DEBUG, "FileUtils", "to %s", "host %n%s");
  FNXUtils::SetLogger(nullptr, &fallback);
  FNXUtils::logRecord(nullptr, fnx::INFO, "FileUtils", "to %s", "fallback");
  FNXUtils::SetLogger(nullptr, nullptr);
  FNXUtils::logRecord(nullptr, fnx::INFO, "FileUtils", "to %s", "nowhere");

  EXPECT_THAT(own.take(), ElementsAre("40 FileUtils: to own"));
  EXPECT_THAT(std::exchange(hostRecords, {}), ElementsAre("20 FNXUtils FileUtils: to host %n%s"));
  EXPECT_THAT(fallback.take(), ElementsAre("30 FileUtils: to fallback"));
}

}  // namespace
}  // namespace miravel
