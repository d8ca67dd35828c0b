#include "support/disk_image.h"

#include <stdexcept>
#include <utility>

#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"
#include "os/text.h"
#include "os/users.h"
#include "os/volumes.h"
#include "support/sandbox.h"

namespace miravel::test {

std::optional<std::string> DiskImage::obstacle() {
  // Asked of the system's own programs, so that a fault in our tool fails tests instead of skipping them.
  const DiskImage probe(scratchPath("probe-" + os::newUuid()));
  const std::string folder = makeFolder(probe.path() + ".mount");
  const bool onLoop = os::isRoot() && os::succeeds({"mount", {"-o", "ro,loop", probe.path(), folder}});
  const bool mounted = onLoop || os::succeeds({"squashfuse", {probe.path(), folder}});
  if (mounted) os::run(onLoop ? os::Command{"umount", {folder}} : os::Command{"fusermount3", {"-u", folder}});
  os::removeItem(folder);
  os::removeItem(probe.path());
  if (mounted) return std::nullopt;
  return "this user may use neither loop devices nor FUSE here";
}

DiskImage::DiskImage(std::string path, const std::map<std::string, std::string>& files) : path_(std::move(path)) {
  const std::string contents = makeFolder(scratchPath("contents-" + os::newUuid()));
  for (const auto& [name, content] : files) writeFile(os::joinPath(contents, name), content);
  makeFolder(os::parentFolder(path_));
  const bool made = os::succeeds({"mksquashfs", {contents, path_, "-noappend", "-processors", "1", "-mem", "64M"}});
  os::removeTree(contents);
  if (!made) throw std::runtime_error("mksquashfs could not make " + path_);
}

DiskImage::~DiskImage() {
  for (const os::Volume& volume : os::mountedVolumes().valueOr({})) {
    if (os::isWithin(volume.mountPoint, scratchPath()))
      os::run({builtPath("miravel-image"), {"detach", volume.mountPoint}});
  }
}

}  // namespace miravel::test
