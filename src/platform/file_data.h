// Files from raw or Base64 data, and Base64 from files. Files are written atomically. Any thread may call these; a
// failure leaves the outputs unchanged. Base64 text is read up to its terminator, whatever its `length`.
#pragma once

#include <string>

namespace miravel {

bool utilCreateFileWithData(const void* data, int length, const std::string& path);
// Has nothing to do: what is written here is complete when the call returns.
bool utilFlushFileBuffers(const std::string& path);

bool utilDecodeBase64Data(const char* text, int length, std::string& out);
bool utilDecodeBase64AndCreateFileWithData(const char* text, int length, const std::string& path);
// Makes the folder when it is missing. Without a `fileName` the file is named by a UUID; a name that would lead out of
// the folder is refused.
bool utilCreateTempFileAtFolderWithBase64Data(const char* base64Text, int length, const std::string& folder,
                                              const char* fileName, std::string& outPath);

// Both append to `out`.
bool utilEncodeDataInBase64(const char* data, int length, std::string& out);
// The file must hold UTF-8 text.
bool utilGetDataFromFileAndEncodeBase64(const std::string& path, std::string& out);

}  // namespace miravel
