#include "download/files/file_handle.h"

#include <algorithm>

#include "download/files/file_utils.h"
#include "download/logger.h"

namespace miravel::dle {

bool DownloadFileHandle::init(const std::string& path) {
  const std::lock_guard lock(mutex_);
  auto file = os::Descriptor::openRegular(path, O_RDWR);
  if (!check(file)) {
    getDLELogger().error("", "file does't exist at %s", path.c_str());
    return false;
  }
  file_ = std::move(*file);
  return true;
}

bool DownloadFileHandle::close() {
  const std::lock_guard lock(mutex_);
  return check(file_.close());
}

bool DownloadFileHandle::writeAt(uint64_t offset, std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  if (!isOpen()) return false;
  if (check(file_.writeAt(offset, bytes))) return true;
  error_.message = "Failed to write the segment in the file which is to be downloaded";
  return false;
}

bool DownloadFileHandle::readAt(uint64_t offset, std::span<char> buffer) {
  const std::lock_guard lock(mutex_);
  if (!isOpen()) return false;
  const auto count = file_.readAt(offset, buffer.data(), buffer.size());
  return check(count) && (*count == buffer.size() || check(os::Error{ENODATA}));
}

bool DownloadFileHandle::readToEnd(std::string& bytes, uint64_t offset) {
  const std::lock_guard lock(mutex_);
  if (!isOpen()) return false;
  const auto size = file_.size();
  if (!check(size)) return false;
  bytes.resize(*size - std::min(*size, offset));
  const auto count = file_.readAt(offset, bytes.data(), bytes.size());
  bytes.resize(count.valueOr(0));
  return check(count);
}

bool DownloadFileHandle::truncate() {
  const std::lock_guard lock(mutex_);
  return isOpen() && check(file_.truncate(0));
}

DLEErrorInfo DownloadFileHandle::getError() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

bool DownloadFileHandle::isOpen() const {
  if (!file_.isOpen()) getDLELogger().warn("", "file handler not initialized");
  return file_.isOpen();
}

bool DownloadFileHandle::check(const os::Status& status) {
  if (!status) error_ = {.kind = DLEErrorKind::FileSystem, .code = fileErrorCode(status), .message = status.message()};
  return static_cast<bool>(status);
}

}  // namespace miravel::dle
