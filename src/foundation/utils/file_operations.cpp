// FileUtils: looking at, creating, deleting, copying and renaming files and folders.
#include "foundation/logging/log_hook.h"
#include "foundation/utils/file_utils.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/text.h"
#include "os/users.h"
#include "os/volumes.h"

namespace miravel::FNXUtils {
namespace {

constexpr const char* kCategory = "FileUtils";
constexpr mode_t kGroupWritableFolder = 0775;

// Adds the entries whose path below `folder` is longer than `suffix` and ends with it.
void listPaths(const std::string& folder, std::string_view suffix, bool recursive, std::vector<std::string>& out) {
  os::walkTree(folder, [&](const os::WalkEntry& entry) {
    const bool matches = entry.relativePath.size() > suffix.size() && entry.relativePath.ends_with(suffix);
    if (matches && (recursive || !os::isFolder(entry.path))) out.push_back(entry.path);
    return recursive ? os::Walk::Continue : os::Walk::SkipContents;
  });
}

os::FolderAttributes inheritedAttributes(const std::string& path, fnx::AbstractLogger* logger) {
  os::FolderAttributes attributes{.mode = kGroupWritableFolder, .ignoreUmask = true};
  const std::string parent = FileUtils::GetExistentParentDirectory(path);
  logRecord(logger, fnx::INFO, kCategory, " shouldSetPermission is true, parent folder found  =  %s ", parent.c_str());
  if (const auto info = os::fileInfo(parent, os::Links::NoFollow); info && info->kind != os::FileKind::Link) {
    logRecord(logger, fnx::INFO, kCategory, "shouldSetPermission is true,owner =%d,group =%d",
              static_cast<int>(info->owner.user), static_cast<int>(info->owner.group));
    // Only root can give a folder away; another user can just pass it to a group of their own.
    if (os::isRoot()) {
      attributes.owner = info->owner;
    } else if (os::processIsInGroup(info->owner.group)) {
      attributes.owner = os::Owner{os::effectiveUser().id, info->owner.group};
    }
  }
  return attributes;
}

bool isSameFile(const std::string& one, const std::string& other) {
  const auto first = os::fileInfo(one);
  const auto second = os::fileInfo(other);
  return first && second && first->isSameFile(*second);
}

enum class CopyOutcome { Copied, NotCopied, NotReplaced };

// The copy is made beside the destination, which is touched only when the copy is whole.
CopyOutcome copyItem(const std::string& source, const std::string& destination, os::Existing existing) {
  const bool occupied = os::exists(destination, os::Links::NoFollow);
  if (destination.empty() || !os::exists(source, os::Links::NoFollow)) return CopyOutcome::NotCopied;
  if (occupied && (existing == os::Existing::Keep || isSameFile(source, destination))) return CopyOutcome::NotCopied;

  const std::string folder = os::parentFolder(destination);
  FileUtils::CreateDirectoryAtPathEx(folder, nullptr, false);
  const std::string aside = os::joinPath(folder, "." + os::newUuid());
  CopyOutcome outcome = CopyOutcome::NotCopied;
  if (os::copyTree(source, aside)) {
    // A file cannot be renamed over a folder, not even an empty one.
    if (occupied && os::isFolder(destination, os::Links::NoFollow)) os::removeItem(destination);
    if (os::move(aside, destination, existing)) return CopyOutcome::Copied;
    if (occupied) outcome = CopyOutcome::NotReplaced;
  }
  os::removeTree(aside);
  return outcome;
}

}  // namespace

bool FileUtils::PathExists(const std::string& path, fnx::AbstractLogger*) { return os::exists(path); }

bool FileUtils::PathExists(const std::string& path, bool& isDirectory, fnx::AbstractLogger*) {
  const auto info = os::fileInfo(path);
  isDirectory = info && info->kind == os::FileKind::Folder;
  return static_cast<bool>(info);
}

bool FileUtils::isDirectoryEmpty(const std::string& path) {
  const auto entries = os::listFolder(path);
  return entries && (entries->empty() || (entries->size() == 1 && entries->front().name == ".DS_Store"));
}

bool FileUtils::isPathANetworkDrive(const std::string& path) {
  const auto absolute = os::realPath(path);
  if (!absolute) return false;
  const auto volume = os::volumeOf(*absolute);
  return volume && volume->isNetwork();
}

bool FileUtils::GetVolumeNameOfPath(const std::string& path, std::string& out, fnx::AbstractLogger*) {
  if (!path.starts_with('/')) return false;
  const auto volume = os::volumeOf(path);
  if (volume) out = volume->name();
  return static_cast<bool>(volume);
}

std::string FileUtils::GetExistentParentDirectory(std::string path) {
  path = os::nearestExistingPath(std::move(path));
  return path.empty() ? "." : path;
}

bool FileUtils::GetFileSize(const std::string& path, unsigned long long& size) {
  const auto info = os::fileInfo(path);
  size = info ? info->size : 0;
  return static_cast<bool>(info);
}

bool FileUtils::GetFilePathsAtPath(const std::string& folder, std::vector<std::string>& out, bool recursive,
                                   fnx::AbstractLogger*) {
  listPaths(folder, "", recursive, out);
  return true;
}

bool FileUtils::GetFilePathsWithExtensionAtPath(const std::string& folder, const std::string& extension,
                                                std::vector<std::string>& out, bool recursive, fnx::AbstractLogger*) {
  listPaths(folder, extension.starts_with('.') ? extension : "." + extension, recursive, out);
  return true;
}

bool FileUtils::CreateDirectoryAtPath(const std::string& path, bool setPermissions, fnx::AbstractLogger* logger) {
  return CreateDirectoryAtPathEx(path, logger, setPermissions);
}

bool FileUtils::CreateDirectoryAtPathEx(const std::string& path, fnx::AbstractLogger* logger, bool setPermissions) {
  if (os::createFolders(path, setPermissions ? inheritedAttributes(path, logger) : os::FolderAttributes())) return true;
  logRecord(logger, fnx::ERROR, kCategory, "Failed to create directory at path ex %s ", path.c_str());
  return false;
}

bool FileUtils::DeleteFileAtPath(const std::string& path, bool, fnx::AbstractLogger*) {
  if (os::removeItem(path)) return true;
  // With a "/" after its name, a file that is still there would look missing.
  const std::string item = os::joinPath(os::withoutLastComponent(path), os::lastComponent(path));
  const int error = os::fileInfo(item, os::Links::NoFollow).error();
  return error == ENOENT || error == ENOTDIR;
}

bool FileUtils::DeleteDirectoryAtPath(const std::string& path, bool recursive, bool flag, fnx::AbstractLogger* logger,
                                      bool logSuccess) {
  std::string scratch;
  return DeleteDirectoryAtPath(path, scratch, recursive, flag, logger, logSuccess);
}

bool FileUtils::DeleteDirectoryAtPath(const std::string& path, std::string&, bool recursive, bool,
                                      fnx::AbstractLogger* logger, bool logSuccess) {
  if (path.empty()) return false;
  // The listing follows a link, so that a link to a folder with contents is kept as well.
  if (!recursive && !os::listFolder(path).valueOr({}).empty()) return false;
  if (const os::Status removed = recursive ? os::removeTree(path) : os::removeItem(path); !removed) {
    logRecord(logger, fnx::WARN, kCategory, "Failed to remove file. Error: %s", removed.message().c_str());
    return false;
  }
  if (logSuccess) {
    logRecord(logger, fnx::INFO, kCategory, "Successfully deleted directory from path: %s. Recursive: %d", path.c_str(),
              recursive);
  }
  return true;
}

void FileUtils::DeleteFilesWithExtension(const std::string& folder, const std::string& extension,
                                         const std::string& excluded, fnx::AbstractLogger* logger) {
  std::vector<std::string> paths;
  GetFilePathsWithExtensionAtPath(folder, extension, paths, true);
  for (const std::string& path : paths) {
    if (excluded.find(path) != std::string::npos) {
      logRecord(logger, fnx::INFO, kCategory, "Excluding File from delete : %s", path.c_str());
    } else if (DeleteFileAtPath(path)) {
      logRecord(logger, fnx::INFO, kCategory, "Deleted File : %s", path.c_str());
    } else {
      logRecord(logger, fnx::INFO, kCategory, "Failed to delete File : %s", path.c_str());
    }
  }
}

bool FileUtils::CopyFileFromSourceToDestination(const std::string& source, const std::string& destination,
                                                bool overwrite, bool, bool, fnx::AbstractLogger* logger) {
  const bool replaces = overwrite && os::exists(source) && !os::isFolder(source);
  const CopyOutcome outcome = copyItem(source, destination, replaces ? os::Existing::Replace : os::Existing::Keep);
  if (outcome == CopyOutcome::NotReplaced) {
    logRecord(logger, fnx::ERROR, kCategory, "Unable to delete destination file '%s'.", destination.c_str());
  } else if (outcome == CopyOutcome::NotCopied) {
    logRecord(logger, fnx::ERROR, kCategory, "Error Failed to copy src file '%s' to dst file '%s'.", source.c_str(),
              destination.c_str());
  }
  return outcome == CopyOutcome::Copied;
}

bool FileUtils::CopyFileToDirectory(const std::string& source, const std::string& folder, bool overwrite, bool, bool,
                                    fnx::AbstractLogger* logger) {
  std::string name;
  GetFileNameFromPath(source, name);
  std::string destination = folder;
  return AppendPath(destination, name) &&
         CopyFileFromSourceToDestination(source, destination, overwrite, false, false, logger);
}

bool FileUtils::utilCopySrcFolderToDstFolder(const std::string& sourceFolder, const std::string& destinationFolder,
                                             bool) {
  // A link to a folder stands for the folder, and is not copied as a link.
  const auto source = os::realPath(sourceFolder);
  return source && os::isFolder(*source) && os::createFolders(os::parentFolder(destinationFolder)) &&
         os::copyTree(*source, destinationFolder);
}

bool FileUtils::RenamePathToPath(const std::string& from, const std::string& to, bool, fnx::AbstractLogger* logger) {
  const os::Status moved = os::move(from, to);
  if (moved) return true;
  logRecord(logger, fnx::ERROR, kCategory, "Failed to rename Error code (%d:%s) the directory from %s to %s.",
            moved.error(), moved.message().c_str(), from.c_str(), to.c_str());
  return false;
}

bool FileUtils::RenamePathToPath(const std::string& from, const std::string& to,
                                 const std::multimap<std::string, std::string>&, bool flag,
                                 fnx::AbstractLogger* logger) {
  return RenamePathToPath(from, to, flag, logger);
}

}  // namespace miravel::FNXUtils
