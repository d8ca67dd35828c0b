// What the tests of the database library share.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "miravel/mdb.h"
#include "miravel/pdb.h"
#include "os/files.h"
#include "payloaddb/session.h"
#include "support/databases.h"
#include "support/sandbox.h"

namespace miravel::test {

using Texts = std::vector<std::string>;

// Closes what an open function put into it.
struct Handle {
  Handle() = default;
  Handle(const Handle&) = delete;
  ~Handle() { lornCloseSession(session); }
  operator lornSession*() const { return session; }

  lornSession* session = nullptr;
};

// Only root may create them, and the tests also run as an ordinary user.
inline void makeDatabaseFolders() {
  for (const char* folder : {"lorn", "backup", "Yarvo RVT/cache"}) makeFolder(databasePath(folder));
}

// The entries that a query lists, or its result code as "#8".
template <typename Query, typename... Arguments>
Texts listOf(Query query, Arguments&&... arguments) {
  lornList list = nullptr;
  if (const int code = query(arguments..., &list)) return {"#" + std::to_string(code)};
  const auto listed = payloaddb::entries(list);
  return {listed.begin(), listed.end()};
}

// The same for a query that gives one text.
template <typename Query, typename... Arguments>
std::string textOf(Query query, Arguments&&... arguments) {
  const char* text = nullptr;
  const int code = query(arguments..., &text);
  return code == LORN_OK ? text : "#" + std::to_string(code);
}

}  // namespace miravel::test
