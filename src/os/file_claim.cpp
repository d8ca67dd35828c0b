#include "os/file_claim.h"

#include <limits>
#include <utility>

#include "os/files.h"

namespace miravel::os {
namespace {

// One byte far beyond any content: on a network share a lock may bar other descriptors from the bytes that it covers.
Status setLock(const Descriptor& file, short type) {
  struct flock lock = {
      .l_type = type, .l_whence = SEEK_SET, .l_start = std::numeric_limits<off_t>::max() - 1, .l_len = 1};
  return statusOf(retryInterrupted([&] { return fcntl(file.get(), F_OFD_SETLK, &lock); }));
}

bool isStillAt(const Descriptor& file, const std::string& path) {
  const auto opened = fileInfo(file);
  const auto named = fileInfo(path, Links::NoFollow);
  return opened && named && opened->isSameFile(*named);
}

}  // namespace

bool FileClaim::take(const std::string& path, Missing missing) {
  if (file_.isOpen()) return true;
  auto file = Descriptor::openRegular(path, missing == Missing::Create ? O_WRONLY | O_CREAT : O_WRONLY);
  if (!file) return true;
  if (const Status locked = setLock(*file, F_WRLCK); !locked) return locked.error() != EAGAIN;
  file_ = std::move(*file);

  // The earlier owner may have moved or deleted the file just before it let go.
  if (!isStillAt(file_, path)) release();
  return file_.isOpen();
}

void FileClaim::release() {
  // Closing is not enough while a child that the host has just forked shares the descriptor.
  if (file_.isOpen()) setLock(file_, F_UNLCK);
  file_.close();
}

}  // namespace miravel::os
