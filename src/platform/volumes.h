// The volume that holds a path, and the space left on it. Paths are absolute and, unless said otherwise, need not
// exist. Any thread may call these; a failure leaves the outputs unchanged.
#pragma once

#include <string>

namespace miravel {

// Both give the volume's mount point.
bool util_getVolumePath(const std::string& path, std::string& mountPoint);
bool utilGetDriveFromPath(const std::string& path, std::string& mountPoint);
// The mount point of the volume that holds the Applications folder.
bool utilGetSystemDrive(std::string& out);
bool utilGetVolumeNameOfPath(const std::string& path, std::string& name);
// Whether the path is its volume's mount point, however it is spelled.
bool utilIsRootVolumeFolder(const char* path, bool& isRoot);
// The path must exist.
bool utilIsDriveCaseSensitive(const std::string& path, bool& caseSensitive);

enum QuotaStatus { kQuotaError = -1, kNoQuota = 0, kQuotaApplies = 1 };
// No quota applies to root. For anyone else `available` is set, to 0 unless a quota leaves room.
QuotaStatus util_getAvailableQuotaSize(const std::string& volumePath, unsigned long long& available);
// The bytes that the user may still write there, as decimal text.
bool utilGetDiskSpace(const std::string& path, std::string& out);

}  // namespace miravel
