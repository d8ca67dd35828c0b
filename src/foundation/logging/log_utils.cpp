/*
 * Turns results of the os layer into the bools and out parameters that the log code works with,
 * for times, message texts, folders, paths and files. The getTempPath with two parts finds the
 * console user's log folder, and the other joins those parts. appendTimeStampToFile combines the
 * date and extension helpers to name copies. Size and copy exist both by path and relative to an
 * open folder; rotation uses the latter.
 */
#include "foundation/logging/log_utils.h"

#include <cstdio>
#include <ctime>

#include "os/files.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/system_version.h"
#include "os/users.h"

namespace miravel::fnx {
namespace {

// Everybody may append to a log, but a finished copy is for reading.
constexpr mode_t kWidestCopyMode = 0644;

// On an empty text `out` keeps its earlier value, which the callers pass on as their own behaviour
// on failure.
bool assignUnlessEmpty(std::string& out, std::string text) {
  if (text.empty()) return false;
  out = std::move(text);
  return true;
}

}  // namespace

void getCurrentTime(timeval& now) { gettimeofday(&now, nullptr); }

std::string formatLocalTime(time_t time, const char* format) {
  std::tm local;
  if (!localtime_r(&time, &local)) return {};
  char text[256];
  // strftime returns 0 when the result does not fit, which makes the string empty.
  return {text, std::strftime(text, sizeof text, format, &local)};
}

bool getDatetime(std::string& text) {
  // The pattern holds no slash, so the text can be part of a file name.
  return assignUnlessEmpty(text, formatLocalTime(std::time(nullptr), "%m-%d-%Y %H-%M-%S"));
}

// Reads a copy of the list, so that the caller can format it again. The result is the full length
// even when the text was cut: a message of 5000 bytes returns 5000 but leaves at most `size` - 2
// in the buffer. An error gives a negative number.
int getLogMessage(char* buffer, size_t size, const char* fmt, va_list* args) {
  if (!args || size == 0) return 0;
  va_list own;
  va_copy(own, *args);
  const int length = std::vsnprintf(buffer, size - 1, fmt, own);
  va_end(own);
  return length;
}

std::string getStringFromInt(int value) { return std::to_string(value); }

bool utilGetCurrentOSVersion(long& major, long& minor, long& fix) {
  const auto version = os::systemVersion();
  if (!version) return false;
  major = version->major;
  minor = version->minor;
  fix = version->patch;
  return true;
}

bool getTempPath(std::string& path) {
  std::string home;
  std::string below;
  if (!getTempPath(home, below)) return false;
  path = os::joinPath(home, below);
  return true;
}

// Creates the folder if it is missing. On failure both outputs stay as they were.
bool getTempPath(std::string& home, std::string& below) {
  const os::User user = os::consoleUser();
  const auto folder = os::userFolder(user, os::UserFolder::Logs, os::Create::IfMissing);
  if (!folder || folder->empty()) return false;
  home = user.home;
  // Relies on the folder's path starting with the home. "/home/u" and "/home/u/logs" leave
  // "/logs", and the next step strips the slash to make the way relative. A folder equal to the
  // home leaves an empty text.
  below = folder->substr(home.size());
  below.erase(0, below.find_first_not_of('/'));
  return true;
}

// The two homes can differ: the first is the console user's, the second that of the user this
// process acts as.
bool getUserFolder(std::string& path) { return assignUnlessEmpty(path, os::consoleUser().home); }
bool getUserFolderPath(std::string& path) { return assignUnlessEmpty(path, os::effectiveUser().home); }

bool changeFileExtension(std::string& path, const std::string& ext) {
  return removeFileExtension(path) && addFileExtension(path, ext);
}

// `ext` comes without its dot: "a" and "log" make "a.log". An empty one adds nothing and still
// succeeds.
bool addFileExtension(std::string& path, const std::string& ext) {
  if (path.empty()) return false;
  if (!ext.empty()) path += '.' + ext;
  return true;
}

bool removeFileExtension(std::string& path) {
  path = os::withoutExtension(path);
  return true;
}

bool getFileExtension(const std::string& path, std::string& ext) {
  return assignUnlessEmpty(ext, os::extensionOf(path));
}

bool appendPath(std::string& path, const std::string& component) {
  path = os::joinPath(path, component);
  return true;
}

bool removeLastPathComponent(std::string& path) {
  path = os::withoutLastComponent(path);
  return true;
}

bool getFilePathBaseName(const std::string& path, std::string& name) {
  name = os::lastComponent(path);
  return !name.empty();
}

bool isFileName(const std::string& text) { return !text.empty() && text.find('/') == std::string::npos; }

bool appendTimeStampToFile(std::string& path) {
  std::string extension;
  std::string now;
  // The extension has to be read before it is removed. "FNX.log" becomes "FNX", a space, the time
  // and ".log". The time counts whole seconds, so two calls within one second give the same name.
  getFileExtension(path, extension);
  getDatetime(now);
  removeFileExtension(path);
  path += ' ' + now;
  return addFileExtension(path, extension);
}

bool createDirectoryPath(const std::string& path) { return static_cast<bool>(os::createFolders(path)); }
// True for whatever exists and is not a folder, so not just for regular files.
bool fileExistsAtPath(const std::string& path) { return os::exists(path) && !os::isFolder(path); }
bool folderExitsAtPath(const std::string& path) { return os::isFolder(path); }
bool renamePathToPath(const std::string& from, const std::string& to) { return static_cast<bool>(os::move(from, to)); }

bool getFileSize(const std::string& path, long long& size) {
  const auto info = os::fileInfo(path, os::Links::NoFollow);
  if (info) size = static_cast<long long>(info->size);
  return static_cast<bool>(info);
}

bool copyContentOfFileToFile(const std::string& from, const std::string& to) {
  // A link or another special file in the target's place stops the copy; a missing target or a
  // regular file does not.
  if (os::exists(to, os::Links::NoFollow) && !os::isRegularFile(to, os::Links::NoFollow)) return false;
  const auto source = os::Descriptor::openRegular(from, O_RDONLY);
  if (!source) return false;
  const auto info = os::fileInfo(*source);
  // The mask only takes permissions away: 0666 becomes 0644, and 0600 stays 0600.
  return info && os::copyFile(*source, to, {.mode = info->mode & kWidestCopyMode});
}

bool getFileSize(const os::Descriptor& folder, const std::string& name, long long& size) {
  const auto info = os::fileInfo(folder, name, os::Links::NoFollow);
  if (info) size = static_cast<long long>(info->size);
  return static_cast<bool>(info);
}

bool copyContentOfFileToFile(const os::Descriptor& folder, const std::string& from, const std::string& to) {
  // Finding nothing is the usual case and lets the copy go on.
  const auto existing = os::fileInfo(folder, to, os::Links::NoFollow);
  if (existing && existing->kind != os::FileKind::Regular) return false;
  const auto source = folder.openFile(from.c_str(), O_RDONLY);
  if (!source) return false;
  // Asking the open descriptor gives the mode of the very file being copied, even if its name has
  // since passed to another.
  const auto info = os::fileInfo(*source);
  return info && os::copyFile(*source, folder, to, {.mode = info->mode & kWidestCopyMode});
}

}  // namespace miravel::fnx
