// The operating-system functions that this library has in common with the application manager. Some share a name with a
// util function and differ from it in their rules. Any thread may call them; none logs. The flags that have no name
// have no effect.
#pragma once

#include <string>
#include <vector>

#include "os/process_table.h"
#include "platform/disk_images.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/pools.h"
#include "platform/programs.h"
#include "platform/texts.h"

namespace miravel::orvOSUtilities {

// These follow the same rules in both families.
using miravel::util_getUserFolderPath;
using miravel::utilCreateAndGetTempFolderPath;
using miravel::utilCreateProcess;
using miravel::utilGetPool;
using miravel::utilGetSelfPath;
using miravel::utilGetUUIDString;
using miravel::utilIsCreatableWritablePath;
using miravel::utilReleasePool;
using miravel::utilUnmountDmgAtPath;

// The folders of the application manager and of the cloud desktop application, without a trailing "/".
bool utilGetOrvTMFPath(std::string& out);
bool utilGetKnbcTMFPath(std::string& out);
// "/tmp/"
bool utilGetTempPath(std::string& out);
// The console user's home. False for a process that may not act as that user.
bool utilGetUserFolderPath(std::string& out);
// The same, whoever asks.
bool utilGetUserFolderPathNew(std::string& out);
// The first place in which the user could keep the application manager's data. Nothing is created.
bool utilGetUserAppDataPath(std::string& out);

bool utilGetUtf8StringFromUnicodeString(const char* text, std::string& out);
bool utilGetOSStringFromUTF8String(const char* text, std::string& out);

// A file or a folder.
bool isFilePresent(const char* path);
bool utilCreateDirectoryPath(const std::string& path);
// `to` must not exist.
bool utilCopySrcFolderToDestFolder(const std::string& from, const std::string& to);
// Replaces a folder at `to` unless it is to be kept. Refuses one that is the source, holds it or lies in it.
bool utilCopyApp(const std::string& from, const std::string& to, bool keepExisting);
bool utilDeleteFolder(const std::string& path, bool = false);
// Removes the folder and makes it anew.
bool utilDeleteFolderContents(const std::string& path, bool = false);
// False only when the item stays. `error` is set then, and for an empty path.
bool utilDeleteFile(const std::string& path, unsigned int& error, bool = false);

// Without `newInstance`, a program that is to come to the front is not started again when the user runs it already.
bool utilCreateProcess(const std::string& path, const std::vector<std::string>& arguments, bool bringToFront,
                       bool newInstance, ProcessWatcher watcher);

// Both succeed as well for an image that was attached before, and give where it is. Their flags tell the two cases
// apart in opposite senses.
bool utilMountDmgAtPath(const std::string& image, const std::string& mountPoint, std::string& out, bool browse,
                        bool& failed);
bool utilMountDmgAtPathNoBrowse(const std::string& image, const std::string& mountPoint, std::string& out, bool,
                                bool& mountedHere);

// 0 and "" for a process that does not exist. Each argument is followed by a blank.
unsigned long utilGetParentProcessId(unsigned long pid);
std::string utilGetProcessCommandLine(unsigned long pid);
// `*list` must be null, and is the caller's to free(). 0 on success, -1 for bad arguments, 1 for any other failure.
int utilGetAllProcessList(os::ProcessRecord** list, unsigned long* count);

}  // namespace miravel::orvOSUtilities
