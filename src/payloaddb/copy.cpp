#include "payloaddb/copy.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "miravel/lorn.h"
#include "os/files.h"
#include "payloaddb/files.h"
#include "payloaddb/sqlite.h"

namespace miravel::payloaddb {
namespace {

using Progress = std::function<int(double)>;

constexpr int64_t kBlockSize = 16384;

// A backup must not replace a good copy with a damaged source, and must not hold up the commit that refreshes it: while
// another program holds the database, the old copy serves until a later commit.
enum class Purpose { Copy, Backup };

// The bytes come through SQLite's own descriptor: closing one of ours would drop every lock that this process holds on
// the file, also those of sessions on other threads.
CopyResult copyBlocks(sqlite3* connection, const os::Descriptor& target, Purpose purpose, const Progress& progress) {
  sqlite3_file* file = nullptr;
  sqlite3_int64 total = 0;
  if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file->pMethods->xFileSize(file, &total) != SQLITE_OK) {
    return CopyResult::Failed;
  }
  // SQLite takes a file that was cut to nothing for a new database.
  if (total == 0 && purpose == Purpose::Backup) return CopyResult::Failed;

  std::array<char, kBlockSize> block;
  for (int64_t done = 0; done < total;) {
    const auto size = static_cast<int>(std::min<int64_t>(kBlockSize, total - done));
    if (file->pMethods->xRead(file, block.data(), size, done) != SQLITE_OK) return CopyResult::Failed;
    if (!target.write(std::string_view(block.data(), size))) return CopyResult::Failed;
    done += size;
    if (progress(static_cast<double>(done) * 100.0 / static_cast<double>(total)) != 0) return CopyResult::Cancelled;
  }
  return CopyResult::Copied;
}

CopyResult copyUnderReadLock(const std::string& source, const os::Descriptor& target, Purpose purpose,
                             const Progress& progress) {
  Connection connection;
  if (openConnection(source, LORN_OPEN_READ_ONLY, connection) != LORN_OK) return CopyResult::Failed;
  if (purpose == Purpose::Backup) sqlite3_busy_timeout(connection.get(), 0);
  // Writers cannot commit from the first read until the connection is closed.
  const int code = sqlite3_exec(connection.get(), "BEGIN; PRAGMA schema_version", nullptr, nullptr, nullptr);
  const bool isDamaged = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
  if (isDamaged ? purpose == Purpose::Backup : code != SQLITE_OK) return CopyResult::Failed;
  return copyBlocks(connection.get(), target, purpose, progress);
}

CopyResult copy(const std::string& source, const std::string& target, Purpose purpose, const Progress& progress) {
  if (!os::isRegularFile(source)) return CopyResult::Failed;
  auto aside = os::AtomicFile::create(target);
  if (!aside) return CopyResult::Failed;
  const CopyResult result = copyUnderReadLock(source, aside->descriptor(), purpose, progress);
  if (result != CopyResult::Copied) return result;
  return aside->descriptor().setMode(kDatabaseMode) && aside->commit() ? CopyResult::Copied : CopyResult::Failed;
}

}  // namespace

CopyResult lorniCopyFileWithProgress(const std::string& source, const std::string& target, const Progress& progress) {
  return copy(source, target, Purpose::Copy, progress);
}

bool lorniCopyDatabaseFile(const std::string& source, const std::string& target) {
  return copy(source, target, Purpose::Backup, [](double) { return 0; }) == CopyResult::Copied;
}

}  // namespace miravel::payloaddb
