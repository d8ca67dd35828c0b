// The documents in which the host hears about a download.
#pragma once

#include <cstdint>
#include <string>

#include "download/records.h"
#include "sessions/install/download_request.h"

namespace miravel {

inline constexpr const char* kInvalidDownloadState =
    "<output><result>error</result><errorType>InvalidDownloadState</errorType></output>";

// Whether the download can go on after this error.
bool isRecoverable(const ErrorStruct& error);

std::string downloadErrorXml(const std::string& sessionKey, const ErrorStruct& error, const DLEParamStruct& request,
                             uint64_t fileSize);
std::string downloadPreparedXml(const std::string& sessionKey, const DLEParamStruct& request, uint64_t fileSize);
std::string downloadProgressXml(const std::string& sessionKey, const DownloadFigures& figures, bool complete,
                                bool withEntityTag);

}  // namespace miravel
