// Starting other programs. Any thread may call these; none logs. A path is that of a program or of an application
// bundle, and is never looked up in PATH. A program that cannot be started is false.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace miravel {

// Runs on a thread of its own with the child's process id as its argument. The child is reaped without it.
using ProcessWatcher = void* (*)(void*);

// The absolute path of the file that starting `path` would run. None when there is no such file.
std::optional<std::string> programAt(const std::string& path);

// Does not wait. A program that is brought to the front is an application in its own right; any other shares the host's
// standard streams and gets the watcher.
bool utilCreateProcess(const std::string& path, const std::vector<std::string>& arguments, bool bringToFront,
                       ProcessWatcher watcher = nullptr);
// Starts the program in its own folder and discards its output. Without `wait`, `word` and `exitCode` become 0.
bool utilCreateProcessWithReturnCode(const std::string& path, const std::vector<std::string>& arguments,
                                     unsigned long& word, bool wait, unsigned long& exitCode);
bool utilLaunchApplication(const std::string& path);
// The text must begin with a scheme.
bool utilOpenURL(const std::string& url);

}  // namespace miravel
