// DownloadGlobalData: how a download begins. The probe, the file part, and the choice between a resume and a fresh
// start.
#include <algorithm>
#include <cinttypes>

#include "download/files/file_utils.h"
#include "download/http/probe_retry.h"
#include "download/logger.h"
#include "download/state/global_data.h"

namespace miravel::dle {
namespace {

constexpr const char* kStartKey = "DOWNLOAD_START_ADDRESS";
constexpr const char* kEntityTagKey = "ETAG";
constexpr const char* kFileSizeKey = "FILE_SIZE";
constexpr const char* kBytesKey = "NO_Of_BYTES_TO_DOWNLOAD";
constexpr const char* kSegmentSizeKey = "SEGMENT_SIZE";
constexpr const char* kUrlKey = "SERVER_PATH";

bool fetchSize(HTTPDownloader& http, uint64_t& size, const std::stop_token& stop) {
  ProbeRetry retry;
  while (!http.getRemoteFileSize(size)) {
    if (!retry.mayPass(http.getError())) return false;
    if (retry.isExhausted()) {
      getDLELogger().info("Retry Count: %d reached for retriving file size and total time taken in seconds is %d",
                          retry.failures(), retry.seconds());
      return false;
    }
    getDLELogger().info(
        "some intermittent error while fetching remote file size. Retrying now. Error code is %d and error type is %d",
        retry.error().errorCode, retry.error().errorType);
    if (!ProbeRetry::pause(stop)) return false;
  }
  return true;
}

bool isPassing(DLEErrorKind kind) {
  return kind == DLEErrorKind::ServerUnreachable || std::ranges::count(DLEErrorManager::kIntermittentKinds, kind) > 0;
}

}  // namespace

std::optional<DownloadGlobalData::Probe> DownloadGlobalData::getRemoteFileSize(const std::stop_token& stop) {
  if (probe_) return probe_;
  os::HttpClient connection;
  HTTPDownloader http(connection, proxies, preferences(), stop);
  RemoteFile file;
  if (!fetchSize(http, file.size, stop)) {
    getDLELogger().error("", "failed to retrieve the server file Size");
    client.setLastError(errors.classify(http.getError()));
    return std::nullopt;
  }

  file.entityTag = http.getResponseHeaderValue("ETag");
  saveAnswers({file.entityTag});
  if (file.entityTag.empty()) {
    getDLELogger().trace("failed to retrieve the ETAG header from the head request");
    client.setLastError(errors.classify(http.getError()));
  }
  client.fireText(IDleIntercept::INTERCEPT_LOG_TEXT, "The value of ETAG for the file is " + file.entityTag, stop);

  const bool supportsRanges = file.size > 0 && http.checkByteRangeSupport(file.size, false);
  if (stop.stop_requested()) return std::nullopt;
  probe_ = {file, supportsRanges, isPassing(http.getError().kind)};
  return probe_;
}

bool DownloadGlobalData::initializeFileDownload(const std::stop_token& stop) {
  if (!initialized_) {
    getDLELogger().warn("", "DownloadGlobalData::initializeFileDownload : not initialized");
    return false;
  }
  if (!chooseMode(stop)) return false;
  applyRetryPreferences();
  if (!validateFilePart() || !prepareOutput()) return false;
  bytesDone = 0;
  errors.resetCounters();
  return true;
}

bool DownloadGlobalData::chooseMode(const std::stop_token& stop) {
  fnx::Logger& log = getDLELogger();
  const auto prefs = preferences();
  plan_ = {.segmentSize = prefs->segmentSize, .singleStream = true, .singleStreamByPreference = prefs->singleStream};
  if (prefs->singleStream) {
    if (prefs->requestGzip) {
      changePreferences([](DownloadPreferences& working) { working.appendHeader({"Accept-Encoding", "gzip"}); });
      log.info("Preference: Preference is set for adding compression header");
    }
    log.info("Preference: Client has set the preference for single stream download");
  } else if (const std::optional<Probe> probe = getRemoteFileSize(stop)) {
    plan_.file = probe->file;
    // A single stream would discard what an earlier start has fetched, and that one got its ranges.
    const bool goesByEarlierStart =
        probe->rangeTestWasCutOff && prefs->resumeEnabled && fileExists(prefs->resumePath());
    plan_.singleStream = !probe->supportsRanges && !goesByEarlierStart;
  } else {
    return false;
  }
  saveAnswers({plan_.file.entityTag});
  changePreferences([&](DownloadPreferences& working) { working.singleStreamInEffect = plan_.singleStream; });
  return true;
}

void DownloadGlobalData::applyRetryPreferences() {
  changePreferences([](DownloadPreferences& prefs) {
    if (prefs.noRetrial) {
      prefs.noRetrialInEffect = true;
      getDLELogger().info("Preference: Client has set the preference for No Retrial on Specific HTTP Errors");
    }
    if (prefs.maxRetryAfter != 0 && prefs.maxRetryAfter != DLEPrefStruct::kDefaultMaxRetryAfter) {
      prefs.maxRetryAfterInEffect = prefs.maxRetryAfter;
      getDLELogger().info(
          "Preference: Client has set the preference for Max Retrial Value for Retry-After header handling. Val = %u",
          prefs.maxRetryAfter);
    }
  });
}

bool DownloadGlobalData::validateFilePart() {
  const auto prefs = preferences();
  const uint64_t start = prefs->startAddress;
  const uint64_t bytes = prefs->bytesToDownload;
  const uint64_t size = plan_.file.size;
  getDLELogger().info("Validating preference for startAddress=%" PRIu64 " and bytesToDownload=%" PRIu64
                      " for fileSize=%" PRIu64,
                      start, bytes, size);

  const bool isWholeFile = start == 0 && (bytes == 0 || bytes == size);
  if (!isWholeFile && plan_.singleStream) {
    client.setLastError(DLEErrorType::kFilePartUnsupported, "File part download is not supported by the server");
    return false;
  }
  if (!isWholeFile && (start >= size || bytes > size - start)) {
    client.setLastError(DLEErrorType::kInvalidParameter,
                        "File Part to be downloaded doesn't falls in the range of File size");
    return false;
  }
  plan_.filePartStart = start;
  plan_.bytesToDownload = bytes != 0 ? bytes : size - start;
  return true;
}

bool DownloadGlobalData::prepareOutput() {
  if (!output.adopt(*preferences())) return false;
  plan_.keepsRecords = preferences()->resumeEnabled && !plan_.singleStream;
  const bool freshStart = !plan_.keepsRecords || !canResume();
  changePreferences([&](DownloadPreferences& prefs) { prefs.freshStart = freshStart; });
  if (freshStart) {
    if (!output.createTemporaryFile(plan_.singleStream ? 0 : plan_.bytesToDownload)) return false;
    plan_.keepsRecords = plan_.keepsRecords &&
                         output.createResumeFile(buildResumeHeaders(), static_cast<uint32_t>(plan_.fullSegments()));
  } else if (!output.hasRoomFor(plan_.bytesToDownload)) {
    return false;
  }
  return output.openTemporaryFile();
}

bool DownloadGlobalData::canResume() {
  ResumeHeaders stored;
  if (!output.openEarlierResumeFile(plan_.bytesToDownload, stored)) return false;
  if (compareResumeHeaders(stored)) return true;
  getDLELogger().warn("", "Headers are invalid in ORVD file. The download would resume from start now.");
  return false;
}

ResumeHeaders DownloadGlobalData::buildResumeHeaders() const {
  return {{kStartKey, std::to_string(plan_.filePartStart)},     {kEntityTagKey, plan_.file.entityTag},
          {kFileSizeKey, std::to_string(plan_.file.size)},      {kBytesKey, std::to_string(plan_.bytesToDownload)},
          {kSegmentSizeKey, std::to_string(plan_.segmentSize)}, {kUrlKey, preferences()->url}};
}

bool DownloadGlobalData::compareResumeHeaders(ResumeHeaders stored) const {
  if (stored[kEntityTagKey] != plan_.file.entityTag || stored[kUrlKey] != preferences()->url) {
    getDLELogger().info(
        "Either ETAG value or server URL is changed from the last download. Hence download will resume from start "
        "again");
    return false;
  }
  const struct {
    const char* key;
    uint64_t expected;
    const char* complaint;
  } numbers[] = {
      {kFileSizeKey, plan_.file.size, "File size has changed. Restarting the download"},
      {kSegmentSizeKey, plan_.segmentSize, "segment size has changed. Restarting the download"},
      {kBytesKey, plan_.bytesToDownload, "NoOfBytesToDownload has changed. Restarting the download"},
      {kStartKey, plan_.filePartStart, "start address of downloading has changed now. Restarting the download"},
  };
  for (const auto& [key, expected, complaint] : numbers) {
    uint64_t value = 0;
    parseUnsignedDecimal(stored[key], value);
    if (value != expected) {
      getDLELogger().info("%s", complaint);
      return false;
    }
  }
  return true;
}

}  // namespace miravel::dle
