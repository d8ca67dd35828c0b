#include "payloaddb/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <new>

#include "os/files.h"
#include "payloaddb/files.h"

namespace miravel::payloaddb {
namespace {

struct Versions {
  int newest;
  int assumed;
};

// By schemaType. The first media databases had no version row.
constexpr Versions kVersions[] = {{2, 0}, {1, 0}, {3, 1}};

bool isWrite(std::string_view sql) {
  return sql.starts_with("INSERT ") || sql.starts_with("UPDATE ") || sql.starts_with("DELETE ");
}

// The integer of a version text's leading digits, so that " 2" or "+2" reads as 0 rather than as a number.
int versionNumber(const char* text) {
  long value = 0;
  for (; text && *text >= '0' && *text <= '9'; ++text) value = std::min<long>(value * 10 + (*text - '0'), INT_MAX);
  return static_cast<int>(value);
}

}  // namespace

void* LorniPool::malloc(size_t size) noexcept {
  try {
    return blocks_.emplace_back(std::make_unique<std::byte[]>(size)).get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

LorniDataStore::LorniDataStore(std::string dir, std::string file, const Options& options)
    : dir_(std::move(dir)), file_(std::move(file)), options_(options) {
  status_ = dbOpen(options.openFlags);
  if (status_ != LORN_OK) {
    db_.reset();
  } else if (!options.skipSetAccess) {
    lorniSetDbAccess(dir_, file_, options.worldWritable);
  }
}

int LorniDataStore::dbOpen(int openFlags) {
  std::string path;
  if (!lorniPathAppend(dir_, file_, path)) return LORN_BAD_ARGUMENT;
  // One look at the path: another opener may create the file at any moment.
  const auto found = os::fileInfo(path, os::Links::NoFollow);
  if (found && found->kind != os::FileKind::Regular) return LORN_FAILED;
  if (const int code = found ? LORN_OK : lorniCreatePath(dir_)) return code;
  if (const int code = openConnection(path, openFlags, db_)) return code;
  status_ = LORN_OK;
  return options_.checkSchema ? upgradeSchema() : LORN_OK;
}

int LorniDataStore::upgradeSchema() {
  const auto [newest, assumed] = kVersions[static_cast<size_t>(options_.type)];
  int version = assumed;
  int compatibility = assumed;
  int code = readVersion(kVersionKey, version);
  if (code == LORN_OK) code = readVersion(kCompatibilityKey, compatibility);
  // A missing row or table is an old or a new file. Anything else means that we cannot read it.
  if (code != LORN_OK && code != LORN_NOT_FOUND && code != LORN_SQLITE_ERROR) return code;
  if (compatibility > newest) return LORN_SCHEMA_TOO_NEW;

  for (int reached = version; reached < newest; ++reached) {
    // A file that cannot be upgraded at all, such as one that we may only read, is still good at its old version.
    if (const int failure = loadSchema(reached + 1)) return reached == version ? LORN_OK : failure;
  }
  return LORN_OK;
}

int LorniDataStore::readVersion(const char* key, int& version) {
  const char* text = nullptr;
  const int code = querySingle(&text, "SELECT value FROM rvt_meta WHERE key = '%q'", key);
  if (code == LORN_OK) version = versionNumber(text);
  return code;
}

int LorniDataStore::loadSchema(int version) {
  if (!db_) return LORN_FAILED;
  if (version < 1) return LORN_BAD_ARGUMENT;
  if (static_cast<size_t>(version) > options_.schemas.size()) return LORN_MISSING;

  const SchemaStep step = options_.schemas[version - 1];
  if (step.empty()) return LORN_OK;

  // Others may be opening the same file: wait for the write lock, and then see whether the step is still due.
  if (queryNR("BEGIN IMMEDIATE") != LORN_OK) return LORN_FAILED;
  int reached = 0;
  readVersion(kVersionKey, reached);
  const auto succeeds = [this](const char* script) { return runScript(script) == LORN_OK; };
  const int code = reached >= version || std::ranges::all_of(step, succeeds) ? queryNR("COMMIT") : LORN_FAILED;
  if (code != LORN_OK) rollback();
  return code;
}

int LorniDataStore::runScript(const char* sql) {
  if (status_ != LORN_OK) return status_;
  return lorniSQLiteErrorMap(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr));
}

int LorniDataStore::dbClose() {
  if (!db_) return LORN_OK;
  status_ = LORN_FAILED;
  return lorniSQLiteErrorMap(sqlite3_close(db_.release()));
}

bool LorniDataStore::inTransaction() const { return db_ && sqlite3_get_autocommit(db_.get()) == 0; }

int LorniDataStore::commit() { return inTransaction() ? queryNR("COMMIT") : LORN_OK; }

int LorniDataStore::rollback() { return inTransaction() ? queryNR("ROLLBACK") : LORN_OK; }

int LorniDataStore::prepareFormatted(Statement* out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const SqliteText text(sqlite3_vmprintf(format, arguments));
  va_end(arguments);
  if (!text) return LORN_NO_MEMORY;

  const std::string_view sql = text.get();
  if (status_ != LORN_OK) return sql.starts_with("SELECT") ? LORN_NOT_FOUND : status_;
  if (isWrite(sql) && !inTransaction()) {
    if (const int code = queryNR("BEGIN")) return code;
  }
  // This form prepares the statement again when another program has changed the schema meanwhile.
  sqlite3_stmt* statement = nullptr;
  const int code = sqlite3_prepare_v2(db_.get(), text.get(), -1, &statement, nullptr);
  out->reset(statement);
  return lorniSQLiteErrorMap(code);
}

int LorniDataStore::run(const Statement& statement) {
  int step = SQLITE_ROW;
  while (step == SQLITE_ROW) step = sqlite3_step(statement.get());
  return lorniSQLiteErrorMap(step);
}

int LorniDataStore::readSingle(const Statement& statement, const char*& out) {
  out = nullptr;
  const int step = sqlite3_step(statement.get());
  const int code = step == SQLITE_ROW ? readColumn(statement, 0, out) : lorniSQLiteErrorMap(step);
  return code == LORN_OK && !out ? LORN_NOT_FOUND : code;
}

int LorniDataStore::readRows(const Statement& statement, Rows& out) try {
  Rows rows;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const int columns = sqlite3_column_count(statement.get());
    rows.columns = columns;
    for (int column = 0; column < columns; ++column) {
      if (const int code = readColumn(statement, column, rows.cells.emplace_back())) return code;
    }
  }
  if (const int code = lorniSQLiteErrorMap(step)) return code;
  out = std::move(rows);
  return out.cells.empty() ? LORN_NOT_FOUND : LORN_OK;
} catch (const std::bad_alloc&) {
  return LORN_NO_MEMORY;
}

int LorniDataStore::readColumn(const Statement& statement, int column, const char*& out) {
  if (sqlite3_column_type(statement.get(), column) == SQLITE_NULL) return LORN_OK;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
  out = text ? keep(text) : nullptr;
  return out ? LORN_OK : LORN_NO_MEMORY;
}

int LorniDataStore::makeList(const Rows& rows, lornList& out) {
  auto* list = allocBuffer<const char*>(rows.cells.size() + 1);
  if (!list) return LORN_NO_MEMORY;
  std::ranges::transform(rows.cells, list, [](const char* cell) { return cell ? cell : ""; });
  out = list;
  return LORN_OK;
}

const char* LorniDataStore::keep(std::string_view text) {
  char* copy = allocBuffer(text.size() + 1);
  if (copy) text.copy(copy, text.size());
  return copy;
}

std::span<const char* const> entries(lornList list) {
  size_t count = 0;
  while (list && list[count]) ++count;
  return {list, count};
}

int leadingNumber(const char* text) {
  return text ? static_cast<int>(std::clamp<long>(std::strtol(text, nullptr, 10), INT_MIN, INT_MAX)) : 0;
}

}  // namespace miravel::payloaddb
