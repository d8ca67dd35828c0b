// The utility kit's paths, well-known folders and file operations. Nothing keeps state; any thread may call. A function
// that fails leaves its outputs alone unless it says otherwise. Arguments without a name have no effect.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/utils/string_utils.h"

namespace miravel::FNXUtils {

class FileUtils {
 public:
  // The numbers between these name no folder.
  enum PathType : int {
    kApplicationsFolder = 0,
    kLocalAppSupportFolder = 2,
    kAllUsersAppSupportFolder = 3,
    kHomeFolder = 9,
    kConsoleUserDocumentsFolder = 10,
    kConsoleUserAppSupportFolder = 12,
    kSharedFolder = 13,
    kTempFolder = 15,
    kMainBundlePath = 16,
    kMainBundleParentFolder = 17,
    kLocalYarvoFolder = 18,
    kConsoleUserYarvoFolder = 19,
    kSharedYarvoFolder = 20,
    kLocalFnxFolder = 21,
    kConsoleUserFnxFolder = 22,
    kSharedFnxFolder = 23,
    kOrvFolder = 24,
    kLocalQuessaFolder = 25,
    kConsoleUserQuessaFolder = 26,
    kOrvRefsFolder = 27,
    kYqmRefsFolder = 28,
    kYarvoDesktopCommonFolder = 29,
    kNimbrelCloudFolder = 30,
    kLocalPreferencesFolder = 31,
    kUserLogsFolder = 32,
  };

  FileUtils() = delete;

  // Well-known folders.

  // Creates the system's folder when it is missing, but not the maker's folders below it. Only kOrvFolder and
  // kNimbrelCloudFolder end in "/".
  static bool GetDirectoryPath(PathType type, std::string& out, fnx::AbstractLogger* = nullptr);
  // Expands folder tokens such as "[Library]". False when the result is empty.
  static bool ResolveToken(const std::string& text, std::string& out, bool flag = false);

  // The text of paths.

  // False when either is empty.
  static bool AppendPath(std::string& path, const std::string& component, fnx::AbstractLogger* = nullptr);
  static bool RemoveSeparatorAtEnd(std::string& path);
  static bool ConvertPathToOSPath(std::string& path);
  // After a failure `out` is a copy of `path`.
  static bool getAbsoluteFilePath(const std::string& path, std::string& out);
  static bool GetParentDirectory(std::string& path);
  // Leaves `out` alone when the path holds no "/".
  static bool GetFileNameFromPath(const std::string& path, std::string& out, fnx::AbstractLogger* = nullptr);
  // Compares whole components without regard to case. Empty unless `fullPath` lies below `basePath`.
  static std::string GetRelativePath(const std::string& basePath, const std::string& fullPath);
  // `extension` brings its own ".".
  static std::string RenameExtension(const std::string& path, const std::string& extension);

  // Questions about the disk.

  static bool PathExists(const std::string& path, fnx::AbstractLogger* = nullptr);
  static bool PathExists(const std::string& path, bool& isDirectory, fnx::AbstractLogger* = nullptr);
  static bool isDirectoryEmpty(const std::string& path);
  static bool isPathANetworkDrive(const std::string& path);
  static bool GetVolumeNameOfPath(const std::string& path, std::string& out, fnx::AbstractLogger* = nullptr);
  // The path itself when something is there.
  static std::string GetExistentParentDirectory(std::string path);
  // `size` is 0 after a failure.
  static bool GetFileSize(const std::string& path, unsigned long long& size);
  // Both add to `out`. They list folders only when recursive, and never descend through a link.
  static bool GetFilePathsAtPath(const std::string& folder, std::vector<std::string>& out, bool recursive,
                                 fnx::AbstractLogger* = nullptr);
  static bool GetFilePathsWithExtensionAtPath(const std::string& folder, const std::string& extension,
                                              std::vector<std::string>& out, bool recursive,
                                              fnx::AbstractLogger* = nullptr);

  // Creating and deleting.

