#include "os/descriptor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace miravel::os {
namespace {

// Calls `step(done)` until `size` bytes have moved or it moves nothing.
template <typename Step>
Result<size_t> transfer(size_t size, Step step) {
  size_t done = 0;
  while (done < size) {
    const ssize_t moved = retryInterrupted([&] { return step(done); });
    if (moved < 0) return lastError();
    if (moved == 0) break;
    done += static_cast<size_t>(moved);
  }
  return done;
}

Status wroteAll(const Result<size_t>& written, size_t size) {
  if (!written) return Error{written.error()};
  return *written == size ? Status() : Error{EIO};
}

Result<Descriptor> openRegularAt(int folder, const char* path, int flags, mode_t mode) {
  const int fd = retryInterrupted(
      [&] { return openat(folder, path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode); });
  if (fd == -1) return lastError();
  Descriptor file(fd);
  struct stat facts {};
  if (fstat(file.get(), &facts) != 0) return lastError();
  if (!S_ISREG(facts.st_mode)) return Error{S_ISDIR(facts.st_mode) ? EISDIR : EINVAL};
  return file;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

Result<Descriptor> Descriptor::open(const std::string& path, int flags, mode_t mode) {
  const int fd = retryInterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode); });
  if (fd == -1) return lastError();
  return Descriptor(fd);
}

Result<Descriptor> Descriptor::openRegular(const std::string& path, int flags, mode_t mode) {
  return openRegularAt(AT_FDCWD, path.c_str(), flags, mode);
}

Result<Descriptor> Descriptor::openFile(const char* name, int flags, mode_t mode) const {
  return openRegularAt(fd_, name, flags, mode);
}

Result<Descriptor> Descriptor::duplicate() const {
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd == -1) return lastError();
  return Descriptor(fd);
}

Result<Descriptor> Descriptor::openFolder(const char* name) const {
  const int fd = retryInterrupted([&] { return openat(fd_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd == -1) return lastError();
  return Descriptor(fd);
}

Status Descriptor::close() {
  if (!isOpen()) return {};
  // Closing happens on error paths too, where the caller still wants the earlier errno.
  const int earlier = errno;
  const Status status = statusOf(::close(release()));
  errno = earlier;
  return status;
}

Result<size_t> Descriptor::read(void* buffer, size_t size) const {
  return transfer(size, [&](size_t done) { return ::read(fd_, static_cast<char*>(buffer) + done, size - done); });
}

Result<size_t> Descriptor::readAt(uint64_t offset, void* buffer, size_t size) const {
  return transfer(size, [&](size_t done) {
    return pread(fd_, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
  });
}

Result<std::string> Descriptor::readToEnd(size_t limit) const {
  constexpr size_t kFirstBlock = 4096;
  std::string content;
  // One byte more than the file holds finds its end in the first round.
  size_t block = std::max<size_t>(size().valueOr(0) + 1, kFirstBlock);
  while (content.size() < limit) {
    const size_t known = content.size();
    const size_t wanted = std::min(block, limit - known);
    try {
      content.resize(known + wanted);
    } catch (const std::exception&) {
      return Error{ENOMEM};
    }
    const auto got = read(content.data() + known, wanted);
    if (!got) return Error{got.error()};
    content.resize(known + *got);
    if (*got < wanted) break;
    block = content.size();
  }
  return content;
}

Status Descriptor::write(std::string_view bytes) const {
  const auto step = [&](size_t done) { return ::write(fd_, bytes.data() + done, bytes.size() - done); };
  return wroteAll(transfer(bytes.size(), step), bytes.size());
}

Status Descriptor::writeAt(uint64_t offset, std::string_view bytes) const {
  const auto step = [&](size_t done) {
    return pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
  };
  return wroteAll(transfer(bytes.size(), step), bytes.size());
}

Result<uint64_t> Descriptor::size() const {
  struct stat facts {};
  if (fstat(fd_, &facts) != 0) return lastError();
  return static_cast<uint64_t>(facts.st_size);
}

Status Descriptor::truncate(uint64_t size) const {
  return statusOf(retryInterrupted([&] { return ftruncate(fd_, static_cast<off_t>(size)); }));
}

Status Descriptor::reserve(uint64_t size) const {
  if (size > 0) {
    const Status status = statusOf(retryInterrupted([&] { return fallocate(fd_, 0, 0, static_cast<off_t>(size)); }));
    if (!status && status.error() != EOPNOTSUPP && status.error() != ENOSYS) return status;
  }
  return truncate(size);
}

Status Descriptor::setMode(mode_t mode) const { return statusOf(fchmod(fd_, mode)); }

Status Descriptor::setOwner(uid_t user, gid_t group) const { return statusOf(fchown(fd_, user, group)); }

Status Descriptor::flush() const {
  return statusOf(retryInterrupted([&] { return fdatasync(fd_); }));
}

Result<Pipe> makePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return lastError();
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

}  // namespace miravel::os
