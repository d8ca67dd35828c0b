// Named pipes, and transfers and waits on descriptors whose other end is another process.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "os/clock.h"
#include "os/descriptor.h"
#include "os/result.h"

namespace miravel::os {

enum class Umask { Apply, Ignore };

// Makes a FIFO with the mode 0666. Whatever is at the path already stays as it is, and is no error.
Status createFifo(const std::string& path, Umask umask);

// A FIFO that is opened for writing is opened for reading too, so that it takes data before its reader has come.
enum class FifoEnd { Read, Write };
// Never waits, nor do the descriptor's transfers. Refuses a link and anything else that is no FIFO.
Result<Descriptor> openFifo(const std::string& path, FifoEnd end);

Status setBlocking(int fd, bool blocking);

// One system call each. A write without a reader fails with EPIPE and raises no signal.
Result<size_t> readOnce(int fd, void* buffer, size_t size);
Result<size_t> writeOnce(int fd, std::string_view bytes);

// Whether a pipe that holds only records of this size is sure to take one more as a whole.
bool hasRoomForRecord(int fd, size_t recordSize);

enum class Transfer { Read, Write };
// Ready includes a hang-up and an error: the transfer will tell. A FIFO that has had no writer yet is not ready.
enum class Readiness { Ready, TimedOut, Stopped };
Readiness waitUntilReady(int fd, Transfer transfer, std::optional<Clock::time_point> deadline,
                         const std::stop_token& stop = {});

}  // namespace miravel::os
