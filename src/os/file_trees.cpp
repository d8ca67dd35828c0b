// The part of files.h that lists, walks, copies and removes whole trees.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <memory>

#include "os/files.h"
#include "os/paths.h"

namespace miravel::os {
namespace {

FileKind kindOfEntry(const Descriptor& folder, const dirent& entry) {
  unsigned type = entry.d_type;
  struct stat facts {};
  if (type == DT_UNKNOWN && fstatat(folder.get(), entry.d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0) {
    type = IFTODT(facts.st_mode);
  }
  switch (type) {
    case DT_REG:
      return FileKind::Regular;
    case DT_DIR:
      return FileKind::Folder;
    case DT_LNK:
      return FileKind::Link;
    case DT_FIFO:
      return FileKind::Fifo;
    default:
      return FileKind::Other;
  }
}

Result<std::vector<FolderEntry>> entriesOf(const Descriptor& folder) {
  Descriptor copy(fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.isOpen()) return lastError();
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(copy.get()), &closedir);
  if (!listing) return lastError();
  copy.release();

  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), kindOfEntry(folder, *entry)});
  }
  if (errno != 0) return lastError();
  std::ranges::sort(entries, {}, &FolderEntry::name);
  return entries;
}

bool isMountPoint(const Descriptor& folder) {
  struct statx facts {};
  return statx(folder.get(), "", AT_EMPTY_PATH, 0, &facts) == 0 && (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Works from descriptor to descriptor, so that a folder swapped for a link meanwhile cannot lead it elsewhere.
Status removeAt(int parent, const std::string& name) {
  if (unlinkat(parent, name.c_str(), 0) == 0) return {};
  const Error unlinking = lastError();

  const Descriptor folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.isOpen() && unlinking.number != EISDIR) return unlinking;

  Status first;
  if (folder.isOpen()) {
    if (isMountPoint(folder)) return Error{EBUSY};
    for (const FolderEntry& entry : entriesOf(folder).valueOr({})) {
      const Status status = removeAt(folder.get(), entry.name);
      if (first && status.error() != ENOENT) first = status;
    }
  }
  return first ? statusOf(unlinkat(parent, name.c_str(), AT_REMOVEDIR)) : first;
}

Status copyLink(const std::string& source, const std::string& destination) {
  char target[PATH_MAX] = {};
  if (readlink(source.c_str(), target, sizeof target - 1) == -1) return lastError();
  unlink(destination.c_str());
  return statusOf(symlink(target, destination.c_str()));
}

Status copyItem(const std::string& source, const std::string& destination) {
  const auto info = fileInfo(source, Links::NoFollow);
  if (!info) return Error{info.error()};
  if (info->kind == FileKind::Link) return copyLink(source, destination);
  if (info->kind != FileKind::Folder) return copyFile(source, destination);

  const auto entries = listFolder(source);
  if (!entries) return Error{entries.error()};
  // A new folder gets its mode last, as that may not allow writing into it.
  const Status created = createFolder(destination, {.mode = S_IRWXU});
  if (!created && !isFolder(destination, Links::NoFollow)) return created;
  for (const FolderEntry& entry : *entries) {
    const Status status = copyItem(joinPath(source, entry.name), joinPath(destination, entry.name));
    if (!status) return status;
  }
  if (created) setMode(destination, info->mode & ACCESSPERMS);
  return {};
}

}  // namespace

Result<std::vector<FolderEntry>> listFolder(const std::string& folder) {
  const auto opened = Descriptor::open(folder, O_RDONLY | O_DIRECTORY);
  if (!opened) return Error{opened.error()};
  return entriesOf(*opened);
}

Status walkTree(const std::string& folder, const std::function<Walk(const WalkEntry&)>& visit, WalkOrder order) {
  std::deque<WalkEntry> pending;
  const auto addContents = [&](const WalkEntry& parent) -> Status {
    const auto entries = listFolder(parent.path);
    if (!entries) return Error{entries.error()};
    auto position = order == WalkOrder::DepthFirst ? pending.begin() : pending.end();
    std::vector<WalkEntry> children;
    children.reserve(entries->size());
    for (const auto& [name, kind] : *entries) {
      children.push_back(
          {joinPath(parent.path, name), joinPath(parent.relativePath, name), name, kind, parent.depth + 1});
    }
    pending.insert(position, std::move_iterator(children.begin()), std::move_iterator(children.end()));
    return {};
  };

  const Status listed = addContents({.path = folder, .kind = FileKind::Folder, .depth = 0});
  while (!pending.empty()) {
    const WalkEntry entry = std::move(pending.front());
    pending.pop_front();
    const Walk next = visit(entry);
    if (next == Walk::Stop) break;
    if (next == Walk::Continue && entry.kind == FileKind::Folder) addContents(entry);
  }
  return listed;
}

Status copyTree(const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty()) return Error{ENOENT};
  if (!isFolder(source, Links::NoFollow)) return copyItem(source, destination);
  const std::string target = physicalPath(destination);
  if (isWithin(target, physicalPath(source))) return Error{EINVAL};
  return copyItem(source, target);
}

Status removeTree(const std::string& path) {
  // Without this a trailing "/" would make the kernel follow a link.
  const std::string name = lastComponent(path);
  if (name == "/" || name == "." || name == "..") return Error{EINVAL};
  return removeAt(AT_FDCWD, joinPath(withoutLastComponent(path), name));
}

}  // namespace miravel::os
