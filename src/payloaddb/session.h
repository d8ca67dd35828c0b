// The session behind the exported handle, the five databases that one can be opened on, and what all exported functions
// have in common. Nothing here throws, except where it hands back a std::string.
#pragma once

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "miravel/lorn.h"
#include "payloaddb/store.h"

namespace miravel::payloaddb {

enum class SessionKind { Lorn = 0, Rvt = 1, Cache = 2, MediaOrPayload = 4 };

}  // namespace miravel::payloaddb

struct lornSession {
  std::unique_ptr<miravel::payloaddb::LorniDataStore> store;
  miravel::payloaddb::SessionKind kind;
};

namespace miravel::payloaddb {

// Runs the body of an exported function, which must let no exception out.
template <typename Body>
int guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return LORN_NO_MEMORY;
  } catch (const std::exception&) {
    return LORN_FAILED;
  }
}

struct Database {
  const char* folder;  // Below the base folder.
  const char* file;
  const SchemaTable& schemas;
  schemaType type;
  SessionKind kind;
  bool worldWritable = false;

  // None when the base folder is not found or the path is too long.
  std::optional<std::string> folderPath() const;
  // None unless the file is there.
  std::optional<std::string> existingPath() const;

  int open(lornSession** session, int openFlags) const;
  int openExisting(lornSession** session, int openFlags) const;
  int lastModified(time_t* modified) const;
  int backUp() const;
  // The same database in the folder "backup".
  constexpr Database backup() const { return {"backup", file, schemas, type, kind}; }
};

inline constexpr Database kMediaDatabase{"lorn", "Media_db.db", gMdbSchemas, schemaType::Media,
                                         SessionKind::MediaOrPayload};
inline constexpr Database kPayloadDatabase{"lorn", "pdb.db", gPdbSchemas, schemaType::Payload,
                                           SessionKind::MediaOrPayload};
inline constexpr Database kLornDatabase{"lorn", "lorn.db", gLornSchemas, schemaType::Services, SessionKind::Lorn};
inline constexpr Database kRvtDatabase{"Yarvo RVT", "rvt.db", gRvtSchemas, schemaType::Services, SessionKind::Rvt};
inline constexpr Database kCacheDatabase{"Yarvo RVT/cache",    "cache.db",         gZqSchemas,
                                         schemaType::Services, SessionKind::Cache, true};

// Hands an open store over to a new session, or gives the code with which its open failed.
int startSession(lornSession** session, std::unique_ptr<LorniDataStore> store, SessionKind kind);
// Closes and frees. `commitCode`, the outcome of the last commit, goes before that of the close.
int endSession(lornSession* session, int commitCode);

// A session that the library opens for its own use, on a database that exists. It is closed at the end of its scope.
class ScopedSession {
 public:
  ScopedSession() = default;
  ScopedSession(const Database& database, int openFlags) { open(database, openFlags); }
  ScopedSession(const ScopedSession&) = delete;
  ScopedSession& operator=(const ScopedSession&) = delete;
  ~ScopedSession() { close(); }

  int open(const Database& database, int openFlags);
  int close();

  // The outcome of the open.
  int status() const { return status_; }
  // Null when it is not open, which every function answers with a failure.
  lornSession* get() const { return session_; }

 private:
  lornSession* session_ = nullptr;
  int status_ = LORN_FAILED;
  bool isPayloadDatabase_ = false;
};

// The store's queries, for a handle that comes from outside.

inline int checkSession(const lornSession* session) {
  if (!session) return LORN_BAD_ARGUMENT;
  return session->store ? LORN_OK : LORN_NO_STORE;
}

template <typename... Arguments>
int execute(lornSession* session, const char* format, const Arguments&... arguments) {
  if (const int code = checkSession(session)) return code;
  return session->store->queryNR(format, arguments...);
}

template <typename... Arguments>
int selectText(lornSession* session, const char** out, const char* format, const Arguments&... arguments) {
  if (const int code = checkSession(session)) return code;
  return session->store->querySingle(out, format, arguments...);
}

template <typename... Arguments>
int selectList(lornSession* session, lornList* out, const char* format, const Arguments&... arguments) {
  if (const int code = checkSession(session)) return code;
  return session->store->queryList(out, format, arguments...);
}

template <typename... Arguments>
int selectRows(lornSession* session, Rows& out, const char* format, const Arguments&... arguments) {
  if (const int code = checkSession(session)) return code;
  return session->store->queryRows(out, format, arguments...);
}

// Hands out a copy that belongs to the session, which must be open.
int giveText(lornSession* session, std::string_view text, const char** out);

// For the queries to which "no row" is an answer like any other.
inline int allowNotFound(int code) { return code == LORN_NOT_FOUND ? LORN_OK : code; }

}  // namespace miravel::payloaddb
