#include "os/pipes.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "os/files.h"

namespace miravel::os {
namespace {

using namespace std::chrono_literals;

constexpr mode_t kOpenToAll = 0666;
// The most that an ordinary user may ask for. By default a pipe holds only 64 KiB.
constexpr int kFifoCapacity = 1024 * 1024;

Result<size_t> transferred(ssize_t count) {
  if (count == -1) return lastError();
  return static_cast<size_t>(count);
}

size_t divideRoundingUp(size_t amount, size_t unit) { return (amount + unit - 1) / unit; }

timespec toTimespec(std::chrono::nanoseconds duration) { return {duration / 1s, (duration % 1s).count()}; }

}  // namespace

Status createFifo(const std::string& path, Umask umask) {
  if (mkfifo(path.c_str(), kOpenToAll) != 0) return errno == EEXIST ? Status() : lastError();
  return umask == Umask::Ignore ? setMode(path, kOpenToAll) : Status();
}

Result<Descriptor> openFifo(const std::string& path, FifoEnd end) {
  auto fifo = Descriptor::open(path, (end == FifoEnd::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOFOLLOW);
  if (!fifo) return fifo;
  const auto info = fileInfo(*fifo);
  if (!info || info->kind != FileKind::Fifo) return Error{EINVAL};
  if (end == FifoEnd::Write) fcntl(fifo->get(), F_SETPIPE_SZ, kFifoCapacity);
  return fifo;
}

Status setBlocking(int fd, bool blocking) {
  int nonBlocking = blocking ? 0 : 1;
  return statusOf(ioctl(fd, FIONBIO, &nonBlocking));
}

Result<size_t> readOnce(int fd, void* buffer, size_t size) {
  return transferred(retryInterrupted([&] { return read(fd, buffer, size); }));
}

Result<size_t> writeOnce(int fd, std::string_view bytes) {
  sigset_t brokenPipe;
  sigset_t earlier;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, &earlier);
  auto written = transferred(retryInterrupted([&] { return write(fd, bytes.data(), bytes.size()); }));
  // The signal also comes with a short write, when the reader left in the middle.
  if (written.valueOr(0) != bytes.size() && !sigismember(&earlier, SIGPIPE)) {
    const timespec noWait{};
    retryInterrupted([&] { return sigtimedwait(&brokenPipe, nullptr, &noWait); });
  }
  pthread_sigmask(SIG_SETMASK, &earlier, nullptr);
  return written;
}

bool hasRoomForRecord(int fd, size_t recordSize) {
  int held = 0;
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  if (capacity == -1 || ioctl(fd, FIONREAD, &held) != 0) return false;
  // A pipe is a ring of pages, and at worst no two records share one. So free bytes alone promise nothing.
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t records = divideRoundingUp(held, recordSize) + 1;
  return records * divideRoundingUp(recordSize, page) <= capacity / page;
}

Readiness waitUntilReady(int fd, Transfer transfer, std::optional<Clock::time_point> deadline,
                         const std::stop_token& stop) {
  const Descriptor bell(eventfd(0, EFD_CLOEXEC));
  const std::stop_callback ring(stop, [&] { eventfd_write(bell.get(), 1); });
  // A process that is out of descriptors has no bell, and looks for a stop now and then.
  const std::chrono::nanoseconds longestPoll = bell.isOpen() ? 1h : 50ms;

  pollfd watched[] = {{fd, static_cast<short>(transfer == Transfer::Read ? POLLIN : POLLOUT)}, {bell.get(), POLLIN}};
  while (true) {
    const auto left = deadline ? realDuration(std::max(*deadline - Clock::now(), 0ns)) : longestPoll;
    const timespec timeout = toTimespec(std::min(left, longestPoll));
    const int ready = ppoll(watched, std::size(watched), &timeout, nullptr);
    if (stop.stop_requested()) return Readiness::Stopped;
    if (ready > 0 || (ready == -1 && errno != EINTR)) return Readiness::Ready;
    if (deadline && Clock::now() >= *deadline) return Readiness::TimedOut;
  }
}

}  // namespace miravel::os
