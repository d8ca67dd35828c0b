/*
 * Attaches image files as read-only volumes, lists them and detaches them again, keeping no state
 * beyond the mount table. Attaching resolves the image path, takes a lock on the file, looks for
 * an existing attachment and only then mounts, by loop device for root or else through squashfuse.
 * Listing runs the other way, from each mounted volume back to its file: sysfs names the file
 * behind a loop device, while a FUSE mount carries it in its source string. Detaching uses the
 * same lookup to refuse volumes that are not images.
 */
#include "mounts.h"

#include <sys/file.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "os/clock.h"
#include "os/descriptor.h"
#include "os/files.h"
#include "os/process.h"
#include "os/text.h"
#include "os/users.h"
#include "os/volumes.h"

namespace miravel::image {
namespace {

const std::string kMountOptions = "ro,nosuid,nodev";
// Also the mark by which detach knows that a folder was made for the attachment and goes with it.
const std::string kOwnMountPointPrefix = "/tmp/miravel-volume-";
// The mount table knows nothing of the file behind a FUSE mount, so its source is made "<inode>:<path>".
const std::string kFuseSubtype = "miravel-image";
const std::string kFuseType = "fuse." + kFuseSubtype;

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
  throw std::runtime_error(path + ": " + reason);
}

template <typename T>
T require(os::Result<T> result, const std::string& path) {
  if (!result) fail(path, result.message());
  return std::move(*result);
}

bool runShowingErrors(std::string program, std::vector<std::string> arguments) {
  return os::succeeds(
      {.program = std::move(program), .arguments = std::move(arguments), .errors = os::kInheritedStream});
}

// An image that cannot be looked at gets inode 0, so its string no longer matches the one recorded
// at mount time.
std::string fuseSource(const std::string& image) {
  const auto info = os::fileInfo(image);
  return std::to_string(info ? info->inode : 0) + ":" + image;
}

// Cuts at the first colon, so colons in the path survive: "812:/srv/a:b.img" gives "/srv/a:b.img".
// The source is then rebuilt from the file there now; if that has inode 900, the strings differ
// and the path is marked as deleted.
std::string fileBehindFuse(const os::Volume& volume) {
  const std::string image = volume.source.substr(volume.source.find(':') + 1);
  return fuseSource(image) == volume.source ? image : image + " (deleted)";
}

// A volume that is not on a loop device has no backing_file, so the text stays empty, lacks the
// closing newline and yields no image.
std::optional<std::string> fileBehindLoop(const os::Volume& volume) {
  const std::string device = std::to_string(major(volume.device)) + ":" + std::to_string(minor(volume.device));
  std::string image = os::readFile("/sys/dev/block/" + device + "/loop/backing_file").valueOr("");
  if (!image.ends_with('\n')) return std::nullopt;
  image.pop_back();
  return image;
}

// A writable volume is not an attached image, even when it lives in a file.
std::optional<std::string> imageOf(const os::Volume& volume) {
  if (!volume.readOnly) return std::nullopt;
  return volume.type == kFuseType ? fileBehindFuse(volume) : fileBehindLoop(volume);
}

std::vector<os::Volume> mountTable() { return require(os::mountedVolumes(), "the mount table"); }

std::optional<os::Volume> volumeMountedAt(const std::string& folder) {
  std::optional<os::Volume> topmost;
  for (const os::Volume& volume : mountTable()) {
    // Keeps the last match, since a later mount on the same folder covers the earlier ones.
    if (volume.mountPoint == folder) topmost = volume;
  }
  return topmost;
}

// Makes two attaches of one image take turns. Any reader of the file can hold this lock, so the wait has an end.
os::Descriptor lockImage(const std::string& image) {
  using namespace std::chrono_literals;
  os::Descriptor file = require(os::Descriptor::openRegular(image, O_RDONLY), image);
  const auto deadline = os::Clock::now() + 30s;
  while (flock(file.get(), LOCK_EX | LOCK_NB) == -1 && errno == EWOULDBLOCK && os::Clock::now() < deadline) {
    os::sleepFor(10ms);
  }
  // The lock belongs to the open file, so it lasts only while the caller keeps this descriptor.
  return file;
}

bool mountOnLoop(const Attachment& wanted, bool browsable) {
  const std::string options = kMountOptions + ",loop" + (browsable ? "" : ",x-gvfs-hide");
  return runShowingErrors("mount",
                          {"--internal-only", "-o", options, "--source", wanted.image, "--target", wanted.mountPoint});
}

// Commas separate mount options, so "/srv/a,b.img" has to be passed as "/srv/a\,b.img".
std::string escapedForFuse(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    if (c == ',' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool mountThroughFuse(const Attachment& wanted) {
  const std::string options =
      kMountOptions + ",subtype=" + kFuseSubtype + ",fsname=" + escapedForFuse(fuseSource(wanted.image));
  // Installers run as root and read the image, which FUSE allows only where /etc/fuse.conf says "user_allow_other".
  return os::succeeds({.program = "squashfuse",
                       .arguments = {"-o", options + ",allow_root", wanted.image, wanted.mountPoint}}) ||
         runShowingErrors("squashfuse", {"-o", options, wanted.image, wanted.mountPoint});
}

Attachment mountAt(const std::string& image, const std::string& mountPoint, bool browsable) {
  // Noted before the folder is created, so that a failed mount removes only a folder that was
  // missing before.
  const bool existed = os::exists(mountPoint);
  if (const os::Status made = os::createFolders(mountPoint, {.mode = 0755}); !made) fail(mountPoint, made.message());
  // Resolved after creation, because the path must exist by then and the mount table lists
  // resolved paths.
  Attachment wanted{image, require(os::realPath(mountPoint), mountPoint)};
  if (volumeMountedAt(wanted.mountPoint)) fail(mountPoint, "a volume is mounted there already");

  if ((os::isRoot() && mountOnLoop(wanted, browsable)) || mountThroughFuse(wanted)) return wanted;
  if (!existed) os::removeItem(mountPoint);
  fail(image, "cannot be mounted");
}

}  // namespace

std::vector<Attachment> attachments() {
  std::vector<Attachment> reachable;
  for (const os::Volume& volume : mountTable()) {
    const auto image = imageOf(volume);
    if (!image) continue;
    // Not so when another mount covers it, or when it is another user's FUSE mount.
    const auto top = os::fileInfo(volume.mountPoint);
    // Looking at the mount point reaches the topmost volume, so a differing device number means
    // this one is hidden.
    if (top && top->device == volume.device) reachable.push_back({*image, volume.mountPoint});
  }
  return reachable;
}

Attachment attach(const std::string& image, const std::string& mountPoint, bool browsable) {
  const std::string file = require(os::realPath(image), image);
  // Held until the return, across both the search and the mount; otherwise two callers could each
  // find nothing and mount the image twice.
  const os::Descriptor lock = lockImage(file);
  for (const Attachment& existing : attachments()) {
    // Both sides are resolved paths, so a symbolic link to an attached image still finds it. One
    // marked as deleted does not match, and the new file is mounted separately.
    if (existing.image != file) continue;
    if (!mountPoint.empty()) fail(image, "is attached already at " + existing.mountPoint);
    return existing;
  }
  return mountAt(file, mountPoint.empty() ? kOwnMountPointPrefix + os::newUuid() : mountPoint, browsable);
}

void detach(const std::string& mountPoint) {
  // The mount point of a FUSE server that has died cannot be looked at, and must still be found.
  const std::string folder = os::physicalPath(mountPoint);
  const auto volume = volumeMountedAt(folder);
  if (!volume || !imageOf(*volume) || folder == "/") fail(mountPoint, "no disk image is attached there");

  const bool detached = os::isRoot() ? runShowingErrors("umount", {"--internal-only", folder})
                                     : runShowingErrors("fusermount3", {"-u", folder});
  if (!detached) fail(mountPoint, "cannot be detached");
  // Reached only after a successful unmount; folders chosen by the caller stay.
  if (folder.starts_with(kOwnMountPointPrefix)) os::removeItem(folder);
}

}  // namespace miravel::image
