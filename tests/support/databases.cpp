#include "support/databases.h"

#include <stdexcept>

#include "os/paths.h"
#include "support/sandbox.h"

namespace miravel::test {
namespace {

constexpr const char* kVersionOne = R"sql(
CREATE TABLE rvt_meta (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO rvt_meta VALUES ('schema_version', 1), ('schema_compatibility_version', 1);
)sql";

constexpr const char* kPayloadTables = R"sql(
CREATE TABLE payloads (PayloadID TEXT PRIMARY KEY, productFamily, productName, version, signature,
  installState INT DEFAULT 0, installTime INT);
CREATE TABLE dependencies (PayloadID TEXT, PayloadIDb TEXT, type INTEGER, PRIMARY KEY (PayloadID, PayloadIDb));
CREATE TABLE payload_data (PayloadID TEXT, domain TEXT, key TEXT, value TEXT, PRIMARY KEY (PayloadID, domain, key));
CREATE TABLE upgraded_payloads (payloadIDOriginal TEXT, payloadIDUpgraded TEXT);
CREATE TABLE user_actions (product_id TEXT, actor TEXT, time_action TEXT);
)sql";

constexpr const char* kMediaTables = R"sql(
CREATE TABLE Suites (ProductID TEXT PRIMARY KEY, group_name, group_family, display_name);
CREATE TABLE SuitePayloads (ProductID TEXT, PayloadID TEXT, PRIMARY KEY (ProductID, PayloadID));
CREATE TABLE Payloads (PayloadID TEXT PRIMARY KEY, payload_family, payload_name, payload_version, payload_type);
CREATE TABLE Branding (ProductID TEXT, resource_type TEXT, resource_data TEXT, PRIMARY KEY (ProductID, resource_type));
CREATE TABLE PayloadData (PayloadID TEXT, domain TEXT, key TEXT, value TEXT, PRIMARY KEY (PayloadID, domain, key));
CREATE TABLE DependencyData (PayloadID TEXT, PayloadIDb, type, product_family, product_name, version);
CREATE TABLE EULA_Files (productID TEXT, langCode TEXT, eula TEXT, PRIMARY KEY (productID, langCode));
)sql";

constexpr const char* kConfigurationTables = R"sql(
CREATE TABLE domain_data (domain TEXT, subDomain TEXT, key TEXT, value TEXT, PRIMARY KEY (domain, subDomain, key));
)sql";

os::Command tool(const std::string& database) {
  makeFolder(os::parentFolder(database));
  return {.program = "sqlite3",
          .arguments = {"-batch", "-bail", "-init", "/dev/null", "-cmd", ".timeout 60000", database},
          .errors = os::kInheritedStream};
}

}  // namespace

std::string databasePath(std::string_view relative) {
  return os::joinPath(rootPath("Library/Application Support/Yarvo"), relative);
}

std::string payloadDatabase() { return databasePath("lorn/pdb.db"); }

std::string mediaDatabase() { return databasePath("lorn/Media_db.db"); }

std::string sql(const std::string& database, const std::string& script) {
  os::Command command = tool(database);
  command.arguments.push_back("PRAGMA synchronous = OFF; " + script);
  auto output = os::capture(command);
  if (!output || output->exitStatus != 0) throw std::runtime_error("sqlite3 failed on: " + script);
  if (output->text.ends_with('\n')) output->text.pop_back();
  return output->text;
}

void makePayloadDatabase(const std::string& script) {
  sql(payloadDatabase(), std::string(kVersionOne) + kPayloadTables + script);
}

void makeMediaDatabase(const std::string& script, const std::string& path) { sql(path, kMediaTables + script); }

void makeConfigurationDatabase(const std::string& script) {
  sql(databasePath("Yarvo RVT/rvt.db"), std::string(kVersionOne) + kConfigurationTables + script);
}

OtherProgram::OtherProgram(const std::string& database, const std::string& script, const std::string& afterwards) {
  auto input = os::makePipe();
  auto output = os::makePipe();
  if (!input || !output) throw std::runtime_error("no pipe");
  os::Command command = tool(database);
  command.input = input->readEnd.get();
  command.output = output->writeEnd.get();
  auto child = os::spawn(command);
  if (!child) throw std::runtime_error("sqlite3 does not start");
  child_.emplace(std::move(*child));
  input_ = std::move(input->writeEnd);
  output->writeEnd.close();

  input_.write(".output /dev/null\n" + script + ";\n.output\n.print\n" + afterwards + "\n");
  char ready = 0;
  if (output->readEnd.read(&ready, 1).valueOr(0) != 1) throw std::runtime_error("sqlite3 failed on: " + script);
}

OtherProgram::~OtherProgram() {
  input_.close();
  if (child_) child_->wait();
}

}  // namespace miravel::test
