// Single items: facts, whole contents, copies, folders, owners and modes. Whole trees are in file_trees.cpp.
#include "os/files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "os/paths.h"
#include "os/text.h"
#include "os/users.h"

namespace miravel::os {
namespace {

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISLNK(mode)) return FileKind::Link;
  return S_ISFIFO(mode) ? FileKind::Fifo : FileKind::Other;
}

int64_t nanoseconds(const statx_timestamp& time) {
  // Unsigned, so that a file dated past 2262 wraps instead of overflowing.
  return static_cast<int64_t>(static_cast<uint64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec);
}

// The unit of statx's block count, whatever the file system's blocks are.
constexpr uint64_t kBlockUnit = 512;

Result<FileInfo> query(int folder, const char* path, int flags) {
  struct statx facts {};
  if (statx(folder, path, flags, STATX_BASIC_STATS | STATX_BTIME, &facts) != 0) return lastError();
  return FileInfo{
      .kind = kindOf(facts.stx_mode),
      .size = facts.stx_size,
      .allocated = facts.stx_blocks * kBlockUnit,
      .mode = static_cast<mode_t>(facts.stx_mode & ALLPERMS),
      .owner = {facts.stx_uid, facts.stx_gid},
      .device = makedev(facts.stx_dev_major, facts.stx_dev_minor),
      .inode = facts.stx_ino,
      .modifiedNs = nanoseconds(facts.stx_mtime),
      .bornNs = (facts.stx_mask & STATX_BTIME) != 0 ? nanoseconds(facts.stx_btime) : 0,
      .immutable = (facts.stx_attributes & STATX_ATTR_IMMUTABLE) != 0,
  };
}

bool hasKind(const std::string& path, Links links, FileKind kind) {
  const auto info = fileInfo(path, links);
  return info && info->kind == kind;
}

// Follows links, unlike Descriptor::openRegular.
Result<Descriptor> openToRead(const std::string& path) {
  auto file = Descriptor::open(path, O_RDONLY | O_NONBLOCK);
  if (!file) return file;
  const auto info = fileInfo(*file);
  if (!info) return Error{info.error()};
  if (info->kind != FileKind::Regular) return Error{info->kind == FileKind::Folder ? EISDIR : EINVAL};
  return file;
}

// Gives a folder that was just made the attributes that mkdir alone cannot.
Status settle(const Descriptor& folder, const FolderAttributes& attributes) {
  Status status;
  if (attributes.owner) status = folder.setOwner(attributes.owner->user, attributes.owner->group);
  if (status && attributes.ignoreUmask) status = folder.setMode(attributes.mode);
  return status;
}

// Starts at `folder`. Without attributes, nothing is made.
Result<Descriptor> walkFoldersBelow(Result<Descriptor> folder, std::string_view relative,
                                    const FolderAttributes* create) {
  while (folder) {
    relative.remove_prefix(std::min(relative.find_first_not_of('/'), relative.size()));
    if (relative.empty()) break;
    const std::string name(relative.substr(0, relative.find('/')));
    relative.remove_prefix(name.size());
    if (name == ".") continue;
    if (name == "..") return Error{EINVAL};

    bool made = false;
    if (create != nullptr) {
      made = mkdirat(folder->get(), name.c_str(), create->mode) == 0;
      if (!made && errno != EEXIST) return lastError();
    }
    auto next = folder->openFolder(name.c_str());
    if (next && made) {
      if (const Status settled = settle(*next, *create); !settled) return Error{settled.error()};
    }
    folder = std::move(next);
  }
  return folder;
}

// Both names are relative to `folder`.
Status moveBetween(int folder, const std::string& from, const std::string& to, Existing existing) {
  if (existing == Existing::Keep) {
    const Status status = statusOf(renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE));
    if (status.error() != EINVAL && status.error() != ENOSYS) return status;
    // Network file systems do not know the flag; there, looking first is the best to be had.
    if (query(folder, to.c_str(), AT_SYMLINK_NOFOLLOW)) return Error{EEXIST};
  }
  return statusOf(renameat(folder, from.c_str(), folder, to.c_str()));
}

