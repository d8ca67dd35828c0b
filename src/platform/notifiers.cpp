#include "platform/notifiers.h"

#include <chrono>

#include "os/broadcast.h"
#include "os/clock.h"
#include "os/settings.h"
#include "platform/locks/semaphore_lock.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;

constexpr int kMostNotifiers = 255;
constexpr auto kTimeToQuit = 30s;
constexpr auto kPollInterval = 500ms;

}  // namespace

void utilSendUpdaterNotifierNotification() {
  os::broadcast(os::Audience::ThisLogin, os::settings::updatesNotifierId(), "UpdateUI_Notification");
}

bool utilCloseAllNotificationWorkflows() {
  WSPSemaphoreLock runningNotifiers(kNotifierLockId, kMostNotifiers, WSPSemaphoreLock::kSystemLock);
  if (!runningNotifiers.isLocked()) return true;

  os::broadcast(os::Audience::AllLogins, os::settings::notifierId(), "TerminateInstance_Notification");
  const auto deadline = os::Clock::now() + kTimeToQuit;
  while (runningNotifiers.isLocked()) {
    if (os::Clock::now() >= deadline) return false;
    os::sleepFor(kPollInterval);
  }
  return true;
}

}  // namespace miravel
