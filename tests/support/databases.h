// The databases as another program sees them: made, read and locked with the sqlite3 tool, from schemas that owe
// nothing to the library's own. Everything here throws when it fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/descriptor.h"
#include "os/process.h"

namespace miravel::test {

// Below the base folder of the running test: "lorn/pdb.db", "backup/lorn.db"...
std::string databasePath(std::string_view relative);
std::string payloadDatabase();
std::string mediaDatabase();

// Gives the rows, one a line with "|" between the columns and no line end after the last. Makes missing folders.
std::string sql(const std::string& database, const std::string& script);

// Each creates the tables, without triggers, and then runs `script`. The media database is of the first version.
void makePayloadDatabase(const std::string& script = "");
void makeMediaDatabase(const std::string& script = "", const std::string& path = mediaDatabase());
void makeConfigurationDatabase(const std::string& script = "");

// Another process that has run `script` and keeps its transaction, and so its locks, for as long as this lives. When
// there is one, it goes on with `afterwards` as soon as the script has run, and this waits for its end.
class OtherProgram {
 public:
  OtherProgram(const std::string& database, const std::string& script, const std::string& afterwards = "");
  ~OtherProgram();

 private:
  os::Descriptor input_;
  std::optional<os::Child> child_;
};

}  // namespace miravel::test