// `makeCopy` gives the AtomicFile to fill.
template <typename MakeCopy>
Status copyInto(const Descriptor& source, const MakeCopy& makeCopy, const CopyOptions& options) {
  const auto info = fileInfo(source);
  if (!info) return Error{info.error()};
  auto copy = makeCopy();
  if (!copy) return Error{copy.error()};
  // The copy is ours, so the source's set-id bits are not carried over. Some file systems have no modes at all.
  copy->descriptor().setMode(options.mode.value_or(info->mode & ACCESSPERMS));

  std::string block(options.blockSize, '\0');
  for (uint64_t done = 0;;) {
    const auto got = source.readAt(done, block.data(), block.size());
    if (!got) return Error{got.error()};
    if (*got == 0) return copy->commit();
    if (const Status written = copy->descriptor().write({block.data(), *got}); !written) return written;
    done += *got;
    if (options.progress && !options.progress(done, info->size)) return Error{ECANCELED};
  }
}

}  // namespace

Result<FileInfo> fileInfo(const std::string& path, Links links) {
  return query(AT_FDCWD, path.c_str(), links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

Result<FileInfo> fileInfo(const Descriptor& file) { return query(file.get(), "", AT_EMPTY_PATH); }

Result<FileInfo> fileInfo(const Descriptor& folder, const std::string& name, Links links) {
  return query(folder.get(), name.c_str(), links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

bool exists(const std::string& path, Links links) { return static_cast<bool>(fileInfo(path, links)); }

bool isFolder(const std::string& path, Links links) { return hasKind(path, links, FileKind::Folder); }

bool isRegularFile(const std::string& path, Links links) { return hasKind(path, links, FileKind::Regular); }

bool mayAccess(const std::string& path, int rights) {
  return faccessat(AT_FDCWD, path.c_str(), rights, AT_EACCESS) == 0;
}

Result<std::string> realPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return lastError();
  return std::string(resolved.get());
}

std::string physicalPath(const std::string& path) {
  if (const auto resolved = realPath(path)) return *resolved;
  const std::string parent = parentFolder(path);
  return path.empty() || parent == path ? path : joinPath(physicalPath(parent), lastComponent(path));
}

Result<std::string> absolutePath(const std::string& path) {
  if (path.empty()) return Error{ENOENT};
  if (path.starts_with('/')) return path;
  const auto workingFolder = realPath(".");
  return workingFolder ? joinPath(*workingFolder, path) : workingFolder;
}

std::string nearestExistingPath(std::string path) {
  while (!path.empty() && path != "/" && !exists(path)) path = withoutLastComponent(path);
  return path;
}

Result<std::string> readFile(const std::string& path, size_t limit) {
  const auto file = openToRead(path);
  if (!file) return Error{file.error()};
  return file->readToEnd(limit);
}

AtomicFile::AtomicFile(Descriptor folder, std::string destination, std::string aside, Descriptor file)
    : folder_(std::move(folder)),
      destination_(std::move(destination)),
      aside_(std::move(aside)),
      file_(std::move(file)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      destination_(std::move(other.destination_)),
      aside_(std::exchange(other.aside_, {})),
      file_(std::move(other.file_)) {}

AtomicFile::~AtomicFile() {
  if (!aside_.empty()) unlinkat(base(), aside_.c_str(), 0);
}

int AtomicFile::base() const { return folder_.isOpen() ? folder_.get() : AT_FDCWD; }

Result<AtomicFile> AtomicFile::create(const std::string& destination) {
  if (destination.empty()) return Error{ENOENT};
  // Not derived from the destination's name, which may already be as long as a name can be.
  std::string aside = joinPath(parentFolder(destination), "." + newUuid());
  auto file = Descriptor::open(aside, O_RDWR | O_CREAT | O_EXCL);
  if (!file) return Error{file.error()};
  return AtomicFile(Descriptor(), destination, std::move(aside), std::move(*file));
}

Result<AtomicFile> AtomicFile::createIn(const Descriptor& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return Error{EINVAL};
  auto own = folder.duplicate();
  if (!own) return Error{own.error()};
  std::string aside = "." + newUuid();
  auto file = own->openFile(aside.c_str(), O_RDWR | O_CREAT | O_EXCL);
  if (!file) return Error{file.error()};
  return AtomicFile(std::move(*own), name, std::move(aside), std::move(*file));
}

Status AtomicFile::commit(Existing existing) {
  Status status = file_.flush();
  if (status) status = file_.close();
  if (status && folder_.isOpen()) {
    status = moveWithin(folder_, aside_, destination_, existing);
  } else if (status) {
    status = move(aside_, destination_, existing);
  }
  if (status) aside_.clear();
  return status;
}

Status writeFileAtomically(const std::string& path, std::string_view bytes) {
  auto file = AtomicFile::create(path);
  if (!file) return Error{file.error()};
  if (const auto old = fileInfo(path, Links::NoFollow); old && old->kind == FileKind::Regular) {
    file->descriptor().setMode(old->mode & ACCESSPERMS);
  }
  const Status written = file->descriptor().write(bytes);
  return written ? file->commit() : written;
}

Status copyFile(const std::string& source, const std::string& destination, const CopyOptions& options) {
  const auto file = openToRead(source);
  if (!file) return Error{file.error()};
  return copyFile(*file, destination, options);
}

Status copyFile(const Descriptor& source, const std::string& destination, const CopyOptions& options) {
  const auto beside = [&] { return AtomicFile::create(destination); };
  return copyInto(source, beside, options);
}

Status copyFile(const Descriptor& source, const Descriptor& folder, const std::string& name,
                const CopyOptions& options) {
  const auto inFolder = [&] { return AtomicFile::createIn(folder, name); };
  return copyInto(source, inFolder, options);
}

Status createFolder(const std::string& path, const FolderAttributes& attributes) {
  Status status = statusOf(mkdir(path.c_str(), attributes.mode));
  if (status && attributes.owner) status = setOwner(path, *attributes.owner);
  if (status && attributes.ignoreUmask) status = setMode(path, attributes.mode);
  return status;
}

Status createFolders(const std::string& path, const FolderAttributes& attributes) {
  if (isFolder(path)) return {};
  Status status = createFolder(path, attributes);
  if (const std::string parent = withoutLastComponent(path); status.error() == ENOENT && !parent.empty()) {
    status = createFolders(parent, attributes);
    if (status) status = createFolder(path, attributes);
  }
  // Someone else may have been quicker.
  return status.error() == EEXIST && isFolder(path) ? Status() : status;
}

Result<Descriptor> openFolderBelow(const std::string& base, std::string_view relative) {
  return walkFoldersBelow(Descriptor::open(base, O_RDONLY | O_DIRECTORY), relative, nullptr);
}

Result<Descriptor> createFoldersBelow(const std::string& base, std::string_view relative,
                                      const FolderAttributes& attributes) {
  return walkFoldersBelow(Descriptor::open(base, O_RDONLY | O_DIRECTORY), relative, &attributes);
}

Result<Descriptor> createFoldersBelow(const Descriptor& base, std::string_view relative,
                                      const FolderAttributes& attributes) {
  return walkFoldersBelow(base.duplicate(), relative, &attributes);
}

Result<Descriptor> openExposedFolder(const std::string& start, std::string_view relative) {
  if (mayPassFilePermissions()) return openFolderBelow(start, relative);
  return Descriptor::open(joinPath(start, relative), O_RDONLY | O_DIRECTORY);
}

Status setOwner(const std::string& path, Owner owner) {
  const auto item = Descriptor::open(path, O_PATH | O_NOFOLLOW);
  if (!item) return Error{item.error()};
  if (const auto info = fileInfo(*item); !info || info->kind == FileKind::Link) return Error{ELOOP};
  return statusOf(fchownat(item->get(), "", owner.user, owner.group, AT_EMPTY_PATH));
}

Status setMode(const std::string& path, mode_t mode) {
  return statusOf(fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW));
}

Status move(const std::string& from, const std::string& to, Existing existing) {
  return moveBetween(AT_FDCWD, from, to, existing);
}

Status moveWithin(const Descriptor& folder, const std::string& from, const std::string& to, Existing existing) {
  return moveBetween(folder.get(), from, to, existing);
}

Status removeItem(const std::string& path) { return statusOf(std::remove(path.c_str())); }

}  // namespace miravel::os
