// Files and folders on the disk. Every function may be called from any thread; none touches the umask.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/descriptor.h"
#include "os/result.h"

namespace miravel::os {

// Whether a link in the last component stands for its target or for itself.
enum class Links { Follow, NoFollow };
enum class Existing { Replace, Keep };
enum class FileKind { Regular, Folder, Link, Fifo, Other };

struct Owner {
  uid_t user;
  gid_t group;
  bool operator==(const Owner&) const = default;
};

struct FileInfo {
  FileKind kind;
  uint64_t size;
  uint64_t allocated;  // The bytes that the file system has set aside for it: less than size in a sparse file.
  mode_t mode;         // The permission bits.
  Owner owner;
  uint64_t device;
  uint64_t inode;
  int64_t modifiedNs;  // Since 1970.
  int64_t bornNs;      // 0 where the file system does not record it.
  bool immutable;

  bool isSameFile(const FileInfo& other) const { return device == other.device && inode == other.inode; }
};

Result<FileInfo> fileInfo(const std::string& path, Links links = Links::Follow);
Result<FileInfo> fileInfo(const Descriptor& file);
// Of an item in an open folder.
Result<FileInfo> fileInfo(const Descriptor& folder, const std::string& name, Links links);
bool exists(const std::string& path, Links links = Links::Follow);
bool isFolder(const std::string& path, Links links = Links::Follow);
bool isRegularFile(const std::string& path, Links links = Links::Follow);
// Whether the effective user has `rights`, a sum of R_OK, W_OK and X_OK.
bool mayAccess(const std::string& path, int rights);

// Absolute, with every link resolved.
Result<std::string> realPath(const std::string& path);
// Where an item is or would be: absolute, with the links resolved in as much of the path as exists. Empty stays empty.
std::string physicalPath(const std::string& path);
// Taken from the working folder when it is relative; no link in it is resolved.
Result<std::string> absolutePath(const std::string& path);
// The path itself or its nearest ancestor at which something exists; empty when a relative path has none.
std::string nearestExistingPath(std::string path);

// A device or a FIFO is refused: reading it might never end.
Result<std::string> readFile(const std::string& path, size_t limit = SIZE_MAX);

// A file that is written beside its destination and moved into place when it is whole, so that readers see the old
// content or the new and a failure harms neither. Without a commit nothing is left of it.
class AtomicFile {
 public:
  static Result<AtomicFile> create(const std::string& destination);
  // The same for the file `name` in an open folder, which need not stay open. Both names stay within that folder,
  // wherever its path may lead meanwhile.
  static Result<AtomicFile> createIn(const Descriptor& folder, const std::string& name);
  AtomicFile(AtomicFile&& other) noexcept;
  ~AtomicFile();

  const Descriptor& descriptor() const { return file_; }
  // Where the file is written until the commit, beside the destination; for createIn, its name in the folder.
  const std::string& path() const { return aside_; }
  Status commit(Existing existing = Existing::Replace);

 private:
  AtomicFile(Descriptor folder, std::string destination, std::string aside, Descriptor file);
  // The folder to which the names are relative.
  int base() const;

  Descriptor folder_;  // Not open when the names are paths.
  std::string destination_;
  std::string aside_;
  Descriptor file_;
};

// A file that is replaced keeps its mode.
Status writeFileAtomically(const std::string& path, std::string_view bytes);

struct CopyOptions {
  // Exact. The default is the source's mode.
  std::optional<mode_t> mode;
  // Called after each block. False cancels the copy, which then fails with ECANCELED.
  std::function<bool(uint64_t done, uint64_t total)> progress;
  size_t blockSize = 256 * 1024;
};

// Copies one regular file atomically, replacing the destination.
Status copyFile(const std::string& source, const std::string& destination, const CopyOptions& options = {});
// The same for the whole of an open file, which stays open.
Status copyFile(const Descriptor& source, const std::string& destination, const CopyOptions& options = {});
// The same to the file `name` in an open folder.
Status copyFile(const Descriptor& source, const Descriptor& folder, const std::string& name,
                const CopyOptions& options = {});
// Copies a file, a link or a folder with its modes; links are copied as links. Folders that exist are merged into and
// files are replaced. A destination inside the source is refused with EINVAL.
Status copyTree(const std::string& source, const std::string& destination);

struct FolderAttributes {
  mode_t mode = 0777;
  bool ignoreUmask = false;
  std::optional<Owner> owner;
};

// Fails with EEXIST when anything is there already.
Status createFolder(const std::string& path, const FolderAttributes& attributes = {});
// Succeeds when a folder is there afterwards. The attributes go to the folders that this call makes, and to no other.
Status createFolders(const std::string& path, const FolderAttributes& attributes = {});

// Opens a folder below `base` one component at a time and never through a link, so that whoever may change the folders
// on the way cannot lead the walk elsewhere; `base` itself is taken as it is. A ".." in `relative` fails with EINVAL.
Result<Descriptor> openFolderBelow(const std::string& base, std::string_view relative);
// The same, making the missing folders on the way. The attributes go to the folders that this call makes.
Result<Descriptor> createFoldersBelow(const std::string& base, std::string_view relative,
                                      const FolderAttributes& attributes = {});
// The same below an open folder, which stays open.
Result<Descriptor> createFoldersBelow(const Descriptor& base, std::string_view relative,
                                      const FolderAttributes& attributes = {});
// Opens a folder below a fixed start, such as /tmp or a home, where another user may change the folders on the way.
// A process that may pass file permissions goes as openFolderBelow does, since a link there could lead it to a place
// that only it may write. Any other process goes by the path, so that its user's own links work: it may write only
// where it could anyway.
Result<Descriptor> openExposedFolder(const std::string& start, std::string_view relative);

// Both refuse a link as the last component.
Status setOwner(const std::string& path, Owner owner);
Status setMode(const std::string& path, mode_t mode);

// With Existing::Keep, an item at `to` makes it fail with EEXIST.
Status move(const std::string& from, const std::string& to, Existing existing = Existing::Replace);
// The same for two names in an open folder.
Status moveWithin(const Descriptor& folder, const std::string& from, const std::string& to,
                  Existing existing = Existing::Replace);

// Removes a file, a link or an empty folder.
Status removeItem(const std::string& path);
// Removes an item with all it holds, never through a link and never on another volume mounted below it. Goes on after
// a failure and reports the first.
Status removeTree(const std::string& path);

struct FolderEntry {
  std::string name;
  FileKind kind;  // Of the entry itself: a link to a folder is a link.
};

// Sorted by name, without "." and "..".
Result<std::vector<FolderEntry>> listFolder(const std::string& folder);

enum class Walk { Continue, SkipContents, Stop };
enum class WalkOrder { DepthFirst, BreadthFirst };

struct WalkEntry {
  std::string path;  // The walked folder joined with `relativePath`.
  std::string relativePath;
  std::string name;
  FileKind kind;
  int depth;  // 1 for the walked folder's own entries.
};

// Visits everything below `folder`: a folder before its contents, neighbours by name, never through a link. A folder
// below that cannot be listed counts as empty; the result tells whether `folder` itself could be listed.
Status walkTree(const std::string& folder, const std::function<Walk(const WalkEntry&)>& visit,
                WalkOrder order = WalkOrder::DepthFirst);

}  // namespace miravel::os
