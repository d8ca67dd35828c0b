// An open file that is read and written at explicit offsets. Any thread may use it; once close has returned, no access
// is running and every later one fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "download/errors.h"
#include "download/locking.h"
#include "os/descriptor.h"

namespace miravel::dle {

class DownloadFileHandle {
 public:
  // Opens a regular file that exists, for reading and writing.
  bool init(const std::string& path);
  // False when the file system tells only now that a write was lost.
  bool close();

  bool writeAt(uint64_t offset, std::string_view bytes);
  // Fails unless the file holds enough to fill the buffer.
  bool readAt(uint64_t offset, std::span<char> buffer);
  bool readToEnd(std::string& bytes, uint64_t offset);
  bool truncate();

  DLEErrorInfo getError() const;

 private:
  // These expect mutex_ to be held.
  bool isOpen() const;
  bool check(const os::Status& status);

  mutable DLEMutex mutex_;  // Guards the rest.
  os::Descriptor file_;
  DLEErrorInfo error_;
};

}  // namespace miravel::dle
