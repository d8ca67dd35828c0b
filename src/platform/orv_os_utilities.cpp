#include "platform/orv_os_utilities.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "foundation/utils/file_utils.h"
#include "os/error_numbers.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/users.h"

namespace miravel::orvOSUtilities {
namespace {

using FNXUtils::FileUtils;

// As the application manager knows it.
constexpr auto kEmptyPathError = static_cast<unsigned int>(-80);

bool folderWithoutSeparator(FileUtils::PathType type, std::string& out) {
  return FileUtils::GetDirectoryPath(type, out) && FileUtils::RemoveSeparatorAtEnd(out);
}

// Where the item itself lies, and where it leads. The two differ for a link.
std::array<std::string, 2> placesOf(const std::string& path) {
  return {os::joinPath(os::physicalPath(os::parentFolder(path)), os::lastComponent(path)), os::physicalPath(path)};
}

bool areApart(const std::string& first, const std::string& second) {
  for (const std::string& one : placesOf(first)) {
    for (const std::string& other : placesOf(second)) {
      if (one.empty() || other.empty() || os::isWithin(one, other) || os::isWithin(other, one)) return false;
    }
  }
  return true;
}

}  // namespace

bool utilGetOrvTMFPath(std::string& out) { return folderWithoutSeparator(FileUtils::kOrvFolder, out); }

bool utilGetKnbcTMFPath(std::string& out) { return folderWithoutSeparator(FileUtils::kNimbrelCloudFolder, out); }

bool utilGetTempPath(std::string& out) {
  out = std::string(os::kTempFolder) + "/";
  return true;
}

bool utilGetUserFolderPath(std::string& out) {
  const bool mayActAsConsoleUser = os::isRoot() || os::consoleUser().id == os::effectiveUser().id;
  return mayActAsConsoleUser && utilGetUserFolderPathNew(out);
}

bool utilGetUserFolderPathNew(std::string& out) {
  const std::string home = os::consoleUser().home;
  if (home.empty()) return false;
  out = home;
  return true;
}

bool utilGetUserAppDataPath(std::string& out) {
  std::string home;
  return utilGetUserFolderPath(home) && findWritableUserPlace("", out);
}

bool utilGetUtf8StringFromUnicodeString(const char* text, std::string& out) {
  return utilGetStringFromNativeString(text, out);
}

bool utilGetOSStringFromUTF8String(const char* text, std::string& out) {
  return utilGetNativeStringFromArray(text, out);
}

bool isFilePresent(const char* path) { return path != nullptr && os::exists(path); }

bool utilCreateDirectoryPath(const std::string& path) { return static_cast<bool>(os::createFolders(path)); }

bool utilCopySrcFolderToDestFolder(const std::string& from, const std::string& to) {
  return !utilPathExists(to) && os::copyTree(from, to);
}

bool utilCopyApp(const std::string& from, const std::string& to, bool keepExisting) {
  if (!os::isFolder(from) || !areApart(from, to)) return false;
  if (os::isFolder(to)) {
    if (keepExisting) return false;
    os::removeTree(to);
  }
  return utilCopySrcFolderToDestFolder(from, to);
}

bool utilDeleteFolder(const std::string& path, bool) { return !path.empty() && miravel::utilDeleteFolder(path); }

bool utilDeleteFolderContents(const std::string& path, bool) {
  const bool removed = utilDeleteFolder(path);
  return utilCreateDirectoryPath(path) && removed;
}

bool utilDeleteFile(const std::string& path, unsigned int& error, bool) {
  if (path.empty()) error = kEmptyPathError;
  if (!utilPathExists(path)) return true;
  const os::Status removed = os::removeTree(path);
  if (removed) return true;
  error = static_cast<unsigned int>(os::writeErrorNumber(removed));
  return false;
}

bool utilCreateProcess(const std::string& path, const std::vector<std::string>& arguments, bool bringToFront,
                       bool newInstance, ProcessWatcher watcher) {
  if (bringToFront && !newInstance && os::isProgramRunning(programAt(path).value_or(""))) return true;
  return utilCreateProcess(path, arguments, bringToFront, watcher);
}

bool utilMountDmgAtPath(const std::string& image, const std::string& mountPoint, std::string& out, bool browse,
                        bool& failed) {
  bool mountedHere = false;
  const bool mounted = miravel::utilMountDmgAtPath(image, mountPoint, out, browse, mountedHere);
  failed = !mountedHere;
  // Here an attach that did not mount empties the answer, even when the tool is missing.
  if (!mounted) out.clear();
  return mounted;
}

bool utilMountDmgAtPathNoBrowse(const std::string& image, const std::string& mountPoint, std::string& out, bool,
                                bool& mountedHere) {
  const bool mounted = miravel::utilMountDmgAtPath(image, mountPoint, out, false, mountedHere);
  if (!mounted) out.clear();
  return mounted;
}

unsigned long utilGetParentProcessId(unsigned long pid) {
  if (!std::in_range<pid_t>(pid)) return 0;
  const auto record = os::processRecord(static_cast<pid_t>(pid));
  return record ? static_cast<unsigned long>(record->parent) : 0;
}

std::string utilGetProcessCommandLine(unsigned long pid) {
  if (!std::in_range<pid_t>(pid)) return {};
  std::string line = os::processArguments(static_cast<pid_t>(pid)).valueOr("");
  std::ranges::replace(line, '\0', ' ');
  return line;
}

int utilGetAllProcessList(os::ProcessRecord** list, unsigned long* count) {
  if (list == nullptr || count == nullptr || *list != nullptr) return -1;
  *count = 0;
  const auto records = os::processRecords();
  if (!records) return 1;
  *list = static_cast<os::ProcessRecord*>(std::calloc(records->size(), sizeof(os::ProcessRecord)));
  if (*list == nullptr) return 1;
  std::ranges::copy(*records, *list);
  *count = records->size();
  return 0;
}

}  // namespace miravel::orvOSUtilities
