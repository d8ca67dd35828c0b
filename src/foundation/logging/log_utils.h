// The time, path and file helpers of the logging library. Any thread may call them.
#pragma once

#include <sys/time.h>

#include <cstdarg>
#include <string>

#include "os/descriptor.h"

namespace miravel::fnx {

inline const char* orEmpty(const char* text) { return text ? text : ""; }

void getCurrentTime(timeval& now);
// `format` is strftime's. Empty when it gives nothing.
std::string formatLocalTime(time_t time, const char* format) __attribute__((format(strftime, 2, 0)));
// The local time, as it stands in the name of a rotated log.
bool getDatetime(std::string& text);
// Keeps at most `size` - 2 bytes of the text, and answers like vsnprintf. Does nothing without `args`, which stay
// unread.
int getLogMessage(char* buffer, size_t size, const char* fmt, va_list* args);
std::string getStringFromInt(int value);
bool utilGetCurrentOSVersion(long& major, long& minor, long& fix);

// The console user's log folder, which is made when it is missing.
bool getTempPath(std::string& path);
// The same as the user's home and the way below it, for os::openExposedFolder.
bool getTempPath(std::string& home, std::string& below);
// The home of the console user, and that of the effective user.
bool getUserFolder(std::string& path);
bool getUserFolderPath(std::string& path);

bool changeFileExtension(std::string& path, const std::string& ext);
bool addFileExtension(std::string& path, const std::string& ext);
bool removeFileExtension(std::string& path);
bool getFileExtension(const std::string& path, std::string& ext);
bool appendPath(std::string& path, const std::string& component);
bool removeLastPathComponent(std::string& path);
bool getFilePathBaseName(const std::string& path, std::string& name);
bool isFileName(const std::string& text);
// "KNB.log" becomes "KNB 12-19-2014 07-44-05.log".
bool appendTimeStampToFile(std::string& path);

bool createDirectoryPath(const std::string& path);
// Anything but a folder.
bool fileExistsAtPath(const std::string& path);
bool folderExitsAtPath(const std::string& path);
bool renamePathToPath(const std::string& from, const std::string& to);
bool getFileSize(const std::string& path, long long& size);
// Reads and writes through no link. True only when the copy is whole; a failure leaves no part of it behind.
bool copyContentOfFileToFile(const std::string& from, const std::string& to);
// The same two for files in an open folder.
bool getFileSize(const os::Descriptor& folder, const std::string& name, long long& size);
bool copyContentOfFileToFile(const os::Descriptor& folder, const std::string& from, const std::string& to);

}  // namespace miravel::fnx
