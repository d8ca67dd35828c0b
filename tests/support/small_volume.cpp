#include "support/small_volume.h"

#include <sys/mount.h>

#include <utility>

#include "os/process.h"
#include "os/users.h"
#include "os/volumes.h"
#include "support/sandbox.h"

namespace miravel::test {
namespace {

bool succeeds(const std::string& program, const std::vector<std::string>& arguments) {
  return os::succeeds({.program = program, .arguments = arguments, .errors = os::kInheritedStream});
}

}  // namespace

SmallVolume SmallVolume::tmpfs(const std::string& folder, int mebibytes) {
  const std::string size = "size=" + std::to_string(mebibytes) + "m";
  if (mount("none", makeFolder(folder).c_str(), "tmpfs", 0, size.c_str()) != 0) {
    return {folder, "needs the right to mount"};
  }
  return {folder, std::nullopt};
}

SmallVolume SmallVolume::ext4(const std::string& folder, int mebibytes, int reservedPercent) {
  if (!os::isRoot()) return {folder, "only root may mount a volume and write its reserved blocks"};
  const std::string image = folder + ".img";
  if (!succeeds("truncate", {"-s", std::to_string(mebibytes) + "M", image}) ||
      !succeeds("mke2fs", {"-q", "-t", "ext4", "-m", std::to_string(reservedPercent), "-F", image})) {
    return {folder, "cannot make an ext4 image"};
  }
  if (!succeeds("mount", {"-o", "loop", image, makeFolder(folder)})) return {folder, "no loop device here"};
  return {folder, std::nullopt};
}

SmallVolume::SmallVolume(std::string folder, std::optional<std::string> obstacle)
    : folder_(std::move(folder)), obstacle_(std::move(obstacle)) {}

SmallVolume::SmallVolume(SmallVolume&& other) noexcept
    : folder_(std::move(other.folder_)), obstacle_(std::exchange(other.obstacle_, "moved")) {}

SmallVolume::~SmallVolume() {
  if (!obstacle_) umount2(folder_.c_str(), MNT_DETACH);
}

uint64_t SmallVolume::freeForUsers() const { return os::freeSpace(folder_).valueOr(0); }

uint64_t SmallVolume::freeForRoot() const { return os::freeSpaceForRoot(folder_).valueOr(0); }

}  // namespace miravel::test
