/*
 * Turns the kernel's mount table into Volume records and answers questions about a path from them.
 * mountedVolumes reads the table, and parseMountTable leaves out the lines that do not parse.
 * volumeOf picks the record for a path, and isCaseSensitive and userQuota start from its answer.
 * The free space functions bypass the table and ask statvfs directly. No state is kept between
 * calls, so each lookup reads the table afresh.
 */
#include "os/volumes.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/quota.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include "os/files.h"
#include "os/kernel_text.h"
#include "os/paths.h"

namespace miravel::os {
namespace {

// Compared as whole strings, so "nfs4" needs its own entry beside "nfs", and a FUSE type its
// "fuse." prefix.
constexpr std::string_view kNetworkTypes[] = {"9p",
                                              "afs",
                                              "ceph",
                                              "cifs",
                                              "coda",
                                              "davfs",
                                              "fuse.afpfs",
                                              "fuse.davfs2",
                                              "fuse.glusterfs",
                                              "nfs",
                                              "nfs4",
                                              "smb3",
                                              "smbfs",
                                              "fuse.sshfs",
                                              "fuse.rclone",
                                              "fuse.curlftpfs",
                                              "fuse.gvfsd-fuse",
                                              "fuse.s3fs",
                                              "lustre",
                                              "ncpfs"};
constexpr std::string_view kCaseBlindTypes[] = {"cifs", "exfat", "hfs", "hfsplus", "msdos", "smb3", "smbfs", "vfat"};

// ENOENT: the device has no node here. EPERM: a sandbox forbids the call, since one's own quota needs no privilege.
constexpr int kNoQuotaErrors[] = {ESRCH, ENOTBLK, ENOSYS, ENOTSUP, ENODEV, ENOENT, EPERM};

template <typename List, typename Value>
bool isAmong(const List& list, const Value& value) {
  return std::ranges::find(list, value) != std::end(list);
}

// The pieces are views into `text`, which must outlive them. Two separators in a row give an empty
// piece, but one at the end gives none: "a,,b," becomes "a", "" and "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    pieces.push_back(text.substr(0, text.find(separator)));
    // The last piece has no separator after it, so the min keeps its size plus one from running
    // past the end.
    text.remove_prefix(std::min(pieces.back().size() + 1, text.size()));
  }
  return pieces;
}

// The mount table writes an awkward byte as "\040", udev as "\x20".
std::string unescape(std::string_view text) {
  constexpr size_t kEscapeLength = 4;
  std::string plain;
  while (!text.empty()) {
    const bool escaped = text.front() == '\\' && text.size() >= kEscapeLength;
    if (escaped) {
      // Both forms take four bytes: "\040" is read as octal 040 and "\x20" as hexadecimal 20, and
      // each gives 32, a space. A backslash with fewer than three bytes after it is copied as it
      // stands.
      plain += static_cast<char>(text[1] == 'x' ? leadingNumber(text.substr(2, 2), 16)
                                                : leadingNumber(text.substr(1, 3), 8));
    } else {
      plain += text.front();
    }
    text.remove_prefix(escaped ? kEscapeLength : 1);
  }
  return plain;
}

// id parent major:minor root mount-point options [optional fields] - type source super-options
std::optional<Volume> parseMount(std::string_view line) {
  constexpr size_t kFixedFields = 6;
  const auto fields = split(line, ' ');
  if (fields.size() < kFixedFields) return std::nullopt;
  // The number of optional fields varies, so the dash is searched for, but only after the six
  // fixed fields, where a mount point could not be mistaken for it. In "29 1 8:2 / / rw shared:1 -
  // ext4 /dev/sda2 rw" it is at index 7 of 11, which leaves the four fields that the next check
  // wants. Without a dash, none are left and the line is rejected.
  const auto dash = std::find(fields.begin() + kFixedFields, fields.end(), "-");
  const auto device = split(fields[2], ':');
  if (fields.end() - dash < 4 || device.size() != 2) return std::nullopt;
  return Volume{
      .mountId = static_cast<int>(leadingNumber(fields[0])),
      .mountPoint = unescape(fields[4]),
      .source = unescape(dash[2]),
      .type = unescape(dash[1]),
      .device = makedev(leadingNumber(device[0]), leadingNumber(device[1])),
      .readOnly = isAmong(split(fields[5], ','), "ro") || isAmong(split(dash[3], ','), "ro"),
  };
}

// Every mount point that passes isWithin is an ancestor of the path or the path itself, so the
// longest is the deepest: for "/home/ann", "/home" beats "/". The >= lets a later mount on the
// same point win, since it hides the earlier one. The result points into `volumes`, and is null
// when nothing matches.
const Volume* deepestVolumeAbove(const std::vector<Volume>& volumes, const std::string& path) {
  const Volume* deepest = nullptr;
  for (const Volume& volume : volumes) {
    if (!isWithin(path, volume.mountPoint)) continue;
    if (deepest == nullptr || volume.mountPoint.size() >= deepest->mountPoint.size()) deepest = &volume;
  }
  return deepest;
}

using VolumeFacts = struct statvfs;

// In bytes: the blocks that are free to everyone, or those with the blocks that the file system keeps for root.
Result<uint64_t> freeBlocks(const std::string& path, fsblkcnt_t VolumeFacts::*count) {
  VolumeFacts facts{};
  if (retryInterrupted([&] { return statvfs(path.c_str(), &facts); }) != 0) return lastError();
  // statvfs counts blocks in units of f_frsize. The count is widened before the multiplication,
  // since 2,000,000 blocks of 4096 bytes already exceed 32 bits.
  return uint64_t{facts.*count} * facts.f_frsize;
}

}  // namespace

