#include "payloaddb/sqlite.h"

#include <sqlite3.h>

#include "miravel/lorn.h"
#include "os/clock.h"

namespace miravel::payloaddb {
namespace {

static_assert(LORN_OPEN_READ_ONLY == SQLITE_OPEN_READONLY);
static_assert(LORN_OPEN_READ_WRITE == (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));

}  // namespace

void SqliteDeleter::operator()(sqlite3* connection) const { sqlite3_close(connection); }

void SqliteDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

void SqliteDeleter::operator()(char* text) const { sqlite3_free(text); }

int lorniSQLiteErrorMap(int sqliteCode) {
  switch (sqliteCode) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return LORN_OK;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return LORN_NO_PERMISSION;
    case SQLITE_BUSY:
      return LORN_BUSY;
    case SQLITE_NOMEM:
      return LORN_NO_MEMORY;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_NOTADB:
      return LORN_IO_ERROR;
    case SQLITE_NOTFOUND:
    case SQLITE_EMPTY:
      return LORN_NOT_FOUND;
    case SQLITE_CONSTRAINT:
      return LORN_CONSTRAINT;
    default:
      return LORN_SQLITE_ERROR;
  }
}

int openConnection(const std::string& path, int openFlags, Connection& out) {
  sqlite3* opened = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &opened, openFlags | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(opened);
  if (code != SQLITE_OK) return lorniSQLiteErrorMap(code);

  const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(os::realDuration(kBusyTimeout));
  sqlite3_busy_timeout(opened, static_cast<int>(timeout.count()));
  out = std::move(connection);
  return LORN_OK;
}

}  // namespace miravel::payloaddb
