// Brings a medium's catalogue into the machine's media database: the first by copying, later ones by merging.
#include <sqlite3.h>

#include <string>

#include "miravel/mdb.h"
#include "os/files.h"
#include "os/paths.h"
#include "payloaddb/copy.h"
#include "payloaddb/files.h"
#include "payloaddb/session.h"

namespace miravel::payloaddb {
namespace {

// The versions describe a file's own schema, which a merge does not change.
bool isVersionRow(const char* table, std::span<const char* const> row) {
  if (sqlite3_stricmp(table, "rvt_meta") != 0 || !row[0]) return false;
  const std::string_view key = row[0];
  return key == kVersionKey || key == kCompatibilityKey;
}

// "'a', 'it''s', ''", the last being a NULL.
std::string valueList(std::span<const char* const> row) {
  std::string list;
  for (const char* cell : row) {
    list += list.empty() ? "'" : ", '";
    for (const char character : std::string_view(cell ? cell : "")) list.append(character == '\'' ? 2 : 1, character);
    list += '\'';
  }
  return list;
}

// The table names come from the medium, so each statement quotes them.
class Merge {
 public:
  Merge(LorniDataStore& source, LorniDataStore& local, mdbProgressCallback progress)
      : source_(source), local_(local), progress_(progress) {}

  int run() {
    lornList tables = nullptr;
    if (const int code = source_.queryList(&tables, "SELECT tbl_name FROM sqlite_master WHERE type = 'table'")) {
      return code;
    }
    for (const char* table : entries(tables)) {
      if (const int code = countRows(table)) return code;
    }
    for (const char* table : entries(tables)) {
      if (const int code = copyRows(table)) return code;
    }
    return LORN_OK;
  }

 private:
  int countRows(const char* table) {
    const char* count = nullptr;
    if (const int code = source_.querySingle(&count, "SELECT COUNT(*) FROM \"%w\"", table)) return code;
    total_ += leadingNumber(count);
    return report();
  }

  int copyRows(const char* table) {
    Rows rows;
    if (const int code = allowNotFound(source_.queryRows(rows, "SELECT * FROM \"%w\"", table))) return code;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (const int code = copyRow(table, rows[i])) return code;
      ++done_;
      if (const int code = report()) return code;
    }
    return report();
  }

  int copyRow(const char* table, std::span<const char* const> row) {
    if (isVersionRow(table, row)) return LORN_OK;
    return local_.queryNR("INSERT OR REPLACE INTO \"%w\" VALUES(%s)", table, valueList(row));
  }

  int report() const {
    const double percent = total_ == 0 ? 0.0 : static_cast<double>(done_) * 100.0 / static_cast<double>(total_);
    return progress_(percent) == 0 ? LORN_OK : LORN_CANCELLED;
  }

  LorniDataStore& source_;
  LorniDataStore& local_;
  mdbProgressCallback progress_;
  int64_t total_ = 0;
  int64_t done_ = 0;
};

int mergeFrom(const std::string& sourceFolder, mdbProgressCallback progress) {
  ScopedSession local(kMediaDatabase, LORN_OPEN_READ_WRITE);
  if (const int code = local.status()) return code;
  LorniDataStore source(sourceFolder, kMediaDatabase.file,
                        {.skipSetAccess = true, .checkSchema = false, .openFlags = SQLITE_OPEN_READWRITE});
  if (const int code = source.status()) return code;

  const int code = Merge(source, *local.get()->store, progress).run();
  // After any other failure, the rows merged so far are kept.
  if (code == LORN_CANCELLED) mdbSessionRollback(local.get());
  const int closeCode = local.close();
  return code != LORN_OK ? code : closeCode;
}

int update(const std::string& sourceFolder, mdbProgressCallback progress) {
  const std::string source = os::joinPath(sourceFolder, kMediaDatabase.file);
  if (!lorniPathExists(sourceFolder) || !lorniFileExists(source)) return LORN_NOT_FOUND;

  const auto localFolder = kMediaDatabase.folderPath();
  std::string local;
  if (!localFolder || !lorniPathAppend(*localFolder, kMediaDatabase.file, local)) return LORN_FAILED;
  if (!os::isFolder(*localFolder)) {
    if (const int code = lorniCreatePath(*localFolder)) return code;
  }

  // An open before the first medium leaves an empty file, which has no tables to merge into.
  const auto info = os::fileInfo(local, os::Links::NoFollow);
  if (info && info->kind == os::FileKind::Regular && info->size > 0) return mergeFrom(sourceFolder, progress);

  const CopyResult result = lorniCopyFileWithProgress(source, local, progress);
  if (result == CopyResult::Cancelled) return LORN_CANCELLED;
  return result == CopyResult::Copied ? LORN_OK : LORN_COPY_FAILED;
}

}  // namespace
}  // namespace miravel::payloaddb

int UpdateLocalMediaDB(const char* sourceFolder, mdbProgressCallback progress) {
  if (!sourceFolder) return LORN_BAD_ARGUMENT;
  if (!progress) progress = [](double) { return 0; };
  return miravel::payloaddb::guarded([&]() -> int {
    if (progress(0.0) != 0) return LORN_CANCELLED;
    const int code = miravel::payloaddb::update(sourceFolder, progress);
    progress(100.0);
    return code;
  });
}
