// One SQLite connection to one database file: opening with stepwise schema upgrades, formatted queries, and the
// transaction that the first write opens. A store is used by one thread at a time and owns every text and list that it
// hands out. Failures are the result codes of miravel/lorn.h; the queries throw nothing.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "miravel/lorn.h"
#include "payloaddb/schemas.h"
#include "payloaddb/sqlite.h"

namespace miravel::payloaddb {

// An arena: nothing is freed before the pool is.
class LorniPool {
 public:
  // Zero-filled. Null when the heap refuses.
  void* malloc(size_t size) noexcept;

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

// Selects the newest version that we know, and the one assumed for a file that names none.
enum class schemaType { Services, Payload, Media };

// The answer to a select, row after row. A NULL is a null pointer.
struct Rows {
  std::vector<const char*> cells;
  size_t columns = 0;

  size_t size() const { return cells.empty() ? 0 : cells.size() / columns; }
  std::span<const char* const> operator[](size_t row) const { return std::span(cells).subspan(row * columns, columns); }
};

class LorniDataStore {
 public:
  struct Options {
    SchemaTable schemas;
    schemaType type = schemaType::Services;
    bool worldWritable = false;
    bool skipSetAccess = false;
    bool checkSchema = true;
    int openFlags = LORN_OPEN_READ_WRITE;
  };

  // A closed store.
  LorniDataStore() = default;
  // Opens at once.
  LorniDataStore(std::string dir, std::string file, const Options& options);

  // LORN_OK while open, LORN_FAILED once closed, or the code with which the open failed.
  int status() const { return status_; }
  // Rolls back what was not committed.
  int dbClose();
  int commit();
  int rollback();
  // Runs the step that leads to `version`, all of it or nothing, unless the file has reached that version.
  int loadSchema(int version);
  // Several statements, taken as they stand.
  int runScript(const char* sql);

  // The formats are SQLite's: '%q' for a text and "%w" for a name, each inside its quotes. A null text among the
  // arguments gives LORN_BAD_ARGUMENT, and a select without a row gives LORN_NOT_FOUND.

  template <typename... Arguments>
  int queryNR(const char* format, const Arguments&... arguments) {
    Statement statement;
    if (const int code = prepare(statement, format, arguments...)) return code;
    return run(statement);
  }

  // The first column of the first row; a NULL there counts as no row. After a failure, `out` is null or empty.
  template <typename... Arguments>
  int querySingle(const char** out, const char* format, const Arguments&... arguments) {
    if (!out) return LORN_BAD_ARGUMENT;
    *out = "";
    Statement statement;
    if (const int code = prepare(statement, format, arguments...)) return code;
    return readSingle(statement, *out);
  }

  // Every column of every row; a NULL is listed as the empty text. After a failure, `out` is the empty list.
  template <typename... Arguments>
  int queryList(lornList* out, const char* format, const Arguments&... arguments) {
    if (!out) return LORN_BAD_ARGUMENT;
    *out = kEmptyList;
    Rows rows;
    if (const int code = queryRows(rows, format, arguments...)) return code;
    return makeList(rows, *out);
  }

  template <typename... Arguments>
  int queryRows(Rows& out, const char* format, const Arguments&... arguments) {
    Statement statement;
    if (const int code = prepare(statement, format, arguments...)) return code;
    return readRows(statement, out);
  }

  // These live as long as the store, and are null when the heap refuses.
  template <typename Item = char>
  Item* allocBuffer(size_t count) {
    return static_cast<Item*>(pool_.malloc(count * sizeof(Item)));
  }
  const char* keep(std::string_view text);

 private:
  static constexpr const char* kEmptyList[] = {nullptr};

  // The only kinds of argument that a format takes.
  static const char* plain(const char* text) { return text; }
  static const char* plain(const std::string& text) { return text.c_str(); }
  static int plain(int number) { return number; }
  static long plain(long number) { return number; }
  static bool isNull(const char* text) { return text == nullptr; }
  static bool isNull(long /*number*/) { return false; }

  template <typename... Arguments>
  int prepare(Statement& out, const char* format, const Arguments&... arguments) {
    if ((isNull(plain(arguments)) || ...)) return LORN_BAD_ARGUMENT;
    return prepareFormatted(&out, format, plain(arguments)...);
  }
  int prepareFormatted(Statement* out, const char* format, ...);

  int dbOpen(int openFlags);
  int upgradeSchema();
  int readVersion(const char* key, int& version);
  bool inTransaction() const;

  static int run(const Statement& statement);
  int readSingle(const Statement& statement, const char*& out);
  int readRows(const Statement& statement, Rows& out);
  int readColumn(const Statement& statement, int column, const char*& out);
  int makeList(const Rows& rows, lornList& out);

  int status_ = LORN_FAILED;
  Connection db_;
  LorniPool pool_;
  std::string dir_;
  std::string file_;
  Options options_;
};

// A null-terminated list as a range. A null list is empty.
std::span<const char* const> entries(lornList list);

// The number that a text begins with; 0 for a null text or one that begins with none.
int leadingNumber(const char* text);

}  // namespace miravel::payloaddb
