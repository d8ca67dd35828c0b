// The engine's functions on files, folders, free space and numbers. They keep no state, and log to the engine's log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/error_numbers.h"
#include "os/files.h"
#include "os/result.h"

namespace miravel::dle {

// The codes of failed file operations. Hosts see the numbers.
namespace FileErrorCode {
inline constexpr int kNoPermission = 13;
inline constexpr int kWriteDenied = os::kWriteDenied;
inline constexpr int kInvalidName = os::kInvalidFileName;
inline constexpr int kDiskFull = 10020;
inline constexpr int kOther = 10030;
}  // namespace FileErrorCode

int fileErrorCode(const os::Status& failure);

// Empties a file that exists. Like setFileSize, it refuses a link.
bool createFile(const std::string& path, int& errorCode);
// Sets the space aside, too. A file that cannot be given the size is deleted.
bool setFileSize(const std::string& path, uint64_t size, int& errorCode);
// A file that does not exist counts as deleted.
bool deleteFile(const std::string& path, int& errorCode);
// With all that it holds.
bool removeDirectory(const std::string& path, int& errorCode);
bool createDirectories(const std::string& path, int& errorCode);
// Both are true for any kind of item.
bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);
bool renameFile(const std::string& destination, const std::string& source, int& errorCode,
                os::Existing existing = os::Existing::Keep);
// Atomically.
bool writeDataToFile(const std::string& path, std::string_view data);

// Whether the quota, where one applies, and the space that an ordinary user may still write at the path both exceed
// the bytes: strictly, as the disk error code asks.
bool hasEnoughDiskSpace(const std::string& path, uint64_t bytes);
// Whether the bytes fit: at most what the volume can still take from this process, root's reserved blocks included.
// The quota is held to as by hasEnoughDiskSpace.
bool fitsOnDisk(const std::string& path, uint64_t bytes);
// 1 with the bytes left in the user's quota, 0 when no quota applies, -1 when that cannot be told.
int util_GetQuotaSize(const std::string& path, uint64_t& available);

// The number at the start of the text, or 0.
void stringToInt(const std::string& text, int& value);
// Digits only, and no more than fit; otherwise false with 0. The empty text is 0.
bool parseUnsignedDecimal(std::string_view text, uint64_t& value);
void uint64ToString(uint64_t value, std::string& text);
bool copyString(const std::string& source, std::string& destination);

bool getHomeFolder(std::string& path);
bool getConsoleUserHomeFolder(std::string& path);

}  // namespace miravel::dle
