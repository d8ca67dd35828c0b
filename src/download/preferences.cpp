#include "download/preferences.h"

#include <string_view>
#include <utility>

#include "download/logger.h"

namespace miravel::dle {
namespace {

using namespace std::string_view_literals;

constexpr const char* kDefaultUserAgent = "Nimbrel Cloud";
constexpr uint32_t kDefaultConnections = 12;
constexpr uint32_t kMostConnections = 15;
constexpr uint32_t kDefaultAdaptiveConnections = 40;
constexpr uint32_t kMostAdaptiveConnections = 50;

uint32_t clampSegmentSize(uint32_t size) {
  if (size < DLEPrefStruct::kMinSegmentSize) {
    getDLELogger().trace(
        "preference segment size (%u) is less than the minimum value and hence setting the minimum value (%u) now",
        size, DLEPrefStruct::kMinSegmentSize);
    return DLEPrefStruct::kMinSegmentSize;
  }
  if (size > DLEPrefStruct::kMaxSegmentSize) {
    getDLELogger().trace(
        "preference segment size (%u) is more than the maximum value and hence setting the maximum value (%u) now",
        size, DLEPrefStruct::kMaxSegmentSize);
    return DLEPrefStruct::kMaxSegmentSize;
  }
  return size;
}

uint32_t countOr(uint32_t count, uint32_t most, uint32_t fallback) {
  return count >= 1 && count <= most ? count : fallback;
}

// A line end would let the text add headers, or a whole request, of its own.
bool canBeSent(const HTTPHeader& header) {
  constexpr std::string_view kForbidden = "\r\n\0"sv;
  if ((header.name + header.value).find_first_of(kForbidden) == std::string::npos) return true;
  const std::string name = header.name.substr(0, header.name.find_first_of(kForbidden));
  getDLELogger().warn("", "The header %s holds a line end or a zero byte and is left out", name.c_str());
  return false;
}

}  // namespace

DownloadPreferences::DownloadPreferences() { connectionCount = kDefaultConnections; }

bool DownloadPreferences::initFromRequest(const DLEParamStruct& request) {
  apply(request.prefs);
  if (!splitURL(request.serverFilePath)) return false;
  if (!request.localFileName.empty()) fileName = request.localFileName;
  if (fileName.empty()) {
    getDLELogger().trace("target file name is not specified and no file name is detected in the url passed to QVR - %s",
                         withoutPassword(request.serverFilePath).c_str());
    return false;
  }
  url = request.serverFilePath;
  folder = request.localFilePath.empty() ? "" : request.localFilePath + "/";
  resumeEnabled = request.resumeEnabled;
  adaptiveThreadCount = request.adaptiveThreadCount;
  const bool hasOwnAgent = !request.userAgent.empty() && canBeSent({"User-Agent", request.userAgent});
  userAgent = hasOwnAgent ? request.userAgent : kDefaultUserAgent;
  return true;
}

void DownloadPreferences::apply(const DLEPrefStruct& prefs) {
  segmentSize = clampSegmentSize(prefs.segmentSize);
  adaptive = prefs.adaptive;
  if (adaptive) getDLELogger().info("Using New Adaptive Algorithm");
  connectionCount = adaptive ? countOr(prefs.connectionCount, kMostAdaptiveConnections, kDefaultAdaptiveConnections)
                             : countOr(prefs.connectionCount, kMostConnections, connectionCount);
  if (!prefs.proxyUserName.empty()) proxyUserName = prefs.proxyUserName;
  if (!prefs.proxyPassword.empty()) proxyPassword = prefs.proxyPassword;
  startAddress = prefs.startAddress;
  bytesToDownload = prefs.bytesToDownload;
  singleStream = prefs.singleStream;
  requestGzip = prefs.requestGzip;
  noRetrial = prefs.noRetrial;
  maxRetryAfter = prefs.maxRetryAfter;
  if (prefs.replaceHeaders) extraHeaders.clear();
  for (const auto& [name, value] : prefs.extraHeaders) extraHeaders[name] = value;
  headersToArray();
}

bool DownloadPreferences::splitURL(const std::string& text) {
  if (text.empty()) {
    getDLELogger().error("", "ERROR: serverfullpath is empty in input structure of DLE");
    return false;
  }
  server = UrlParts::split(text);
  fileName = server.path.substr(server.path.rfind('/') + 1);
  return true;
}

void DownloadPreferences::headersToArray() {
  headerArray_.clear();
  for (const auto& [name, value] : extraHeaders) appendHeader({name, value});
}

void DownloadPreferences::appendHeader(HTTPHeader header) {
  if (canBeSent(header)) headerArray_.push_back(std::move(header));
}

}  // namespace miravel::dle
