#include "payload_files.h"

#include <algorithm>

#include "deployment.h"
#include "os/paths.h"
#include "os/text.h"

namespace miravel::standin {
namespace {

void check(const os::Status& status, const std::string& path) {
  if (!status) throw Failure{ExitCode::FileError, path + ": " + status.message()};
}

double percent(uint64_t done, uint64_t total) { return 100.0 * double(done) / double(std::max<uint64_t>(total, 1)); }

// Goes with whatever is still in it, and so does an install folder that has nothing else.
class StagingFolder {
 public:
  explicit StagingFolder(const std::string& installDir)
      : installDir_(installDir), path_(os::joinPath(installDir, ".staging-" + os::newUuid())) {
    check(os::createFolders(path_), installDir);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder() {
    os::removeTree(path_);
    if (os::isFolder(installDir_, os::Links::NoFollow)) os::removeItem(installDir_);
  }

  const std::string& path() const { return path_; }

 private:
  const std::string installDir_;
  const std::string path_;
};

}  // namespace

PayloadFiles::PayloadFiles(const std::string& payloadsFolder) {
  for (const os::FolderEntry& entry : os::listFolder(payloadsFolder).valueOr({})) {
    if (entry.kind != os::FileKind::Folder) continue;
    codes_.push_back(entry.name);
    addPayload(os::joinPath(payloadsFolder, entry.name));
  }
  if (codes_.empty()) throw Failure{ExitCode::BadMedium, "no payload in " + payloadsFolder};
}

void PayloadFiles::addPayload(const std::string& folder) {
  const auto add = [&](const os::WalkEntry& entry) {
    entries_.push_back(entry);
    if (entry.kind == os::FileKind::Regular) bytes_ += os::fileInfo(entry.path).valueOr({}).size;
    return os::Walk::Continue;
  };
  check(os::walkTree(folder, add), folder);
}

void PayloadFiles::copyTo(const std::string& installDir, const Step& step) const {
  const StagingFolder staging(installDir);
  stage(staging.path(), step);
  for (const os::WalkEntry& entry : entries_) {
    const std::string staged = os::joinPath(staging.path(), entry.relativePath);
    const std::string target = os::joinPath(installDir, entry.relativePath);
    if (entry.kind == os::FileKind::Folder) {
      check(os::createFolders(target), target);
    } else if (os::exists(staged, os::Links::NoFollow)) {  // Two payloads may bring the same file.
      check(os::move(staged, target), target);
    }
  }
}

void PayloadFiles::stage(const std::string& staging, const Step& step) const {
  uint64_t copied = 0;
  for (const os::WalkEntry& entry : entries_) {
    const std::string target = os::joinPath(staging, entry.relativePath);
    if (entry.kind == os::FileKind::Folder) {
      check(os::createFolders(target), target);
    } else if (entry.kind == os::FileKind::Regular) {
      const auto progress = [&, before = copied](uint64_t done, uint64_t) {
        copied = before + done;
        step(percent(copied, bytes_));
        return true;
      };
      check(os::copyFile(entry.path, target, {.progress = progress}), entry.path);
    } else {
      check(os::copyTree(entry.path, target), entry.path);
    }
  }
}

void PayloadFiles::removeFrom(const std::string& installDir, const Step& step) const {
  size_t done = 0;
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    const std::string target = os::joinPath(installDir, entry->relativePath);
    const os::Status removed = os::removeItem(target);
    if (removed.error() != ENOENT && removed.error() != ENOTEMPTY) check(removed, target);
    step(percent(++done, entries_.size()));
  }
  if (os::isFolder(installDir, os::Links::NoFollow)) os::removeItem(installDir);
}

}  // namespace miravel::standin
