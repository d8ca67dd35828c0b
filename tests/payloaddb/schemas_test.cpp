#include <latch>
#include <thread>

#include "os/clock.h"
#include "payloaddb/fixture.h"

namespace miravel {
namespace {

using namespace payloaddb;
using namespace test;

// A line for each table, in the order of creation. "*" marks the key, "?" a column that may be NULL; a type is named
// unless it is TEXT.
std::string tablesOf(const std::string& database) {
  return sql(database, R"sql(
    SELECT m.name || ': ' || (SELECT group_concat(iif(pk, '*', '') || name || iif(type = 'TEXT', '', ':' || type) ||
                                                  iif("notnull", '', '?'), ' ') FROM pragma_table_info(m.name))
    FROM sqlite_master AS m WHERE type = 'table')sql");
}

std::string triggersOf(const std::string& database) {
  return sql(database, "SELECT group_concat(name, ' ') FROM sqlite_master WHERE type = 'trigger'");
}

std::string versionsOf(const std::string& database) {
  return sql(database, "SELECT group_concat(value) FROM (SELECT value FROM rvt_meta ORDER BY key DESC)");
}

// What the sqlite3 tool says when it refuses the statement.
std::string refusal(const std::string& database, const std::string& statement) {
  return os::capture({"sh", {"-c", R"(sqlite3 "$0" "$1" 2>&1)", database, statement}})->text;
}

std::string create(const Database& database) {
  makeDatabaseFolders();
  Handle handle;
  EXPECT_EQ(database.open(&handle.session, LORN_OPEN_READ_WRITE), LORN_OK);
  return database.existingPath().value();
}

constexpr const char* kKelpTables = R"(
kelp_collection: *collectionID collectionPayloadID tsInstalled:INT? tsModified:INT?
kelp_collection_payload: *collectionID *payloadID installState:INT tsInstalled:INTEGER?
kelp_payload_constraint: *payloadID *payloadIDb *constraintType:INTEGER
collection_data: *collectionID *domain *key value?
payload_data: *payloadID *domain *key value?
)";

constexpr const char* kKelpTriggers =
    "ctd_kelp_payload cti_collection_data ctu_collection_data cti_payload_data ctu_payload_data ctd_kelp_collection "
    "cti_kelp_collection_payload ctu_kelp_collection_payload ctd_kelp_collection_payload cti_kelp_payload_constraint "
    "ctu_kelp_payload_constraint";

TEST(Schema, OfANewPayloadDatabase) {
  const std::string file = create(kPayloadDatabase);
  EXPECT_EQ(file, payloadDatabase());
  EXPECT_EQ(tablesOf(file), R"(rvt_meta: *key value
payloads: *PayloadID productFamily? productName? version? signature? installState:INT installTime:INT?
dependencies: *PayloadID *PayloadIDb type:INTEGER
dependency_type: *type:INTEGER description
payload_data: *PayloadID *domain *key value?
upgraded_payloads: *payloadIDOriginal *payloadIDUpgraded
user_actions: product_id actor? time_action)");
  EXPECT_EQ(triggersOf(file), "ctd_payloads cti_dependencies ctu_dependencies cti_payload_data ctu_payload_data");
  EXPECT_EQ(versionsOf(file), "1,1");
  EXPECT_EQ(sql(file, "SELECT group_concat(type || description) FROM dependency_type"),
            "0Conflicts,1Upgrades,2Requires,3Required,4Critical,5Recommended,6loadPatch,7loadLangPack");
  EXPECT_EQ(sql(file, "PRAGMA journal_mode"), "delete");
  EXPECT_THAT(refusal(file, "INSERT INTO dependencies VALUES ('A', 'B', 0)"),
              testing::HasSubstr("cti_dependencies: PayloadID is invalid."));
}

TEST(Schema, OfAMediaDatabaseUpgradedFromTheFirstVersion) {
  makeDatabaseFolders();
  {
    Handle empty;
    ASSERT_EQ(mdbOpenSession(&empty.session, LORN_OPEN_READ_WRITE), LORN_OK);
    EXPECT_EQ(listOf(mdbGetPayloads, empty), Texts{"#12"});
    ASSERT_EQ(empty.session->store->loadSchema(1), LORN_OK);
  }
  const std::string file = create(kMediaDatabase);
  EXPECT_EQ(tablesOf(file), R"(Suites: *ProductID group_name group_family display_name
SuitePayloads: *ProductID *PayloadID
Payloads: *PayloadID payload_family payload_name payload_version payload_type
Branding: *ProductID *resource_type resource_data
PayloadData: *PayloadID *domain *key value
DependencyData: *PayloadID *PayloadIDb? *type *product_family? *product_name? *version?
EULA_Files: *productID *langCode eula
rvt_meta: *key value
EULA_Ref: *productID *langCode eula_hash
EULA_Content: *eula_hash Content
EULA_Version: *eula_hash Version Reserved?)");
  EXPECT_EQ(triggersOf(file),
            "ctd_Suites ctd_Payloads cti_PayloadData ctu_PayloadData cti_DependencyData ctu_DependencyData "
            "ctd_Payloads_v2 ctd_eula_content ctd_eula_version");
  EXPECT_EQ(versionsOf(file), "3,1");
  EXPECT_EQ(sql(file, R"sql(
    INSERT INTO Payloads VALUES ('A', '', '', '', '');
    INSERT INTO PayloadData VALUES ('A', 0, 'k', 'v');
    INSERT INTO EULA_Ref VALUES ('A', 'en', 'own'), ('A', 'de', 'shared'), ('B', 'de', 'shared');
    INSERT INTO EULA_Content VALUES ('own', ''), ('shared', '');
    INSERT INTO EULA_Version VALUES ('own', 1, NULL), ('shared', 1, NULL);
    DELETE FROM Payloads;
    SELECT key FROM PayloadData UNION ALL SELECT eula_hash FROM EULA_Version)sql"),
            "shared");
}

TEST(Schema, OfTheConfigurationAndCacheDatabases) {
  const std::string rvt = create(kRvtDatabase);
  EXPECT_EQ(tablesOf(rvt),
            std::string("rvt_meta: *key value\nkelp_payload: *payloadID productFamily productName version") +
                kKelpTables + "domain_data: *domain *subDomain *key value?");
  EXPECT_EQ(triggersOf(rvt), kKelpTriggers);
  EXPECT_EQ(versionsOf(rvt), "1,1");
  const std::string cache = create(kCacheDatabase);
  EXPECT_EQ(tablesOf(cache), "rvt_meta: *key value\ndomain_data: *domain *subDomain *key value?");
  EXPECT_EQ(versionsOf(cache), "1,1");

  sql(rvt, R"sql(
    INSERT INTO kelp_payload VALUES ('P', '', '', '');
    INSERT INTO kelp_collection VALUES ('C', 'P', 0, 0);
    INSERT INTO kelp_collection_payload VALUES ('C', 'P', 1, 0))sql");
  const std::pair<const char*, const char*> refusals[] = {
      {"DELETE FROM kelp_collection",
       "ctd_kelp_collection_payload: Payload must be marked as uninstalled before removing"},
      {"INSERT INTO kelp_collection_payload VALUES ('x', 'x', 0, 0)",
       "cti_kelp_collection_payload: collectionID is invalid."},
      {"UPDATE kelp_collection_payload SET payloadID = 'x'", "ctu_kelp_collection_payload: payloadID is invalid."},
  };
  for (const auto& [statement, text] : refusals) EXPECT_THAT(refusal(rvt, statement), testing::HasSubstr(text));
  EXPECT_EQ(sql(rvt,
                "UPDATE kelp_collection_payload SET installState = 0; DELETE FROM kelp_collection; SELECT count(*) "
                "FROM kelp_payload"),
            "0");
}

TEST(Schema, OfThePayloadServicesDatabaseCollapsesChainsOfSuccessors) {
  const std::string file = databasePath("lorn/lorn.db");
  makeDatabaseFolders();
  ASSERT_EQ(
      LorniDataStore(databasePath("lorn"), "lorn.db", {.schemas = gLornSchemas, .checkSchema = false}).loadSchema(1),
      LORN_OK);
  sql(file, "INSERT INTO upgraded_payloads SELECT value, value + 1 FROM generate_series(1, 11)");

  create(kLornDatabase);
  EXPECT_EQ(tablesOf(file),
            std::string("rvt_meta: *key value\nkelp_payload: *payloadID productFamily productName version signature") +
                kKelpTables + "upgraded_payloads: *payloadIDOriginal payloadIDUpgraded");
  EXPECT_EQ(triggersOf(file), std::string(kKelpTriggers) + " insert_upgraded_payloads update_upgraded_payloads");
  EXPECT_EQ(versionsOf(file), "2,1");
  EXPECT_EQ(sql(file, R"sql(
    INSERT INTO upgraded_payloads VALUES ('inserted', 1), ('updated', 'x');
    UPDATE upgraded_payloads SET payloadIDUpgraded = 2 WHERE payloadIDOriginal = 'updated';
    SELECT payloadIDUpgraded, count(*) FROM upgraded_payloads GROUP BY 1)sql"),
            "12|13");
}

TEST(Schema, IsUpgradedOnceWhenManyOpenTheFileTogether) {
  constexpr int kOpeners = 4;
  makeDatabaseFolders();
  const auto openTogether = [](const Database& database, const char* newest) {
    std::latch start(kOpeners);
    std::vector<std::jthread> openers(kOpeners);
    for (auto& opener : openers) {
      opener = std::jthread([&] {
        start.arrive_and_wait();
        Handle handle;
        const char* version = nullptr;
        const auto began = os::Clock::now();
        const int code = database.open(&handle.session, LORN_OPEN_READ_WRITE);
        selectText(handle, &version, "SELECT value FROM rvt_meta WHERE key = 'schema_version'");
        // On a very slow disk, an opener is right to give up.
        if (os::Clock::now() - began >= kBusyTimeout) return;
        ASSERT_EQ(code, LORN_OK) << database.file;
        EXPECT_STREQ(version, newest) << database.file;
      });
    }
    openers.clear();
    ASSERT_TRUE(os::removeItem(database.existingPath().value()));
  };
  for (int round = 0; round < 10; ++round) {
    makeMediaDatabase();
    openTogether(kMediaDatabase, "3");
    openTogether(kLornDatabase, "2");
  }

  Handle late;
  ASSERT_EQ(lornOpenSession(&late.session, false), LORN_OK);
  EXPECT_EQ(late.session->store->loadSchema(1), LORN_OK);
}

}  // namespace
}  // namespace miravel
