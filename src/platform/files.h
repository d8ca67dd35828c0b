// Testing, making, listing and deleting files and folders. Any thread may call these; none logs. A failure leaves the
// outputs unchanged. The trailing flags that have no name have no effect.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace miravel {

// A link counts even when its target is missing. The other tests follow links.
bool utilPathExists(const std::string& path);
// Anything but a folder.
bool utilFileExitsAtPath(const std::string& path);
bool utilFolderExitsAtPath(const std::string& path);
bool isDirectoryPresent(const char* path);

enum PermissionType { kWritePermission, kReadPermission };
bool utilFolderHasPermission(const std::string& path, PermissionType type);
// Whether the process has full rights to the path or, when that is missing, to its nearest ancestor, which `existing`
// then names. A leading "~" is the home folder.
bool utilIsCreatableWritablePath(const char* path, std::string& existing);

inline constexpr unsigned kKeepId = ~0U;
// True when a folder is there afterwards. With an owner and a group, the folder and the parents made for it get these
// and exactly `mode`; with kKeepId for either, only new folders get `mode`, less the umask.
bool utilCreateDirectoryPathWithAttributes(const char* path, unsigned owner, unsigned group, mode_t mode);
bool utilCreateDirectoryPath(const std::string& path, bool = false);
// A new folder in "/tmp", named by a UUID.
bool utilCreateAndGetTempFolderPath(std::string& out);
bool utilRenamePathToPath(const std::string& from, const std::string& to);

// Removes a file, or a folder with all it holds. True for an empty path, false for a missing one.
bool utilDeleteFolder(const std::string& path, bool = false, bool = false);
bool utilDeleteFolderIfEmpty(const std::string& path);
// Leaves a folder alone. False only when a file stays.
bool utilDeleteFileIfExitsAtPath(const std::string& path, bool = false);

// Appends the names of the folders directly in `folder`.
bool utilGetSubFolderList(const std::string& folder, std::vector<std::string>& names);
// The names of the folders that hold a licence agreement, joined by "{|}".
bool nbm_UtilEnumerateFolders(const std::string& folder, std::string& out);
// The folder nearest to `root` that directly holds an item called `name`. Hidden items and links are not searched.
bool findRelativeFolderLocation(const std::string& root, const std::string& name, std::string& out);
// Makes `fileName` the first of "a.dmg", "a(1).dmg", "a(2).dmg"... that is free in the folder.
bool getNextavailableFileName(const std::string& folder, std::string& fileName);

// An existing path as the user knows it: the name of its volume, then the components below the mount point.
bool utilGetDisplayNameForFolderPath(const std::string& path, std::string& out);
// Both cut off the last component.
bool utilRemoveFileSpec(std::string& path);
bool utilGetWTgPathFromQuessaPath(const std::string& path, std::string& out);

}  // namespace miravel
