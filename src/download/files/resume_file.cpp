#include "download/files/resume_file.h"

#include <algorithm>
#include <array>

#include "download/files/file_utils.h"
#include "download/logger.h"

namespace miravel::dle {
namespace {

constexpr std::string_view kSignature = "Yarvo_Download_001";
constexpr size_t kRecordDigits = 20;
constexpr size_t kRecordSize = kRecordDigits + 1;

constexpr std::string_view kBlockStart = "<headers>";
constexpr std::string_view kBlockEnd = "</headers>";
constexpr std::string_view kEntryStart = "@START@";
constexpr std::string_view kEntryEnd = "@END@";
constexpr std::string_view kSeparator = "{|}";

uint64_t recordOffset(uint64_t segment) { return kSignature.size() + kRecordSize * segment; }

// What stands between the first `opening` and the first `closing`, which are taken off `text` with it.
std::optional<std::string_view> takeBetween(std::string_view& text, std::string_view opening,
                                            std::string_view closing) {
  const size_t start = text.find(opening);
  const size_t end = text.find(closing);
  if (start == std::string_view::npos || end == std::string_view::npos || end < start + opening.size()) {
    return std::nullopt;
  }
  const std::string_view inside = text.substr(0, end).substr(start + opening.size());
  text.remove_prefix(end + closing.size());
  return inside;
}

}  // namespace

std::optional<ResumeHeaders> parseResumeHeaders(std::string_view content) {
  content.remove_prefix(std::min(content.find('<'), content.size()));
  content = content.substr(0, content.find('\0'));
  std::optional<std::string_view> block = takeBetween(content, kBlockStart, kBlockEnd);
  if (!block) return std::nullopt;

  ResumeHeaders headers;
  while (const auto entry = takeBetween(*block, kEntryStart, kEntryEnd)) {
    const size_t separator = entry->find(kSeparator);
    if (separator == std::string_view::npos) continue;
    headers[std::string(entry->substr(0, separator))] = entry->substr(separator + kSeparator.size());
  }
  return headers;
}

uint32_t parseResumeRecord(std::string_view record) {
  record = record.substr(0, kRecordDigits);
  record.remove_prefix(std::min(record.find_first_not_of(' '), record.size()));
  uint64_t bytes = 0;
  return parseUnsignedDecimal(record, bytes) && bytes <= UINT32_MAX ? static_cast<uint32_t>(bytes) : 0;
}

bool ORVDFileManager::init(const std::string& path) {
  const std::lock_guard lock(mutex_);
  return open_ || open(path);
}

void ORVDFileManager::close() {
  const std::lock_guard lock(mutex_);
  file_.close();
  open_ = false;
}

bool ORVDFileManager::deleteMetaFile() {
  const std::lock_guard lock(mutex_);
  return closeAndDelete();
}

bool ORVDFileManager::recreate() {
  const std::lock_guard lock(mutex_);
  if (!closeAndDelete()) return false;
  if (int code = 0; !createFile(path_, code)) {
    error_ = {.kind = DLEErrorKind::FileSystem, .code = code};
    return false;
  }
  return open(path_);
}

bool ORVDFileManager::validateSignature() {
  const std::lock_guard lock(mutex_);
  std::string start(kSignature.size(), '\0');
  return isOpen("ORVDFileManager: unintialized. Invalid params") && check(file_.readAt(0, start)) &&
         start == kSignature;
}

bool ORVDFileManager::readHeaders(ResumeHeaders& headers) {
  const std::lock_guard lock(mutex_);
  std::string content;
  if (!check(file_.readToEnd(content, 0))) return false;
  std::optional<ResumeHeaders> parsed = parseResumeHeaders(content);
  if (!parsed) {
    getDLELogger().warn("", "header xml is malformed.");
    return false;
  }
  headers = std::move(*parsed);
  return true;
}

bool ORVDFileManager::readSegmentProgress(uint32_t segment, uint32_t& bytes) {
  const std::lock_guard lock(mutex_);
  if (!isOpen("orvd file manager is not initialized. Hence invalid parameters")) return false;
  std::array<char, kRecordSize> record{};
  bytes = file_.readAt(recordOffset(segment), record) ? parseResumeRecord({record.data(), record.size()}) : 0;
  return true;
}

bool ORVDFileManager::writeORVDMetaInfoString() {
  const std::lock_guard lock(mutex_);
  return isOpen("writeORVDMetaInfoString: unintialized. Invalid params") &&
         check(file_.writeAt(0, std::string(kSignature) + '\n'));
}

bool ORVDFileManager::writeORVDMetaInfoString(const ResumeHeaders& headers, uint32_t fullSegments) {
  std::string block(kBlockStart);
  for (const auto& [key, value] : headers) {
    block.append(kEntryStart).append(key).append(kSeparator).append(value).append(kEntryEnd);
  }
  block += kBlockEnd;
  const std::lock_guard lock(mutex_);
  return isOpen("writeORVDMetaInfoString: unintialized.") &&
         check(file_.writeAt(recordOffset(uint64_t{fullSegments} + 1), block));
}

bool ORVDFileManager::writeSegmentProgress(uint32_t segment, uint32_t bytes) {
  const std::string digits = std::to_string(bytes);
  const std::lock_guard lock(mutex_);
  if (!open_) {
    getDLELogger().info("ORVDFileManager: unintialized. Invalid params");
    return false;
  }
  return check(file_.writeAt(recordOffset(segment), std::string(kRecordDigits - digits.size(), ' ') + digits + '\n'));
}

DLEErrorInfo ORVDFileManager::getError() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

bool ORVDFileManager::open(const std::string& path) {
  open_ = check(file_.init(path));
  if (open_) {
    path_ = path;
  } else {
    getDLELogger().error("", "Failed to initialize the orvd file");
  }
  return open_;
}

bool ORVDFileManager::closeAndDelete() {
  file_.close();
  open_ = false;
  int code = 0;
  if (path_.empty() || deleteFile(path_, code)) return true;
  error_ = {.kind = DLEErrorKind::FileSystem, .code = code, .message = "Failed to delete the file meta file."};
  return false;
}

bool ORVDFileManager::isOpen(const char* complaint) const {
  if (!open_) getDLELogger().warn("", "%s", complaint);
  return open_;
}

bool ORVDFileManager::check(bool accessed) {
  if (!accessed) error_ = file_.getError();
  return accessed;
}

}  // namespace miravel::dle
