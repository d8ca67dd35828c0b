// An owned file descriptor, and transfers that carry on after a short read or write. Descriptors made here are
// close-on-exec. The positioned transfers may run on several threads at once.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "os/result.h"

namespace miravel::os {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor() { close(); }

  // `flags` and `mode` are those of open(2).
  static Result<Descriptor> open(const std::string& path, int flags, mode_t mode = 0666);
  // The same, but refuses a link as the last component and anything but a regular file, and never waits for a FIFO.
  static Result<Descriptor> openRegular(const std::string& path, int flags, mode_t mode = 0666);
  // A folder in this folder; never a link to one.
  Result<Descriptor> openFolder(const char* name) const;
  // A file in this folder, as openRegular opens one by its path.
  Result<Descriptor> openFile(const char* name, int flags, mode_t mode = 0666) const;
  // Another descriptor of the same open file.
  Result<Descriptor> duplicate() const;

  bool isOpen() const { return fd_ != -1; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Some file systems report a failed write only here. The descriptor is gone either way.
  Status close();

  // The reads give fewer bytes than asked only at the end of the file.
  Result<size_t> read(void* buffer, size_t size) const;
  Result<size_t> readAt(uint64_t offset, void* buffer, size_t size) const;
  Result<std::string> readToEnd(size_t limit = SIZE_MAX) const;
  Status write(std::string_view bytes) const;
  Status writeAt(uint64_t offset, std::string_view bytes) const;

  Result<uint64_t> size() const;
  Status truncate(uint64_t size) const;
  // Makes the file exactly `size` bytes long and, where the file system can, sets the space aside.
  Status reserve(uint64_t size) const;
  // Exact: the umask does not apply.
  Status setMode(mode_t mode) const;
  Status setOwner(uid_t user, gid_t group) const;
  // Waits until the content is on the disk.
  Status flush() const;

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor readEnd;
  Descriptor writeEnd;
};

Result<Pipe> makePipe();

}  // namespace miravel::os
