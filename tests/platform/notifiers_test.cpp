#include "platform/notifiers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "os/clock.h"
#include "os/files.h"
#include "os/process.h"
#include "platform/locks/semaphore_lock.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using test::scratchPath;

// A program that runs for as long as the object lives.
class Service {
 public:
  Service(const std::string& program, const std::vector<std::string>& arguments)
      : outputPath_(scratchPath(program + ".out")),
        output_(std::move(*os::Descriptor::open(outputPath_, O_WRONLY | O_CREAT))),
        child_(os::spawn({.program = program, .arguments = arguments, .output = output_.get()})) {}
  ~Service() {
    if (child_ && child_->signal(SIGTERM)) child_->wait();
  }

  bool hasPrinted(const std::string& text) const { return test::readFile(outputPath_).find(text) != text.npos; }
  bool prints(const std::string& text) const {
    return child_ && test::eventually([&] { return hasPrinted(text); });
  }

 private:
  std::string outputPath_;
  os::Descriptor output_;
  os::Result<os::Child> child_;
};

class Notifiers : public testing::Test {
 protected:
  // Starts a private bus with a listener, and makes it the one that `variable` names.
  void listenOn(const char* variable) {
    const std::string address = "unix:path=" + scratchPath("bus");
    bus.emplace("dbus-daemon", std::vector<std::string>{"--session", "--print-address", "--address=" + address});
    ASSERT_TRUE(bus->prints(address));
    listener.emplace("dbus-monitor", std::vector<std::string>{"--address", address});
    ASSERT_TRUE(listener->prints("NameLost"));
    test::setVariable(variable, address);
  }

  std::optional<Service> bus;
  std::optional<Service> listener;
};

TEST_F(Notifiers, TheRefreshReachesAListenerOnTheSessionBus) {
  utilSendUpdaterNotifierNotification();  // There is no bus yet.
  ASSERT_NO_FATAL_FAILURE(listenOn("DBUS_SESSION_BUS_ADDRESS"));
  utilSendUpdaterNotifierNotification();
  EXPECT_TRUE(listener->prints("interface=example.yarvo.UpdatesNotifier; member=UpdateUI_Notification"));

  test::setVariable("MIRAVEL_UPDATES_NOTIFIER_ID", "org.example.my-notifier");
  utilSendUpdaterNotifierNotification();
  EXPECT_TRUE(listener->prints("string \"org.example.my-notifier\""));
}

TEST_F(Notifiers, ARunningNotifierIsAskedToQuitAndWaitedFor) {
  ASSERT_NO_FATAL_FAILURE(listenOn("DBUS_SYSTEM_BUS_ADDRESS"));
  const std::string request = "interface=example.yarvo.Notifier; member=TerminateInstance_Notification";
  const test::MachineLock machine;
  EXPECT_TRUE(utilCloseAllNotificationWorkflows());
  EXPECT_FALSE(listener->hasPrinted(request));

  WSPSemaphoreLock notifier(kNotifierLockId, 255, WSPSemaphoreLock::kSystemLock);
  ASSERT_TRUE(notifier.AcquireLock());
  const std::jthread quitWhenAsked([&] {
    if (listener->prints(request)) notifier.releaseLock();
  });
  EXPECT_TRUE(utilCloseAllNotificationWorkflows());
}

TEST_F(Notifiers, OneThatStaysIsGivenUpOnAfterHalfAMinute) {
  test::setVariable("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + scratchPath("missing"));
  os::setClockSpeed(1000);
  const test::MachineLock machine;
  WSPSemaphoreLock notifier(kNotifierLockId, 255, WSPSemaphoreLock::kSystemLock);
  ASSERT_TRUE(notifier.AcquireLock());
  const auto start = os::Clock::now();
  EXPECT_FALSE(utilCloseAllNotificationWorkflows());
  EXPECT_GE(os::Clock::now() - start, 30s);
}

}  // namespace
}  // namespace miravel
