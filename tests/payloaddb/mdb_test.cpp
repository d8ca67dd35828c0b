#include "os/clock.h"
#include "payloaddb/fixture.h"

namespace miravel {
namespace {

using namespace test;

constexpr const char* kCatalogue = R"sql(
INSERT INTO Suites VALUES ('S', 'group', 'family', 'Suite');
INSERT INTO Payloads VALUES ('A', 'family', 'name', '1.0', 'normal'), ('B', '', '', '', 'patch');
INSERT INTO SuitePayloads VALUES ('S', 'A'), ('S', 'B');
INSERT INTO PayloadData VALUES ('A', 3, 'ChannelID', 'ch'), ('B', 0, 'ChannelID', 'ch'), ('S', 0, 'DEVersion', '7'),
  ('A', 0, 'DEVersion', '');
INSERT INTO DependencyData VALUES ('A', NULL, 'upgrade', 'f', 'n', '2'), ('A', 'B', 'critical', NULL, NULL, NULL);
INSERT INTO EULA_Files VALUES ('S', 'fr', 'as delivered');
)sql";

TEST(Mdb, ReadsRecordsAndLists) {
  makeMediaDatabase(kCatalogue);
  Handle mdb;
  ASSERT_EQ(mdbOpenSessionNoCreate(&mdb.session, LORN_OPEN_READ_ONLY), LORN_OK);

  mdbProductRecord product{};
  ASSERT_EQ(mdbGetProduct(mdb, "S", &product), LORN_OK);
  EXPECT_EQ((Texts{product.group_name, product.group_family, product.display_name}),
            (Texts{"group", "family", "Suite"}));
  mdbPayloadRecord payload{};
  ASSERT_EQ(mdbGetPayload(mdb, "A", &payload), LORN_OK);
  EXPECT_EQ((Texts{payload.payload_name, payload.payload_family, payload.payload_version, payload.payload_type}),
            (Texts{"name", "family", "1.0", "normal"}));
  const mdbDependencyRecord* needs = nullptr;
  ASSERT_EQ(mdbGetDependencyDataEx(mdb, "A", &needs), LORN_OK);
  EXPECT_EQ((Texts{needs[0].product_family, needs[0].product_name, needs[0].type, needs[0].version}),
            (Texts{"f", "n", "upgrade", "2"}));
  EXPECT_EQ(needs[0].PayloadIDb, nullptr);
  EXPECT_STREQ(needs[1].PayloadIDb, "B");
  EXPECT_EQ(needs[2].PayloadID, nullptr);

  EXPECT_EQ(listOf(mdbGetDependencyData, mdb, "A"), (Texts{"", "upgrade", "B", "critical"}));
  EXPECT_EQ(listOf(mdbGetDependencyPayloadListOfType, mdb, "A", "critical"), Texts{"B"});
  EXPECT_EQ(listOf(mdbGetPayloadsForInventory, mdb, "ch"), Texts{"A"});
  EXPECT_EQ(listOf(mdbGetPayloadIDList, mdb, 0, "ChannelID", "ch"), Texts{"B"});
}

TEST(Mdb, AssumesTheEngineVersionOnlyWhenNoneIsNamed) {
  makeMediaDatabase(kCatalogue);
  Handle mdb;
  ASSERT_EQ(mdbOpenSessionNoCreate(&mdb.session, LORN_OPEN_READ_WRITE), LORN_OK);
  const auto version = [&](const char* product, const char** out) { return mdbGetDEVersion(mdb, out, product); };
  EXPECT_EQ(textOf(version, nullptr), "7");
  EXPECT_EQ(textOf(version, "A"), "5");
  EXPECT_EQ(textOf(version, "B"), "5");
  sql(mediaDatabase(), "DROP TABLE PayloadData");
  EXPECT_EQ(textOf(version, "S"), "#12");
}

TEST(Mdb, GivesLicencesFromEitherGenerationOfTables) {
  makeMediaDatabase(kCatalogue, scratchPath("Media_db.db"));
  Handle old;
  ASSERT_EQ(mdbOpenSessionWithPath(&old.session, scratchPath().c_str(), false), LORN_OK);
  EXPECT_EQ(listOf(mdbGetEulaLanguageList, old, "S"), Texts{"fr"});
  EXPECT_EQ(textOf(mdbGetEulaDataRaw, old, "S", "fr"), "#12");

  Handle mdb;
  ASSERT_EQ(mdbOpenSessionWithPath(&mdb.session, scratchPath().c_str(), true), LORN_OK);
  sql(scratchPath("Media_db.db"),
      "INSERT INTO EULA_Ref VALUES ('S', 'en', 'h'); INSERT INTO EULA_Content VALUES ('h', 'abc')");
  EXPECT_EQ(listOf(mdbGetEulaLanguageList, mdb, "S"), Texts{"en"});
  EXPECT_EQ(textOf(mdbGetEulaDataRaw, mdb, "S", "en"), "abc");
  EXPECT_EQ(textOf(mdbGetEulaData, mdb, "S", "en"), "YWJj");
  EXPECT_EQ(textOf(mdbGetEulaData, mdb, "S", "fr"), "as delivered");
  EXPECT_EQ(textOf(mdbGetEulaData, mdb, "S", "de"), "#8");
}

TEST(Mdb, ReadsTheSetupManifest) {
  const std::string medium = scratchPath();
  Handle mdb;
  ASSERT_EQ(mdbOpenSessionWithPath(&mdb.session, medium.c_str(), false), LORN_OK);
  EXPECT_EQ(textOf(GetSetupManifest, mdb, medium.c_str()), "#8");
  for (const char* content : {"", "<Setup/>"}) {
    writeFile(scratchPath("payloads/setup.xml"), content);
    EXPECT_EQ(textOf(GetSetupManifest, mdb, medium.c_str()), content);
  }
}

class MediaUpdate : public testing::Test {
 protected:
  void SetUp() override {
    makeDatabaseFolders();
    reported.clear();
    cancelAbove = 100;
  }

