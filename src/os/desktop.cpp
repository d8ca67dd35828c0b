#include "os/desktop.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "os/clock.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"
#include "os/text.h"

namespace miravel::os {
namespace {

// On some desktops xdg-open lasts as long as the program it starts. One that has not failed by now has found it.
constexpr std::chrono::seconds kTimeToFail{5};
constexpr std::chrono::milliseconds kPollInterval{10};

bool isRunning(const Child& child) {
  siginfo_t ended{};
  return ::waitid(P_PID, child.pid(), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0;
}

bool openOnDesktop(const std::string& target) {
  auto opener = spawn({.program = "xdg-open", .arguments = {target}});
  if (!opener) return false;
  const auto deadline = Clock::now() + kTimeToFail;
  while (isRunning(*opener)) {
    if (Clock::now() >= deadline) return true;
    sleepFor(kPollInterval);
  }
  return opener->wait().valueOr(-1) == 0;
}

bool isUrl(std::string_view text) {
  const auto fitsScheme = [](char c) { return isAsciiLetterOrDigit(c) || c == '+' || c == '-' || c == '.'; };
  const auto isBlankOrControl = [](unsigned char c) { return c <= ' ' || c == 0x7F; };
  const size_t colon = text.find(':');
  return colon != std::string_view::npos && isAsciiLetter(text[0]) &&
         std::ranges::all_of(text.substr(0, colon), fitsScheme) && std::ranges::none_of(text, isBlankOrControl);
}

}  // namespace

bool openUrl(const std::string& url) { return isUrl(url) && openOnDesktop(url); }

bool openFolder(const std::string& folder) {
  // A relative name such as "mailto:x" would be taken for a URL.
  const auto path = realPath(folder);
  return path && openOnDesktop(*path);
}

Status setHidden(const std::string& path, bool hidden) {
  std::string item = path;
  if (const std::string given = lastComponent(path); given == "." || given == "..") item = realPath(path).valueOr("");
  const std::string name = lastComponent(item);
  if (name.empty() || name.find_first_of("/\n") != std::string::npos) return Error{EINVAL};

  const std::string listPath = joinPath(parentFolder(item), ".hidden");
  const auto list = Descriptor::openRegular(listPath, O_RDONLY);
  const auto content = list ? list->readToEnd() : Result<std::string>(Error{list.error()});
  if (!content && content.error() != ENOENT) return Error{content.error()};

  std::string lines = "\n" + content.valueOr("");
  if (!lines.ends_with('\n')) lines += '\n';
  const std::string line = "\n" + name + "\n";
  if ((lines.find(line) != std::string::npos) == hidden) return {};
  if (hidden) {
    lines += name + "\n";
  } else {
    for (size_t at = lines.find(line); at != std::string::npos; at = lines.find(line)) lines.erase(at, line.size() - 1);
  }
  lines.erase(0, 1);
  return lines.empty() ? removeItem(listPath) : writeFileAtomically(listPath, lines);
}

}  // namespace miravel::os
