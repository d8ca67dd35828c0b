#include "payloaddb/store.h"

#include <unistd.h>

#include "os/clock.h"
#include "payloaddb/fixture.h"

namespace miravel {
namespace {

using namespace payloaddb;
using namespace test;

constexpr const char* kFirst[] = {"CREATE TABLE t (a, b)"};
constexpr const char* kBroken[] = {"CREATE TABLE u (a)", "NONSENSE"};

LorniDataStore openScratch(SchemaTable schemas) { return {scratchPath(), "x.db", {.schemas = schemas}}; }

LorniDataStore openWithTable() {
  static constexpr SchemaStep kSteps[] = {kFirst, {}};
  return openScratch(kSteps);
}

std::string tables() { return sql(scratchPath("x.db"), "SELECT name FROM sqlite_master"); }

TEST(Store, OpensAtTheOldVersionWhenTheFirstStepFails) {
  const SchemaStep steps[] = {kBroken, kFirst};
  LorniDataStore store = openScratch(steps);
  EXPECT_EQ(store.status(), LORN_OK);
  EXPECT_EQ(store.queryNR("SELECT * FROM u"), LORN_SQLITE_ERROR);
  EXPECT_EQ(tables(), "");
}

TEST(Store, FailsWhenALaterStepFailsOrIsMissing) {
  const SchemaStep steps[] = {kFirst, kBroken};
  EXPECT_EQ(openScratch(steps).status(), LORN_FAILED);
  EXPECT_EQ(tables(), "t");

  ASSERT_TRUE(os::removeItem(scratchPath("x.db")));
  LorniDataStore store = openScratch(std::span(steps).first(1));
  EXPECT_EQ(store.status(), LORN_MISSING);
  EXPECT_EQ(store.queryNR("SELECT 1"), LORN_NOT_FOUND);
  EXPECT_EQ(store.queryNR("UPDATE t SET a = 1"), LORN_MISSING);
}

TEST(Store, RefusesPathsThatAreNoPlainFile) {
  ASSERT_EQ(symlink(writeFile(scratchPath("file"), "").c_str(), scratchPath("link").c_str()), 0);
  makeFolder(scratchPath("folder"));
  const auto open = [](const std::string& dir, const std::string& file) {
    return LorniDataStore(dir, file, {}).status();
  };
  EXPECT_EQ(open(scratchPath(), "link"), LORN_FAILED);
  EXPECT_EQ(open(scratchPath(), "folder"), LORN_FAILED);
  EXPECT_EQ(open(scratchPath("file/below"), "x.db"), LORN_IO_ERROR);
  EXPECT_EQ(open(scratchPath(), std::string(1024, 'x')), LORN_BAD_ARGUMENT);
  EXPECT_EQ(asOrdinaryUser([&] { return open(scratchPath("new"), "x.db"); }), LORN_NO_PERMISSION);
}

TEST(Store, ListsANullAsEmptyAndTakesASingleNullForNoRow) {
  LorniDataStore store = openWithTable();
  const auto listAll = [&](lornList* list) { return store.queryList(list, "SELECT * FROM t"); };
  EXPECT_EQ(listOf(listAll), Texts{"#8"});
  ASSERT_EQ(store.queryNR("INSERT INTO t VALUES (NULL, '%q'), (%d, 'z')", "it's", 7), LORN_OK);
  EXPECT_EQ(listOf(listAll), (Texts{"", "it's", "7", "z"}));

  const char* text = nullptr;
  EXPECT_EQ(store.querySingle(&text, "SELECT a FROM missing"), LORN_SQLITE_ERROR);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(store.querySingle(&text, "SELECT a FROM t"), LORN_NOT_FOUND);
  EXPECT_EQ(text, nullptr);
}

TEST(Store, HoldsWritesBackUntilTheCommit) {
  LorniDataStore store = openWithTable();
  const auto stored = [] { return sql(scratchPath("x.db"), "SELECT group_concat(a) FROM t"); };
  store.queryNR("insert into t values ('at once', 0)");
  store.queryNR("INSERT INTO t VALUES ('rolled back', 0)");
  EXPECT_EQ(store.rollback(), LORN_OK);
  store.queryNR("INSERT INTO t VALUES ('committed', 0)");
  EXPECT_EQ(stored(), "at once");
  EXPECT_EQ(store.commit(), LORN_OK);
  store.queryNR("DELETE FROM t");
  EXPECT_EQ(store.dbClose(), LORN_OK);
  EXPECT_EQ(stored(), "at once,committed");
}

TEST(Session, ReportsAMissingLockedDamagedOrTooNewFileAndLeavesItAlone) {
  os::setClockSpeed(100);
  const auto expectOpenToGive = [](int code) {
    const std::string before = os::readFile(payloadDatabase()).valueOr("missing");
    Handle pdb;
    EXPECT_EQ(pdbOpenSessionNoCreate(&pdb.session, LORN_OPEN_READ_WRITE), code);
    EXPECT_EQ(pdb.session, nullptr);
    EXPECT_EQ(os::readFile(payloadDatabase()).valueOr("missing"), before);
  };
  makeDatabaseFolders();
  expectOpenToGive(LORN_NOT_FOUND);
  makePayloadDatabase();
  {
    const OtherProgram writer(payloadDatabase(), "BEGIN EXCLUSIVE");
    expectOpenToGive(LORN_BUSY);
  }
  for (const std::string version : {"2", "4294967296"}) {
    sql(payloadDatabase(), "UPDATE rvt_meta SET value = " + version);
    expectOpenToGive(LORN_SCHEMA_TOO_NEW);
  }
  writeFile(payloadDatabase(), readFile(payloadDatabase()).substr(0, 5000));
  expectOpenToGive(LORN_IO_ERROR);
  writeFile(payloadDatabase(), "no database at all");
  expectOpenToGive(LORN_IO_ERROR);
}

TEST(Session, ReadsAVersionByItsLeadingDigitsAlone) {
  makePayloadDatabase();
  const std::pair<const char*, int> cases[] = {
      {"' 2'", LORN_OK}, {"'+2'", LORN_OK}, {"'none'", LORN_OK}, {"'1.5'", LORN_OK}, {"'2b'", LORN_SCHEMA_TOO_NEW}};
  for (const auto& [version, code] : cases) {
    sql(payloadDatabase(), std::string("UPDATE rvt_meta SET value = ") + version);
    Handle pdb;
    EXPECT_EQ(pdbOpenSessionNoCreate(&pdb.session, LORN_OPEN_READ_WRITE), code) << version;
  }
}

TEST(Session, ReportsACommitThatFailsAtTheClose) {
  os::setClockSpeed(100);
  makePayloadDatabase();
  for (const auto close : {pdbCloseSession, mdbCloseSession, rvtCloseSession, lornCloseSession}) {
    lornSession* session = nullptr;
    ASSERT_EQ(pdbOpenSession(&session, LORN_OPEN_READ_WRITE), LORN_OK);
    ASSERT_EQ(pdbSetUserAction(session, "P", "me"), LORN_OK);
    const OtherProgram reader(payloadDatabase(), "BEGIN; SELECT * FROM payloads");
    EXPECT_EQ(close(session), LORN_BUSY);
  }
  EXPECT_EQ(sql(payloadDatabase(), "SELECT count(*) FROM user_actions"), "0");
}

}  // namespace
}  // namespace miravel