bool Volume::isNetwork() const { return isAmong(kNetworkTypes, type); }

bool Volume::isRemovable() const {
  // For device 8:2 this follows the link /sys/dev/block/8:2 to the device's own folder. A volume
  // without a block device, such as tmpfs, has no such link and counts as not removable.
  const auto block = realPath("/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  if (!block) return false;
  // A partition has no flag of its own, and a USB disk calls itself fixed although it can be pulled out.
  const std::string disk = exists(joinPath(*block, "partition")) ? parentFolder(*block) : *block;
  return readFile(joinPath(disk, "removable")).valueOr({}).starts_with('1') || disk.find("/usb") != std::string::npos;
}

// The source and each label are links or nodes that may name one device differently, so both are
// resolved before they are compared. A source that is not an absolute path goes straight to the
// mount point.
std::string Volume::name() const {
  const std::string labels = "/dev/disk/by-label";
  if (const auto node = realPath(source); node && source.starts_with('/')) {
    for (const FolderEntry& label : listFolder(labels).valueOr({})) {
      if (realPath(joinPath(labels, label.name)).valueOr({}) == *node) return unescape(label.name);
    }
  }
  return lastComponent(mountPoint);
}

std::vector<Volume> parseMountTable(std::string_view mountInfo) {
  std::vector<Volume> volumes;
  for (const auto line : split(mountInfo, '\n')) {
    if (auto volume = parseMount(line)) volumes.push_back(*std::move(volume));
  }
  return volumes;
}

Result<std::vector<Volume>> mountedVolumes() {
  const auto table = readFile("/proc/self/mountinfo");
  if (!table) return Error{table.error()};
  return parseMountTable(*table);
}

Result<Volume> volumeOf(const std::string& path) {
  if (!path.starts_with('/')) return Error{EINVAL};
  std::string existing = path;
  struct statx facts {};
  // Climbs until something exists: for "/data/new/file" with only "/data" there, the third call
  // succeeds. Other errors, such as a forbidden folder, end the search, and so does a failure at
  // "/", which has no parent to try.
  while (statx(AT_FDCWD, existing.c_str(), 0, STATX_MNT_ID, &facts) != 0) {
    if ((errno != ENOENT && errno != ENAMETOOLONG) || existing == "/") return lastError();
    existing = withoutLastComponent(existing);
  }

  const auto volumes = mountedVolumes();
  if (!volumes) return Error{volumes.error()};
  // The kernel sets this bit only when it has filled in the id. An id that the table does not list
  // falls through to the comparison of paths.
  if ((facts.stx_mask & STATX_MNT_ID) != 0) {
    const auto found = std::ranges::find(*volumes, static_cast<int>(facts.stx_mnt_id), &Volume::mountId);
    if (found != volumes->end()) return *found;
  }
  // Kernels before 5.8 do not name the mount.
  const Volume* volume = deepestVolumeAbove(*volumes, realPath(existing).valueOr(existing));
  if (volume == nullptr) return Error{ENODEV};
  return *volume;
}

Result<bool> isCaseSensitive(const std::string& path) {
  const auto resolved = realPath(path);
  if (!resolved) return Error{resolved.error()};
  const auto volume = volumeOf(*resolved);
  if (!volume) return Error{volume.error()};
  if (isAmong(kCaseBlindTypes, volume->type)) return false;

  // ext4, f2fs and tmpfs decide folder by folder.
  const auto folder =
      Descriptor::open(isFolder(*resolved) ? *resolved : parentFolder(*resolved), O_RDONLY | O_DIRECTORY);
  long flags = 0;
  // Answers true unless the flag was really read and set: a folder that cannot be opened, or a
  // file system without these flags, counts as case-sensitive. The order matters, since `folder`
  // may be used only once it is known to be open.
  return !folder || ioctl(folder->get(), FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_CASEFOLD_FL) == 0;
}

Result<uint64_t> freeSpace(const std::string& path) { return freeBlocks(path, &VolumeFacts::f_bavail); }

Result<uint64_t> freeSpaceForRoot(const std::string& path) { return freeBlocks(path, &VolumeFacts::f_bfree); }

Result<std::optional<Quota>> userQuota(const std::string& path) {
  constexpr uint64_t kLimitUnit = 1024;
  const std::optional<Quota> none;
  const auto volume = volumeOf(realPath(path).valueOr(path));
  if (!volume) return Error{volume.error()};
  // quotactl wants a block device's path, which sources such as "tmpfs" or "server:/share" are
  // not.
  if (!volume->source.starts_with('/')) return none;

  dqblk record{};
  const int command = static_cast<int>(QCMD(unsigned{Q_GETQUOTA}, USRQUOTA));
  if (quotactl(command, volume->source.c_str(), static_cast<int>(geteuid()), reinterpret_cast<caddr_t>(&record)) != 0) {
    if (isAmong(kNoQuotaErrors, errno)) return none;
    return lastError();
  }
  // The kernel gives limits in units of 1024 bytes but usage in bytes, so only the limits are
  // scaled: 500,000 becomes 512,000,000. A user without limits still gets a record, whose
  // available() is 0, so callers must look at limit() first.
  return std::optional(
      Quota{record.dqb_bsoftlimit * kLimitUnit, record.dqb_bhardlimit * kLimitUnit, record.dqb_curspace});
}

}  // namespace miravel::os
