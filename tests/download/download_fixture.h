// One downloader, a scripted server with a file of a few small segments, and a client that records the callbacks.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "download/file_downloader.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace miravel {

using Request = test::ScriptedServer::Request;
using Reply = test::ScriptedServer::Reply;

class RecordingClient : public IDleIntercept {
 public:
  using Hook = std::function<int(const void* data)>;

  int execute(InterceptType type, const void* data, unsigned int length) override;

  // Runs inside the callbacks of the type, and gives their answer.
  void on(InterceptType type, Hook hook);
  void onSegment(InterceptType type, const std::function<int(const DLESegmentStruct&)>& hook);
  void onText(InterceptType type, const std::function<int(const std::string&)>& hook);

  std::vector<int> types() const;
  size_t count(InterceptType type) const;
  std::vector<std::string> texts() const;
  std::vector<ErrorStruct> errors() const;
  std::vector<DLEProgressStruct> progress() const;

 private:
  mutable std::mutex mutex_;
  std::map<InterceptType, std::function<int(const void* data, unsigned int length)>> hooks_;
  std::vector<int> types_;
  std::vector<std::string> texts_;
  std::vector<ErrorStruct> errors_;
  std::vector<DLEProgressStruct> progress_;
  std::atomic<int> running_ = 0;
};

class Download : public testing::Test {
 protected:
  // Two chunks and a half, so that a segment can be partly written.
  static constexpr uint32_t kSegment = 640 * 1024;
  static constexpr uint32_t kChunk = 256 * 1024;
  static constexpr size_t kFileSize = 3 * kSegment + 1000;
  // The monitor decides on errors twice a second. The time-outs of 101 s still leave a busy machine ten.
  static constexpr int kClockSpeed = 10;

  Download();
  ~Download() override;

  // A new downloader for `request`, with the client registered for every type.
  void prepare();
  void start();
  // Waits until the download is paused or has ended.
  DownloadState settle() const;
  DownloadState run();
  // For the next case of a table: no downloader, no files.
  void reset();

  DLEProgressStruct status() const;
  ErrorStruct lastError() const;
  static std::string engineLog();
  std::vector<std::string> filesInFolder() const;
  std::multiset<uint64_t> fetchedOffsets(size_t skipped = 0) const;
  testing::AssertionResult targetHolds(const std::string& content) const;
  testing::AssertionResult completes();

  // Applies `change` to the first `times` replies that carry content from `offset` on, for the path that `request`
  // names now. A download under a path of its own is safe from requests that an earlier one left behind.
  void spoil(uint64_t offset, int times, const std::function<void(Reply&)>& change);
  static constexpr int kAlways = 1'000'000;

  test::ScriptedServer server{test::randomBytes(kFileSize)};
  const std::string folder = test::scratchPath("downloads");
  const std::string target = folder + "/file.bin";
  const std::string temporary = target + ".orvdownload";
  const std::string resumeFile = temporary + ".orvd";
  // A fixed number of connections, so that a slow machine does not change the requests that a test counts.
  DLEParamStruct request{.serverFilePath = server.url(),
                         .localFilePath = folder,
                         .prefs = {.segmentSize = kSegment},
                         .adaptiveThreadCount = false};
  RecordingClient client;
  std::unique_ptr<DLELibRef> library;
  std::shared_ptr<FileDownloader> downloader;
};

MATCHER_P3(IsError, type, code, category, "") {
  *result_listener << "type " << arg.errorType << ", code " << arg.errorCode << ", category "
                   << static_cast<int>(arg.errorCategory) << ", " << arg.errorMessage;
  return arg.errorType == type && arg.errorCode == code && arg.errorCategory == category;
}

}  // namespace miravel
