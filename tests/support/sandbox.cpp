#include "support/sandbox.h"

#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "foundation/logging/log_target_default.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/users.h"

namespace miravel::test {
namespace {

constexpr int kChildFailed = 125;

constexpr const char* kClearedVariables[] = {"http_proxy",
                                             "https_proxy",
                                             "all_proxy",
                                             "no_proxy",
                                             "HTTP_PROXY",
                                             "HTTPS_PROXY",
                                             "ALL_PROXY",
                                             "NO_PROXY",
                                             "SSL_CERT_FILE",
                                             "SSL_CERT_DIR",
                                             "DBUS_SESSION_BUS_ADDRESS",
                                             "XDG_RUNTIME_DIR",
                                             "XDG_CURRENT_DESKTOP",
                                             "XDG_DATA_HOME",
                                             "DISPLAY",
                                             "WAYLAND_DISPLAY",
                                             "LANGUAGE",
                                             "LC_ALL",
                                             "LC_MESSAGES",
                                             "LANG",
                                             "MIRAVEL_FOLDER_CHOOSER",
                                             "MIRAVEL_VERSION_URL",
                                             "MIRAVEL_VIEWER_ID",
                                             "MIRAVEL_NOTIFIER_ID",
                                             "MIRAVEL_UPDATES_NOTIFIER_ID"};

std::string scratch;
std::map<std::string, std::optional<std::string>> variablesBefore;

void require(const os::Status& status, const std::string& what) {
  if (!status) throw std::runtime_error(what + ": " + status.message());
}

void assignVariable(const std::string& name, const std::optional<std::string>& value) {
  value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
}

void changeVariable(const char* name, const std::optional<std::string>& value) {
  const char* before = getenv(name);
  variablesBefore.try_emplace(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
  assignVariable(name, value);
}

void forEachInScratch(const std::function<void(const std::string&, os::FileKind)>& action) {
  action(scratch, os::FileKind::Folder);
  os::walkTree(scratch, [&](const os::WalkEntry& entry) {
    action(entry.path, entry.kind);
    return os::Walk::Continue;
  });
}

bool isAliveAndOther(pid_t pid) { return pid > 0 && pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM); }

// A process that ends without closing its log targets, such as one that a test kills, leaves their semaphore sets
// behind. The key of each comes from its file's inode, which a later file soon gets again, so that the machine would
// fill with sets that unrelated tests come to share. A set that a live process other than this one used last stays.
void removeLogLocksOf(const std::string& path) {
  const key_t key = ftok(path.c_str(), fnx::kLogLockProjectId);
  const int set = key == -1 ? -1 : semget(key, 0, 0);
  if (set == -1) return;
  for (const int index : {0, 1}) {
    if (isAliveAndOther(semctl(set, index, GETPID))) return;
  }
  semctl(set, 0, IPC_RMID);
}

}  // namespace

std::string scratchPath(std::string_view relative) { return os::joinPath(scratch, relative); }
std::string rootPath(std::string_view relative) { return os::joinPath(scratchPath("root"), relative); }
std::string homePath(std::string_view relative) { return os::joinPath(scratchPath("home"), relative); }
std::string builtPath(std::string_view relative) { return os::joinPath(MIRAVEL_BUILD_FOLDER, relative); }
std::string sourcePath(std::string_view relative) { return os::joinPath(MIRAVEL_SOURCE_FOLDER, relative); }

std::string makeFolder(const std::string& path) {
  require(os::createFolders(path), "create " + path);
  return path;
}

std::string writeFile(const std::string& path, std::string_view content) {
  makeFolder(os::parentFolder(path));
  const auto file = os::Descriptor::open(path, O_WRONLY | O_CREAT | O_TRUNC);
  require(file, "open " + path);
  require(file->write(content), "write " + path);
  return path;
}

std::string writeScript(const std::string& path, std::string_view shellCommands) {
  writeFile(path, "#!/bin/sh\n" + std::string(shellCommands) + "\n");
  require(os::setMode(path, 0755), "chmod " + path);
  return path;
}

std::string readFile(const std::string& path) {
  auto content = os::readFile(path);
  require(content, "read " + path);
  return std::move(*content);
}

void setVariable(const char* name, const std::string& value) { changeVariable(name, value); }

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int inChildProcess(const std::function<int()>& body) {
  fflush(nullptr);
  const pid_t child = fork();
  require(os::statusOf(child), "fork");
  if (child == 0) {
    int answer = kChildFailed;
    try {
      answer = body();
    } catch (const std::exception& error) {
      fprintf(stderr, "child process: %s\n", error.what());
    }
    fflush(nullptr);
    _exit(answer);
  }
  int status = 0;
  require(os::statusOf(os::retryInterrupted([&] { return waitpid(child, &status, 0); })), "waitpid");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int asOrdinaryUser(const std::function<int()>& body) {
  if (!os::isRoot()) return inChildProcess(body);
  forEachInScratch([](const std::string& path, os::FileKind) { os::setOwner(path, kNobody); });
  return inChildProcess([&] {
    require(os::statusOf(setgroups(0, nullptr)), "drop the groups");
    require(os::statusOf(setgid(kNobody.group)), "become nobody's group");
    require(os::statusOf(setuid(kNobody.user)), "become nobody");
    // Changing the user gave /proc/self to root.
    prctl(PR_SET_DUMPABLE, 1);
    return body();
  });
}

int asOrdinaryUserKeeping(std::initializer_list<int> capabilities, const std::function<int()>& body) {
  return inChildProcess([&] {
    // Without this, giving up the root id would take every capability with it.
    if (!os::isRoot() || prctl(PR_SET_KEEPCAPS, 1) != 0) return kNotAllowedHere;
    require(os::statusOf(setgroups(0, nullptr)), "drop the groups");
    require(os::statusOf(setgid(kNobody.group)), "become nobody's group");
    require(os::statusOf(setuid(kNobody.user)), "become nobody");
    prctl(PR_SET_DUMPABLE, 1);
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct kept[_LINUX_CAPABILITY_U32S_3]{};
    for (const int capability : capabilities) {
      kept[CAP_TO_INDEX(capability)].effective |= CAP_TO_MASK(capability);
      kept[CAP_TO_INDEX(capability)].permitted |= CAP_TO_MASK(capability);
    }
    if (syscall(SYS_capset, &header, kept) != 0) return kNotAllowedHere;
    return body();
  });
}

int withOwnTempFolder(const std::function<int()>& body) {
  return inChildProcess([&] {
    // The mount stays in the child's own namespace, and goes with it.
    if (!os::isRoot() || unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("miravel-test", os::kTempFolder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
      return kNotAllowedHere;
    }
    return body();
  });
}

MachineLock::MachineLock() {
  const std::string path = "/tmp/miravel-tests.lock";
  // Linux refuses O_CREAT on another user's file in /tmp, so an existing one is opened without it.
  if (const auto created = os::Descriptor::open(path, O_RDONLY | O_CREAT | O_EXCL)) created->setMode(0644);
  auto file = os::Descriptor::open(path, O_RDONLY);
  require(file, "open " + path);
  file_ = std::move(*file);
  require(os::statusOf(os::retryInterrupted([&] { return flock(file_.get(), LOCK_EX); })), "lock " + path);
}

void enterSandbox() {
  scratch = "/tmp/miravel-test-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) require(os::lastError(), "mkdtemp");
  require(os::setMode(scratch, 0755), "chmod " + scratch);
  for (const char* name : kClearedVariables) changeVariable(name, std::nullopt);
  setVariable("MIRAVEL_ROOT", makeFolder(rootPath()));
  setVariable("HOME", makeFolder(homePath()));
  setVariable("MIRAVEL_IMAGE_TOOL", builtPath("miravel-image"));
  os::setClockSpeed(1);
}

void leaveSandbox() {
  for (const auto& [name, value] : std::exchange(variablesBefore, {})) assignVariable(name, value);
  forEachInScratch([](const std::string& path, os::FileKind kind) {
    // Tests take rights away from folders to provoke errors. A folder is visited before it is listed.
    if (kind == os::FileKind::Folder) os::setMode(path, S_IRWXU);
    if (kind == os::FileKind::Regular) removeLogLocksOf(path);
  });
  os::removeTree(scratch);
}

}  // namespace miravel::test
