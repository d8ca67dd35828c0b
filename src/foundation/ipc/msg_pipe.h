// One end of a pipe that carries packets, and the pair of them that makes a channel. A pipe owns its descriptor. Any
// thread may call, also while another closes the pipe: closing ends every wait for data.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "foundation/ipc/channel.h"
#include "miravel/packet_channel.h"
#include "os/descriptor.h"

namespace miravel {

namespace QOLT {

class BasicException : public std::exception {
 public:
  // A text that is too long is cut; null is the empty text.
  explicit BasicException(const char* text);
  const char* what() const noexcept override { return message_; }

 private:
  char message_[1024];
};

}  // namespace QOLT

class MsgPipe {
 public:
  // The result of a transfer that failed, and the descriptor that stands for no pipe.
  static constexpr int g_invalidVal = -1;

  // Whether Read and RawRead wait for data.
  enum class Waits { No, Yes };

  // Closes an earlier descriptor. One that is read from must not block: the waiting is done here, where it can be
  // ended.
  void attach(os::Descriptor descriptor, Waits waits = Waits::No);
  // The descriptor is gone either way.
  bool TryClose();

  long RawRead(void* buffer, size_t size);
  long RawWrite(const void* data, size_t size);
  long Write(const void* data, size_t size) { return RawWrite(data, size); }

  // Writes the whole record or, with the result -1, none of it.
  long send(const Packet& packet);
  // Both leave `packet` all zero unless a whole record has come.
  Received receive(Packet& packet, const std::stop_token& stop, std::optional<os::Clock::duration> longest);
  PACKET_ID Read(Packet& packet);

  // Waits until some process has opened the FIFO for writing. False after a stop, or when the pipe is closed.
  bool awaitWriter(const std::stop_token& stop);

  // A descriptor's number as a program argument, and back.
  static char* PPTToString(int value, char* buffer, size_t size);
  static int PPTFromString(const char* text);

 private:
  struct End;
  class Use;

  bool replace(std::shared_ptr<End> next);

  std::mutex mutex_;
  std::shared_ptr<End> end_;  // Guarded by mutex_; null while the pipe is closed.
};

// An error on an open pipe, which it closes.
class MsgPipeException : public QOLT::BasicException {
 public:
  MsgPipeException(MsgPipe& pipe, const char* text) : BasicException(text) { pipe.TryClose(); }
};

class MsgPipes {
 public:
  virtual ~MsgPipes() = default;

  virtual PACKET_ID Read(Packet& packet) { return readPipe.Read(packet); }
  // Throws MsgPipeException when the next record has another id.
  virtual PACKET_ID ReadExpected(PACKET_ID expected);

  // The conversations on a channel have no messages of a free size, no greeting and no farewell.
  virtual void Write(PACKET_ID /*id*/, const void* /*data*/, size_t /*size*/) {}
  void PerformHandshakeAsChild() {}
  void PerformHandshakeAsParent() {}
  bool TryPerformGoodbyeAsChild() { return true; }
  bool TryPerformGoodbyeAsParent() { return true; }

  MsgPipe readPipe;
  MsgPipe writePipe;
};

}  // namespace miravel
