#include "platform/files.h"

#include <unistd.h>

#include "foundation/utils/string_utils.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/text.h"
#include "os/volumes.h"

namespace miravel {
namespace {

constexpr mode_t kFolderMode = 0775;

}  // namespace

bool utilPathExists(const std::string& path) { return os::exists(path, os::Links::NoFollow); }

bool utilFileExitsAtPath(const std::string& path) {
  const auto info = os::fileInfo(path);
  return info && info->kind != os::FileKind::Folder;
}

bool utilFolderExitsAtPath(const std::string& path) { return os::isFolder(path); }

bool isDirectoryPresent(const char* path) { return path != nullptr && os::isFolder(path); }

bool utilFolderHasPermission(const std::string& path, PermissionType type) {
  return os::isFolder(path) && os::mayAccess(path, type == kReadPermission ? R_OK : W_OK);
}

bool utilIsCreatableWritablePath(const char* path, std::string& existing) {
  if (path == nullptr) return false;
  const std::string nearest = os::nearestExistingPath(os::expandTilde(path));
  if (nearest.empty() || !os::mayAccess(nearest, R_OK | W_OK | X_OK)) return false;
  existing = nearest;
  return true;
}

bool utilCreateDirectoryPathWithAttributes(const char* path, unsigned owner, unsigned group, mode_t mode) {
  if (path == nullptr) return false;
  if (owner == kKeepId || group == kKeepId) return static_cast<bool>(os::createFolders(path, {.mode = mode}));

  const os::Owner newOwner{owner, group};
  return os::createFolders(path, {.mode = mode, .ignoreUmask = true, .owner = newOwner}) &&
         os::setOwner(path, newOwner) && os::setMode(path, mode);
}

bool utilCreateDirectoryPath(const std::string& path, bool) {
  return utilCreateDirectoryPathWithAttributes(path.c_str(), kKeepId, kKeepId, kFolderMode);
}

bool utilCreateAndGetTempFolderPath(std::string& out) {
  const std::string path = os::joinPath(os::kTempFolder, os::newUuid());
  if (!os::createFolder(path, {.mode = kFolderMode})) return false;
  out = path;
  return true;
}

bool utilRenamePathToPath(const std::string& from, const std::string& to) {
  return static_cast<bool>(os::move(from, to));
}

bool utilDeleteFolder(const std::string& path, bool, bool) {
  return path.empty() || (utilPathExists(path) && os::removeTree(path));
}

bool utilDeleteFolderIfEmpty(const std::string& path) {
  if (path.empty()) return true;
  const auto entries = os::listFolder(path);
  return entries && entries->empty() && os::removeItem(path);
}

bool utilDeleteFileIfExitsAtPath(const std::string& path, bool) {
  return !utilFileExitsAtPath(path) || os::removeItem(path);
}

bool utilGetSubFolderList(const std::string& folder, std::vector<std::string>& names) {
  if (!os::isFolder(folder)) return false;
  for (const os::FolderEntry& entry : os::listFolder(folder).valueOr({})) {
    if (os::isFolder(os::joinPath(folder, entry.name))) names.push_back(entry.name);
  }
  return true;
}

bool nbm_UtilEnumerateFolders(const std::string& folder, std::string& out) {
  if (!utilPathExists(folder)) return false;
  std::vector<std::string> languages;
  utilGetSubFolderList(folder, languages);
  std::erase_if(languages,
                [&](const std::string& name) { return !utilPathExists(folder + "/" + name + "/license.html"); });
  out = StringUtils::CombineStrings(languages, "{|}");
  return true;
}

bool findRelativeFolderLocation(const std::string& root, const std::string& name, std::string& out) {
  bool found = false;
  const auto visit = [&](const os::WalkEntry& entry) {
    if (entry.name.starts_with('.')) return os::Walk::SkipContents;
    if (entry.name != name) return os::Walk::Continue;
    out = os::parentFolder(entry.path);
    found = true;
    return os::Walk::Stop;
  };
  os::walkTree(root, visit, os::WalkOrder::BreadthFirst);
  return found;
}

bool getNextavailableFileName(const std::string& folder, std::string& fileName) {
  if (fileName.empty()) return true;
  fileName = os::lastComponent(fileName);
  const std::string base = os::withoutExtension(fileName);
  const std::string dottedExtension = fileName.substr(base.size());
  for (int n = 1; utilPathExists(os::joinPath(folder, fileName)); ++n) {
    fileName = base;
    fileName.append("(").append(std::to_string(n)).append(")").append(dottedExtension);
  }
  return true;
}

bool utilGetDisplayNameForFolderPath(const std::string& path, std::string& out) {
  const auto real = os::realPath(path);
  if (!real) return false;
  const auto volume = os::volumeOf(*real);
  if (!volume || !os::isWithin(*real, volume->mountPoint)) return false;
  out = os::joinPath(volume->name(), real->substr(volume->mountPoint.size()));
  return true;
}

bool utilRemoveFileSpec(std::string& path) { return utilGetWTgPathFromQuessaPath(path, path); }

bool utilGetWTgPathFromQuessaPath(const std::string& path, std::string& out) {
  out = os::withoutLastComponent(path);
  return true;
}

}  // namespace miravel
