#include "download/download_fixture.h"

#include <algorithm>

#include "download/logger.h"
#include "os/clock.h"
#include "os/files.h"

namespace miravel {

int RecordingClient::execute(InterceptType type, const void* data, unsigned int length) {
  EXPECT_EQ(++running_, 1) << "callbacks overlap";
  std::function<int(const void*, unsigned int)> hook;
  {
    const std::lock_guard lock(mutex_);
    types_.push_back(type);
    if (type == INTERCEPT_ERROR) errors_.push_back(*static_cast<const ErrorStruct*>(data));
    if (type == INTERCEPT_PROGRESS) progress_.push_back(*static_cast<const DLEProgressStruct*>(data));
    if (type == INTERCEPT_LOG_TEXT || type == INTERCEPT_COMPLETED) {
      texts_.emplace_back(static_cast<const char*>(data), length);
    }
    hook = hooks_[type];
  }
  const int answer = hook ? hook(data, length) : 0;
  --running_;
  return answer;
}

void RecordingClient::on(InterceptType type, Hook hook) {
  const std::lock_guard lock(mutex_);
  if (hook) {
    hooks_[type] = [hook = std::move(hook)](const void* data, unsigned int) { return hook(data); };
  } else {
    hooks_.erase(type);
  }
}

void RecordingClient::onSegment(InterceptType type, const std::function<int(const DLESegmentStruct&)>& hook) {
  on(type, [hook](const void* data) { return hook(*static_cast<const DLESegmentStruct*>(data)); });
}

void RecordingClient::onText(InterceptType type, const std::function<int(const std::string&)>& hook) {
  const std::lock_guard lock(mutex_);
  hooks_[type] = [hook](const void* data, unsigned int length) {
    return hook(std::string(static_cast<const char*>(data), length));
  };
}

std::vector<int> RecordingClient::types() const {
  const std::lock_guard lock(mutex_);
  return types_;
}

size_t RecordingClient::count(InterceptType type) const { return std::ranges::count(types(), type); }

std::vector<std::string> RecordingClient::texts() const {
  const std::lock_guard lock(mutex_);
  return texts_;
}

std::vector<ErrorStruct> RecordingClient::errors() const {
  const std::lock_guard lock(mutex_);
  return errors_;
}

std::vector<DLEProgressStruct> RecordingClient::progress() const {
  const std::lock_guard lock(mutex_);
  return progress_;
}

Download::Download() {
  os::setClockSpeed(kClockSpeed);
  // An earlier test of this process may have opened the log in its own home.
  dle::destroyDLELogger();
  initDLELibrary(library);
}

Download::~Download() {
  downloader.reset();
  deinitDLELibrary(library);
}

void Download::prepare() {
  downloader.reset();
  ASSERT_EQ(createFileDownloader(library.get(), downloader), DLE_SUCCESS);
  ASSERT_EQ(downloader->init(request), DLE_SUCCESS);
  for (int type = IDleIntercept::INTERCEPT_LOG_TEXT; type <= IDleIntercept::INTERCEPT_THROUGHPUT_STATS; ++type) {
    downloader->addIntercept(static_cast<IDleIntercept::InterceptType>(type), &client);
  }
}

void Download::start() {
  prepare();
  ASSERT_EQ(downloader->startDownload(), DLE_SUCCESS) << lastError().errorType << " " << lastError().errorCode;
}

DownloadState Download::settle() const {
  using enum DownloadState;
  DownloadState state = Running;
  EXPECT_TRUE(test::eventually([&] {
    state = status().state;
    return state != Running && state != PauseRequested && state != Stopping;
  }));
  return state;
}

DownloadState Download::run() {
  start();
  return settle();
}

void Download::reset() {
  downloader.reset();
  os::removeTree(folder);
}

DLEProgressStruct Download::status() const {
  DLEProgressStruct progress;
  downloader->getStatus(progress);
  return progress;
}

ErrorStruct Download::lastError() const {
  ErrorStruct error;
  downloader->getLastError(error);
  return error;
}

std::string Download::engineLog() {
  return test::readFile(test::homePath("Library/Logs/NimbrelCloud/KNB/YarvoDownload/VKM.log"));
}

std::vector<std::string> Download::filesInFolder() const {
  std::vector<std::string> names;
  for (const os::FolderEntry& entry : os::listFolder(folder).valueOr({})) names.push_back(entry.name);
  return names;
}

std::multiset<uint64_t> Download::fetchedOffsets(size_t skipped) const {
  std::multiset<uint64_t> offsets;
  const std::vector<Request> fetches = server.fetches();
  for (size_t index = skipped; index < fetches.size(); ++index) offsets.insert(fetches[index].first.value_or(0));
  return offsets;
}

testing::AssertionResult Download::targetHolds(const std::string& content) const {
  const auto actual = os::readFile(target);
  if (!actual) return testing::AssertionFailure() << "no target; last error " << lastError().errorType;
  if (*actual == content) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the target has " << actual->size() << " bytes for " << content.size()
                                     << " and differs at "
                                     << std::ranges::mismatch(*actual, content).in1 - actual->begin();
}

testing::AssertionResult Download::completes() {
  if (const DownloadState state = settle(); state != DownloadState::Completed) {
    return testing::AssertionFailure() << "state " << static_cast<int>(state) << ", error " << lastError().errorType
                                       << ", code " << lastError().errorCode;
  }
  return targetHolds(server.content());
}

void Download::spoil(uint64_t offset, int times, const std::function<void(Reply&)>& change) {
  const std::string origin = server.url("");
  ASSERT_TRUE(request.serverFilePath.starts_with(origin)) << request.serverFilePath;
  const std::string path = request.serverFilePath.substr(origin.size() - 1);
  server.script([=](const Request& asked, Reply& reply) mutable {
    if (asked.target == path && asked.fetchesContent() && asked.first.value_or(0) == offset && times-- > 0) {
      change(reply);
    }
  });
}

}  // namespace miravel
