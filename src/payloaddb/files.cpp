#include "payloaddb/files.h"

#include <ratio>

#include "miravel/lorn.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/users.h"

namespace miravel::payloaddb {
namespace {

constexpr size_t kLongestPath = 1024;
constexpr mode_t kNewFolderMode = 0775;
constexpr os::Owner kDatabaseOwner{.user = 0, .group = 80};

struct Modes {
  mode_t folder;
  mode_t file;
};

constexpr Modes kNormalModes{0755, kDatabaseMode};
constexpr Modes kWorldWritableModes{01777, 0666};

void setAccess(const std::string& path, Modes modes) {
  const auto info = os::fileInfo(path, os::Links::NoFollow);
  if (!info || info->kind == os::FileKind::Link) return;
  if (info->owner != kDatabaseOwner && os::isRoot()) os::setOwner(path, kDatabaseOwner);
  const mode_t mode = info->kind == os::FileKind::Folder ? modes.folder : modes.file;
  if (info->mode != mode) os::setMode(path, mode);
}

template <typename Byte>
bool load(const std::string& path, std::vector<Byte>& bytes) {
  const auto content = os::readFile(path);
  if (content) bytes.assign(content->begin(), content->end());
  return static_cast<bool>(content);
}

}  // namespace

bool lorniDbPath(std::string& out) {
  std::string support;
  return lorniFindFolderPath(os::MachineFolder::ApplicationSupport, support) && lorniPathAppend(support, "Yarvo", out);
}

std::string lorniGetFolder(lorniKnownForder kind) {
  std::string folder;
  if (kind == lorniKnownForder::Applications) lorniFindFolderPath(os::MachineFolder::Applications, folder);
  if (kind == lorniKnownForder::Utilities) lorniFindFolderPath(os::MachineFolder::Utilities, folder);
  if (kind == lorniKnownForder::Base) lorniDbPath(folder);
  return folder;
}

bool lorniFindFolderPath(os::MachineFolder type, std::string& out) {
  std::string path = os::machineFolder(type);
  // The machine-wide folders come into being with the first installation.
  const auto info = os::fileInfo(path);
  if (info ? info->kind != os::FileKind::Folder : info.error() != ENOENT) return false;
  out = std::move(path);
  return true;
}

bool lorniPathExists(const std::string& path) { return os::exists(path, os::Links::NoFollow); }

bool lorniFileExists(const std::string& path) { return os::isRegularFile(path, os::Links::NoFollow); }

bool lorniDirectoryExists(const std::string& path) { return os::isFolder(path, os::Links::NoFollow); }

time_t lorniGetFileModTime(const std::string& path) {
  const auto info = os::fileInfo(path, os::Links::NoFollow);
  return info ? info->modifiedNs / std::nano::den : 0;
}

bool lorniPathParent(const std::string& path, std::string& out) {
  out = os::parentFolder(path);
  return true;
}

bool lorniPathBasename(const std::string& path, std::string& out) {
  out = path.empty() ? "." : os::lastComponent(path);
  return true;
}

bool lorniPathAppend(const std::string& a, const std::string& b, std::string& out) {
  if (a.size() + b.size() > kLongestPath) return false;
  out = os::joinPath(a.empty() && !b.empty() ? "/" : a, b);
  return true;
}

int lorniCreateDirectory(const std::string& path) {
  if (!os::isRoot()) return LORN_NO_PERMISSION;
  switch (os::createFolder(path, {.mode = kNewFolderMode, .ignoreUmask = true}).error()) {
    case 0:
      return LORN_OK;
    case EACCES:
      return LORN_NO_PERMISSION;
    case ENAMETOOLONG:
      return LORN_BAD_ARGUMENT;
    case EEXIST:
      return os::isFolder(path) ? LORN_OK : LORN_IO_ERROR;
    default:
      return LORN_IO_ERROR;
  }
}

int lorniCreatePath(const std::string& path) {
  if (lorniPathExists(path)) return lorniDirectoryExists(path) ? LORN_OK : LORN_IO_ERROR;
  const std::string parent = os::parentFolder(path);
  if (parent == path) return LORN_IO_ERROR;
  // A parent may be a link: that is how an administrator puts the machine's folders on another disk.
  if (!os::isFolder(parent)) {
    if (const int code = lorniCreatePath(parent)) return code;
  }
  return lorniCreateDirectory(path);
}

int lorniSetDbAccess(const std::string& folder, const std::string& file, bool worldWritable) {
  const Modes modes = worldWritable ? kWorldWritableModes : kNormalModes;
  setAccess(folder, modes);
  setAccess(os::joinPath(folder, file), modes);
  return LORN_OK;
}

int lorniSetDBMod(const std::string& path) { return os::setMode(path, kDatabaseMode) ? 0 : -1; }

bool lorniLoadFileContent(const std::string& path, std::vector<char>& bytes) { return load(path, bytes); }

bool lorniLoadFileContents(const std::string& path, std::vector<unsigned char>& bytes) { return load(path, bytes); }

std::unique_ptr<FILE, StreamCloser> openFile(const std::string& path) {
  return std::unique_ptr<FILE, StreamCloser>(std::fopen(path.c_str(), "re"));
}

bool lorniFolderGetFiles(const std::string& folder, std::vector<std::string>& files) {
  os::walkTree(folder, [&](const os::WalkEntry& entry) {
    if (entry.kind != os::FileKind::Folder) files.push_back(entry.path);
    return os::Walk::Continue;
  });
  return true;
}

}  // namespace miravel::payloaddb
