// Resume files. An input is the file that a download of three segments finds when it starts, from a server on the
// loopback address. The temporary file beside it is right where the input vouches for it and wrong everywhere else, so
// an engine that believes a byte too many ends with a wrong file.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>

#include "download/file_downloader.h"
#include "download/files/resume_file.h"
#include "fuzz/harness.h"
#include "os/files.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace miravel::fuzz {
namespace {

constexpr std::string_view kSignature = "Yarvo_Download_001";
constexpr size_t kRecordDigits = 20;
constexpr uint32_t kSegmentSize = DLEPrefStruct::kMinSegmentSize;
constexpr std::array<uint32_t, 3> kSegmentSizes = {kSegmentSize, kSegmentSize, 1000};
constexpr uint32_t kFileSize = 2 * kSegmentSize + kSegmentSizes.back();
constexpr const char* kUrlPlaceholder = "$URL";

// For each segment, the bytes at its start.
using Progress = std::array<uint32_t, kSegmentSizes.size()>;

uint64_t numberIn(std::string_view text) { return std::strtoull(std::string(text).c_str(), nullptr, 10); }

// One answer for each thing that must be as it was for the records to count.
std::vector<bool> matchesOf(std::string_view input) {
  dle::ResumeHeaders headers = dle::parseResumeHeaders(input).value_or(dle::ResumeHeaders());
  return {input.starts_with(kSignature),
          headers["ETAG"] == "\"v1\"",
          headers["SERVER_PATH"] == kUrlPlaceholder,
          numberIn(headers["FILE_SIZE"]) == kFileSize,
          numberIn(headers["NO_Of_BYTES_TO_DOWNLOAD"]) == kFileSize,
          numberIn(headers["SEGMENT_SIZE"]) == kSegmentSize,
          numberIn(headers["DOWNLOAD_START_ADDRESS"]) == 0};
}

// The most that the records can mean, read without the library.
Progress claimsOf(std::string_view content) {
  Progress claims{};
  for (size_t segment = 0; segment < claims.size(); ++segment) {
    const size_t offset = std::min(kSignature.size() + segment * (kRecordDigits + 1), content.size());
    claims[segment] = std::min<uint64_t>(numberIn(content.substr(offset, kRecordDigits)), kSegmentSizes[segment] + 1);
  }
  return claims;
}

void checkReader(std::string_view input) {
  dle::ORVDFileManager file;
  require(file.init(test::writeFile(test::scratchPath("input"), input)), "the file opens");
  require(file.validateSignature() == input.starts_with(kSignature), "the signature is checked");
  const Progress claims = claimsOf(input);
  for (uint32_t segment = 0; segment < claims.size(); ++segment) {
    uint32_t bytes = 0;
    file.readSegmentProgress(segment, bytes);
    require(bytes == 0 || std::min(bytes, kSegmentSizes[segment] + 1) == claims[segment],
            "a record reads as its number or as 0");
  }

  dle::ResumeHeaders headers;
  if (!file.readHeaders(headers)) return;
  dle::ResumeHeaders again;
  require(file.recreate() && file.writeORVDMetaInfoString(headers, claims.size() - 1) && file.readHeaders(again) &&
              again == headers,
          "headers that were read can be written and read again");
}

std::string temporaryFileFor(const std::string& content, const Progress& claims) {
  std::string bytes = content;
  for (size_t segment = 0; segment < claims.size(); ++segment) {
    const uint32_t size = kSegmentSizes[segment];
    const std::span part(bytes.data() + segment * kSegmentSize, size);
    for (char& byte : part.subspan(claims[segment] <= size ? claims[segment] : 0)) byte = static_cast<char>(~byte);
  }
  return bytes;
}

void checkDownload(std::string_view input, bool recordsCount) {
  static const std::string content = test::randomBytes(kFileSize);
  const test::ScriptedServer server(content);
  const std::string resumeFile = filledIn(input, kUrlPlaceholder, server.url());
  const std::string folder = test::scratchPath("download");
  os::removeTree(folder);
  test::writeFile(folder + "/file.bin.orvdownload.orvd", resumeFile);
  test::writeFile(folder + "/file.bin.orvdownload",
                  temporaryFileFor(content, recordsCount ? claimsOf(resumeFile) : Progress()));

  FileDownloader downloader;
  downloader.init({.serverFilePath = server.url(), .localFilePath = folder, .prefs = {.segmentSize = kSegmentSize}});
  require(downloader.startDownload() == DLE_SUCCESS, "no resume file keeps a download from starting");
  DLEProgressStruct progress;
  test::eventually([&] {
    downloader.getStatus(progress);
    return progress.state != DownloadState::Running && progress.state != DownloadState::Stopping;
  });
  require(progress.state == DownloadState::Completed && progress.bytesDone == kFileSize, "the download completes");
  require(test::readFile(folder + "/file.bin") == content, "the download is the server's file");
}

}  // namespace

void tryInput(std::string_view input) {
  checkReader(input);

  // A download takes far longer than the rest, so it is made once for all inputs that say the same.
  static std::set<std::pair<std::vector<bool>, Progress>> tried;
  const std::vector<bool> matches = matchesOf(input);
  const bool recordsCount = std::ranges::count(matches, false) == 0;
  const Progress claims = claimsOf(input);
  const bool claimsAnything = claims != Progress();
  if (tried.emplace(matches, recordsCount ? claims : Progress{claimsAnything}).second) {
    checkDownload(input, recordsCount);
  }
}

}  // namespace miravel::fuzz