  static int update() {
    return UpdateLocalMediaDB(scratchPath("medium").c_str(), [](double percent) {
      reported.push_back(percent);
      return percent > cancelAbove ? 1 : 0;
    });
  }

  static std::string medium() { return scratchPath("medium/Media_db.db"); }

  static inline std::vector<double> reported;
  static inline double cancelAbove;
};

TEST_F(MediaUpdate, CopiesTheFirstMediumAlsoOverAnEmptyFile) {
  EXPECT_EQ(update(), LORN_NOT_FOUND);
  EXPECT_THAT(reported, testing::ElementsAre(0, 100));
  makeMediaDatabase(kCatalogue, medium());
  cancelAbove = 0;
  EXPECT_EQ(update(), LORN_CANCELLED);
  EXPECT_TRUE(os::listFolder(databasePath("lorn"))->empty());

  writeFile(mediaDatabase(), "");
  EXPECT_EQ(UpdateLocalMediaDB(scratchPath("medium").c_str(), nullptr), LORN_OK);
  EXPECT_EQ(readFile(mediaDatabase()), readFile(medium()));
}

TEST_F(MediaUpdate, ReportsThatItHasNowhereToCopyTo) {
  makeMediaDatabase("", medium());
  makeFolder(mediaDatabase());
  EXPECT_EQ(update(), LORN_COPY_FAILED);
  setVariable("MIRAVEL_ROOT", writeFile(scratchPath("a file"), ""));
  EXPECT_EQ(update(), LORN_FAILED);
}

TEST_F(MediaUpdate, MergesRowsButNotSchemaVersions) {
  makeMediaDatabase("INSERT INTO Suites VALUES ('kept', 1, 2, 3), ('S', 'old', 'old', 'old')");
  makeMediaDatabase(R"sql(
    INSERT INTO Suites VALUES ('S', 'it''s', NULL, '%s');
    CREATE TABLE rvt_meta (key, value);
    INSERT INTO rvt_meta VALUES ('schema_version', 9), ('schema_compatibility_version', 9), ('other', 9))sql",
                    medium());
  ASSERT_EQ(update(), LORN_OK);
  EXPECT_EQ(
      sql(mediaDatabase(), "SELECT ProductID, group_name, quote(group_family), display_name FROM Suites ORDER BY 1"),
      "S|it's|''|%s\nkept|1|2|3");
  EXPECT_EQ(sql(mediaDatabase(), "SELECT value FROM rvt_meta ORDER BY key"), "9\n1\n3");
  EXPECT_TRUE(std::ranges::is_sorted(reported));
  EXPECT_THAT(reported, testing::IsSupersetOf({0, 25, 50, 75, 100}));
}

