// Mounted file systems: which one holds a path, what it is like, and how much a user may still write to it. A question
// that a file system does not support is answered with "no".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/result.h"

namespace miravel::os {

struct Volume {
  int mountId;
  std::string mountPoint;
  std::string source;  // The device, or whatever else was mounted.
  std::string type;    // "ext4", "nfs4", "fuse.squashfuse"...
  uint64_t device;
  bool readOnly;

  // Goes by the type of file system: tmpfs and overlay are local.
  bool isNetwork() const;
  bool isRemovable() const;
  // The label, else the mount point's last component, else "/".
  std::string name() const;
};

// In the order of mounting, so a later entry with the same mount point hides an earlier one.
Result<std::vector<Volume>> mountedVolumes();
std::vector<Volume> parseMountTable(std::string_view mountInfo);

// The volume that holds an absolute path or, when that does not exist, its nearest existing ancestor.
Result<Volume> volumeOf(const std::string& path);

// Whether names that differ in case are different files at this existing path.
Result<bool> isCaseSensitive(const std::string& path);

// The bytes that an ordinary user may still write to the volume of this existing path, quotas aside.
Result<uint64_t> freeSpace(const std::string& path);
// The same for root, who may also write the blocks that the file system keeps for it.
Result<uint64_t> freeSpaceForRoot(const std::string& path);

// In bytes. A limit of 0 is not set.
struct Quota {
  uint64_t softLimit;
  uint64_t hardLimit;
  uint64_t used;

  uint64_t limit() const { return softLimit != 0 ? softLimit : hardLimit; }
  uint64_t available() const { return limit() > used ? limit() - used : 0; }
};

// The effective user's quota on the volume of `path`; none when the volume keeps no quotas.
Result<std::optional<Quota>> userQuota(const std::string& path);

}  // namespace miravel::os
