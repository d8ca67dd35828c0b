#include "foundation/ipc/msg_pipe.h"

#include <cstdio>
#include <cstring>
#include <shared_mutex>
#include <string>
#include <utility>

#include "foundation/utils/string_utils.h"
#include "os/pipes.h"

namespace miravel {
namespace {

// A writer's open wakes no poll, so it has to be looked for. Its first record ends the wait at once.
constexpr std::chrono::milliseconds kWriterSearchTick(10);

constexpr size_t kGapOffset = offsetof(Packet, aux16) + sizeof(Packet::aux16);
constexpr size_t kGapSize = offsetof(Packet, aux32) - kGapOffset;

void clearGap(char* record) { std::memset(record + kGapOffset, 0, kGapSize); }

long countOrFailure(const os::Result<size_t>& count) {
  return count ? static_cast<long>(*count) : MsgPipe::g_invalidVal;
}

}  // namespace

QOLT::BasicException::BasicException(const char* text) {
  std::snprintf(message_, sizeof message_, "%s", text ? text : "");
}

struct MsgPipe::End {
  os::Descriptor descriptor;
  Waits waits = Waits::No;
  std::stop_source closing;
  std::shared_mutex inUse;  // Shared by all that use the descriptor, so that it is not closed under them.
  std::mutex transfer;      // Keeps records whole.
  std::string unfinished;   // The start of the next record. Guarded by `transfer`.

  // Reads on, up to a length of `size`. EAGAIN means a silent writer; 0 means none.
  os::Result<size_t> collect(size_t size) {
    char bytes[sizeof(Packet)];
    auto count = os::readOnce(descriptor.get(), bytes, size - unfinished.size());
    unfinished.append(bytes, count.valueOr(0));
    return count;
  }
};

// Keeps the pipe's present descriptor open for the length of one operation.
class MsgPipe::Use {
 public:
  explicit Use(MsgPipe& pipe) {
    const std::lock_guard lock(pipe.mutex_);
    end_ = pipe.end_;
    if (end_) held_ = std::shared_lock(end_->inUse);
  }

  explicit operator bool() const { return end_ != nullptr; }
  End* operator->() const { return end_.get(); }

  // Ends early when `stop` is requested or the pipe is being closed.
  os::Readiness awaitData(std::optional<os::Clock::time_point> deadline, const std::stop_token& stop) const {
    std::stop_source either;
    const auto forward = [&] { either.request_stop(); };
    const std::stop_callback onStop(stop, forward);
    const std::stop_callback onClose(end_->closing.get_token(), forward);
    return os::waitUntilReady(end_->descriptor.get(), os::Transfer::Read, deadline, either.get_token());
  }

  Received receive(Packet& packet, const std::stop_token& stop, std::optional<os::Clock::duration> longest) const {
    std::memset(&packet, 0, sizeof packet);
    if (!end_) return Received::EndOfFile;
    const auto deadline = longest ? std::optional(os::Clock::now() + *longest) : std::nullopt;
    while (true) {
      const os::Readiness readiness = awaitData(deadline, stop);
      if (readiness == os::Readiness::Stopped) return Received::Interrupted;
      if (readiness == os::Readiness::TimedOut) return Received::NothingYet;

      const std::lock_guard lock(end_->transfer);
      const auto count = end_->collect(sizeof packet);
      if (end_->unfinished.size() == sizeof packet) {
        clearGap(end_->unfinished.data());
        std::memcpy(&packet, end_->unfinished.data(), sizeof packet);
        end_->unfinished.clear();
        return Received::Record;
      }
      if (count.valueOr(0) == 0 && count.error() != EAGAIN) {
        end_->unfinished.clear();
        return Received::EndOfFile;
      }
    }
  }

 private:
  std::shared_ptr<End> end_;
  std::shared_lock<std::shared_mutex> held_;
};

void MsgPipe::attach(os::Descriptor descriptor, Waits waits) {
  auto end = std::make_shared<End>();
  end->descriptor = std::move(descriptor);
  end->waits = waits;
  replace(std::move(end));
}

bool MsgPipe::TryClose() { return replace(nullptr); }

bool MsgPipe::replace(std::shared_ptr<End> next) {
  std::shared_ptr<End> earlier;
  {
    const std::lock_guard lock(mutex_);
    earlier = std::exchange(end_, std::move(next));
  }
  if (!earlier) return true;
  earlier->closing.request_stop();
  const std::lock_guard unused(earlier->inUse);
  return static_cast<bool>(earlier->descriptor.close());
}

long MsgPipe::RawRead(void* buffer, size_t size) {
  const Use end(*this);
  if (!end) return g_invalidVal;
  if (const std::lock_guard lock(end->transfer); !end->unfinished.empty()) {
    const size_t count = end->unfinished.copy(static_cast<char*>(buffer), size);
    end->unfinished.erase(0, count);
    return static_cast<long>(count);
  }
  if (end->waits == Waits::Yes && end.awaitData({}, {}) != os::Readiness::Ready) return g_invalidVal;
  return countOrFailure(os::readOnce(end->descriptor.get(), buffer, size));
}

long MsgPipe::RawWrite(const void* data, size_t size) {
  const Use end(*this);
  if (!end) return g_invalidVal;
  const std::lock_guard lock(end->transfer);
  return countOrFailure(os::writeOnce(end->descriptor.get(), {static_cast<const char*>(data), size}));
}

long MsgPipe::send(const Packet& packet) {
  const Use end(*this);
  if (!end) return g_invalidVal;
  char record[sizeof packet];
  std::memcpy(record, &packet, sizeof record);
  clearGap(record);

  const std::lock_guard lock(end->transfer);
  // A record is longer than PIPE_BUF, so a nearly full pipe would take half of it and misframe all that follow.
  if (!os::hasRoomForRecord(end->descriptor.get(), sizeof record)) return g_invalidVal;
  return countOrFailure(os::writeOnce(end->descriptor.get(), {record, sizeof record}));
}

Received MsgPipe::receive(Packet& packet, const std::stop_token& stop, std::optional<os::Clock::duration> longest) {
  return Use(*this).receive(packet, stop, longest);
}

PACKET_ID MsgPipe::Read(Packet& packet) {
  const Use end(*this);
  const bool waits = end && end->waits == Waits::Yes;
  end.receive(packet, {}, waits ? std::nullopt : std::optional(os::Clock::duration::zero()));
  return packet.id;
}

bool MsgPipe::awaitWriter(const std::stop_token& stop) {
  const Use end(*this);
  if (!end) return false;
  for (auto tick = os::Clock::duration::zero();; tick = kWriterSearchTick) {
    const os::Readiness readiness = end.awaitData(os::Clock::now() + tick, stop);
    if (readiness != os::Readiness::TimedOut) return readiness == os::Readiness::Ready;

    // Only a read tells a silent writer from none. Should it catch a byte, that is kept for the first record.
    const std::lock_guard lock(end->transfer);
    if (!end->unfinished.empty()) return true;
    const auto count = end->collect(1);
    if (!count || *count > 0) return count || count.error() == EAGAIN;
  }
}

char* MsgPipe::PPTToString(int value, char* buffer, size_t size) {
  std::snprintf(buffer, size, "%d", value);
  return buffer;
}

int MsgPipe::PPTFromString(const char* text) { return text ? StringUtils::UTF8ToInt(text) : 0; }

PACKET_ID MsgPipes::ReadExpected(PACKET_ID expected) {
  Packet packet;
  if (Read(packet) != expected) throw MsgPipeException(readPipe, "Unexpected msg id");
  return expected;
}

}  // namespace miravel