TEST_F(MediaUpdate, ACancelledMergeLeavesNoTrace) {
  makeMediaDatabase("", medium());
  makeMediaDatabase();
  ASSERT_EQ(update(), LORN_OK);
  const std::string before = readFile(mediaDatabase());

  sql(medium(), kCatalogue);
  cancelAbove = 60;
  EXPECT_EQ(update(), LORN_CANCELLED);
  EXPECT_EQ(readFile(mediaDatabase()), before);
  EXPECT_EQ(os::listFolder(databasePath("lorn"))->size(), 1);
}

TEST_F(MediaUpdate, ATableNameCannotRunSql) {
  makeMediaDatabase(R"sql(CREATE TABLE "odd"" name" (a))sql");
  makeMediaDatabase(R"sql(
    CREATE TABLE "odd"" name" AS SELECT 'merged';
    CREATE TABLE "Suites SELECT 'planted', 1, 2, 3 --" AS SELECT 1)sql",
                    medium());
  EXPECT_EQ(update(), LORN_SQLITE_ERROR);
  EXPECT_EQ(sql(mediaDatabase(), R"sql(SELECT * FROM "odd"" name"; SELECT * FROM Suites)sql"), "merged");
}

class MediaCleanup : public testing::Test {
 protected:
  void SetUp() override {
    makeMediaDatabase(R"sql(
      INSERT INTO Suites (ProductID) VALUES ('Gone'), ('Kept');
      INSERT INTO Payloads (PayloadID) VALUES ('loose'), ('registered'), ('shared'), ('unneeded');
      INSERT INTO SuitePayloads VALUES ('Gone', 'registered'), ('Gone', 'shared'), ('Gone', 'unneeded'), ('Kept', 'shared');
      INSERT INTO PayloadData VALUES ('unneeded', 0, 'k', 'v');
      CREATE TABLE EULA_Content (eula_hash, Content);
      INSERT INTO EULA_Content VALUES ('unused', ''))sql");
  }

  static std::string remaining() {
    return sql(mediaDatabase(), R"sql(
      SELECT group_concat(ProductID) FROM Suites;
      SELECT group_concat(PayloadID) FROM Payloads;
      SELECT count(*), (SELECT count(*) FROM PayloadData), (SELECT count(*) FROM EULA_Content) FROM SuitePayloads)sql");
  }
};

TEST_F(MediaCleanup, RemovesWhatNoRegisteredPayloadNeeds) {
  makePayloadDatabase("INSERT INTO payloads (PayloadID) VALUES ('Kept'), ('registered')");
  EXPECT_EQ(mdbPerformCleanup(), LORN_OK);
  EXPECT_EQ(remaining(), "Kept\nloose,registered,shared\n1|0|0");
}

TEST_F(MediaCleanup, KeepsTheProductsWhenThereIsNoPayloadDatabase) {
  EXPECT_EQ(mdbPerformCleanup(), LORN_OK);
  EXPECT_EQ(remaining(), "Gone,Kept\nloose\n0|0|0");
}

TEST_F(MediaCleanup, RemovesNothingWhenThePayloadDatabaseFails) {
  os::setClockSpeed(100);
  const std::string before = remaining();
  makePayloadDatabase();
  {
    const OtherProgram writer(payloadDatabase(), "BEGIN EXCLUSIVE");
    EXPECT_EQ(mdbPerformCleanup(), LORN_BUSY);
  }
  // This one fails only at the last payload, when others have been deleted.
  sql(payloadDatabase(), R"sql(
    DROP TABLE payloads;
    CREATE TABLE listed AS SELECT 'unneeded' AS PayloadID, 'not JSON' AS state;
    CREATE VIEW payloads AS SELECT PayloadID, json(state) AS installState FROM listed)sql");
  EXPECT_EQ(mdbPerformCleanup(), LORN_SQLITE_ERROR);
  EXPECT_EQ(remaining(), before);
}

}  // namespace
}  // namespace miravel
