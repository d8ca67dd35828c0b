// Signals to the maker's notifier applications. Any thread may call these. Without a bus nothing is sent.
#pragma once

namespace miravel {

// Has the updates notifier of this login refresh what it shows.
void utilSendUpdaterNotifierNotification();

// Asks the notifiers of all logins to quit and waits up to 30 seconds. True when none is left.
bool utilCloseAllNotificationWorkflows();

}  // namespace miravel