  // With `setPermissions`, each new folder gets the mode 0775 and the owner of the nearest one that existed.
  static bool CreateDirectoryAtPath(const std::string& path, bool setPermissions,
                                    fnx::AbstractLogger* logger = nullptr);
  static bool CreateDirectoryAtPathEx(const std::string& path, fnx::AbstractLogger* logger, bool setPermissions);
  // Also removes an empty folder. True when nothing is there afterwards.
  static bool DeleteFileAtPath(const std::string& path, bool = false, fnx::AbstractLogger* = nullptr);
  static bool DeleteDirectoryAtPath(const std::string& path, bool recursive, bool, fnx::AbstractLogger* logger,
                                    bool logSuccess);
  static bool DeleteDirectoryAtPath(const std::string& path, std::string&, bool recursive, bool,
                                    fnx::AbstractLogger* logger, bool logSuccess);
  // At every depth. Spares each path that occurs anywhere in the text `excluded`.
  static void DeleteFilesWithExtension(const std::string& folder, const std::string& extension,
                                       const std::string& excluded, fnx::AbstractLogger* logger = nullptr);

  // Copying and renaming. A copy that fails leaves the file that it was to replace.

  static bool CopyFileFromSourceToDestination(const std::string& source, const std::string& destination, bool overwrite,
                                              bool = false, bool = false, fnx::AbstractLogger* logger = nullptr);
  static bool CopyFileToDirectory(const std::string& source, const std::string& folder, bool overwrite, bool = false,
                                  bool = false, fnx::AbstractLogger* logger = nullptr);
  // Merges into a destination that exists.
  static bool utilCopySrcFolderToDstFolder(const std::string& sourceFolder, const std::string& destinationFolder,
                                           bool = false);
  static bool RenamePathToPath(const std::string& from, const std::string& to, bool = false,
                               fnx::AbstractLogger* logger = nullptr);
  static bool RenamePathToPath(const std::string& from, const std::string& to,
                               const std::multimap<std::string, std::string>&, bool,
                               fnx::AbstractLogger* logger = nullptr);

  // Whole files.

  static bool CreateFileWithContentAtPath(const std::string& path, const std::string& content,
                                          fnx::AbstractLogger* = nullptr);
  // The file is UTF-8 or UTF-16; `out` is UTF-8.
  static bool LoadContentOfFileAtPath(const std::string& path, std::string& out, fnx::AbstractLogger* = nullptr);
  // With these two, `out` is empty after a failure.
  static bool LoadContentOfFileAtPath(const std::string& path, std::vector<char>& out, fnx::AbstractLogger* = nullptr);
  static bool LoadContentOfFileAtPath(const std::string& path, unsigned long maxBytes, std::vector<char>& out,
                                      fnx::AbstractLogger* = nullptr);
  static bool SetMode(const std::string& path, int mode);
  // Has nothing to do: the functions here hold no data back.
  static bool FlushFileBuffers(const std::string& path);

  // Disk images, the desktop, bundles and libraries.

  // An image that is attached already is reported where it is, with `mountedHere` false. `mountedPath` is empty after
  // a failure.
  static bool MountDmgAtPath(const std::string& imagePath, const std::string& mountPoint, std::string& mountedPath,
                             bool, bool& mountedHere, fnx::AbstractLogger* logger = nullptr);
  static bool UnmountDmgAtPath(const std::string& mountedPath, fnx::AbstractLogger* logger = nullptr);
  static bool HideDirectoryAtPath(const std::string& path, fnx::AbstractLogger* logger = nullptr);
  static bool UnHideDirectoryAtPath(const std::string& path, fnx::AbstractLogger* logger = nullptr);
  static bool OpenDirectoryAtPath(const std::string& path, fnx::AbstractLogger* logger = nullptr);
  static bool GetBundleExecutablePath(const std::string& bundlePath, std::string& out);
  // Reads the property list that is embedded in a 32-bit Mach-O file.
  static bool GetDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version,
                                       fnx::AbstractLogger* logger = nullptr);
};

}  // namespace miravel::FNXUtils
