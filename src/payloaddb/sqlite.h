// Owners for SQLite's objects, and the map from its result codes to ours.
#pragma once

#include <chrono>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace miravel::payloaddb {

struct SqliteDeleter {
  void operator()(sqlite3* connection) const;
  void operator()(sqlite3_stmt* statement) const;
  void operator()(char* text) const;
};

// A connection is used by one thread at a time.
using Connection = std::unique_ptr<sqlite3, SqliteDeleter>;
using Statement = std::unique_ptr<sqlite3_stmt, SqliteDeleter>;
using SqliteText = std::unique_ptr<char, SqliteDeleter>;

int lorniSQLiteErrorMap(int sqliteCode);

// How long a connection waits for another's lock.
inline constexpr std::chrono::seconds kBusyTimeout(2);

// Gives one of our codes.
int openConnection(const std::string& path, int openFlags, Connection& out);

}  // namespace miravel::payloaddb
