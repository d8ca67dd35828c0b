#include "os/paths.h"
#include "payloaddb/fixture.h"
#include "payloaddb/text.h"

namespace miravel {
namespace {

using namespace test;

// The result code, the detected state and the folder.
using Answer = std::tuple<int, int, std::string>;

class PayloadLocation : public testing::Test {
 protected:
  void SetUp() override {
    makePayloadDatabase("INSERT INTO payloads (PayloadID, installState) VALUES ('P', 2), ('registered', 0)");
    ASSERT_EQ(pdbOpenSession(&pdb.session, LORN_OPEN_READ_WRITE), LORN_OK);
    writeFile(folder + "/etc/tool.xml", "");
    makeFolder(folder + "/Tool.app");
    record("INSTALLDIR", folder, MDB_DOMAIN_FALLBACK);
  }

  void record(const char* key, const std::string& value, mdbDomain domain = MDB_DOMAIN_DEFAULT) {
    ASSERT_EQ(pdbSetPayloadData(pdb, "P", domain, key, value.c_str()), LORN_OK);
  }

  void recordConfiguration() { record("OXLConfigPath", folder + "/etc/tool.xml"); }

  void recordAlias() {
    char alias[PDB_ALIAS_CAPACITY];
    ASSERT_EQ(pdbGetAliasDataForFile((folder + "/Tool.app").c_str(), alias, sizeof alias), 1);
    record("KeyFolder", "[INSTALLDIR]/Tool.app");
    record("KeyFolderAlias", alias);
  }

  void moveTo(const std::string& target) {
    makeFolder(os::parentFolder(target));
    ASSERT_TRUE(os::move(folder, target));
  }

  Answer locate(const char* code = "P") {
    int detected = -1;
    const char* found = nullptr;
    const int result = pdbGetInstalledPayloadState(pdb, code, &detected, &found);
    return {result, detected, found ? found : "none"};
  }

  void expectUpdateToRecordTheMove() {
    EXPECT_EQ(textOf(pdbGetPayloadData, pdb, "P", 0, "INSTALLDIR"), "#8");
    int detected = 0;
    const char* found = nullptr;
    ASSERT_EQ(pdbGetSetInstalledPayloadState(pdb, "P", &detected, &found, true), LORN_OK);
    EXPECT_EQ(textOf(pdbGetPayloadData, pdb, "P", 0, "OXLConfigPath"), moved + "/etc/tool.xml");
    EXPECT_EQ(locate(), Answer(LORN_OK, PDB_DETECTED_IN_PLACE, moved));
  }

  const std::string folder = rootPath("Applications/Maker/Suite/Tool");
  const std::string moved = rootPath("Applications/Elsewhere/My Tool");
  Handle pdb;
};

TEST_F(PayloadLocation, TrustsTheRecordedFolderUntilAWitnessObjects) {
  EXPECT_EQ(locate("registered"), Answer(LORN_OK, PDB_DETECTED_UNKNOWN, "none"));
  EXPECT_EQ(locate("unknown"), Answer(LORN_NOT_FOUND, PDB_DETECTED_UNKNOWN, "none"));
  const Answer inPlace(LORN_OK, PDB_DETECTED_IN_PLACE, folder);
  EXPECT_EQ(locate(), inPlace);
  recordAlias();
  EXPECT_EQ(locate(), inPlace);

  const Answer missing(LORN_NOT_FOUND, PDB_DETECTED_MISSING, folder);
  for (const char* alias : {"", "Zm9yZWlnbg==", "="}) {
    record("KeyFolderAlias", alias);
    EXPECT_EQ(locate(), missing) << alias;
  }
  recordConfiguration();
  EXPECT_EQ(locate(), inPlace);
  ASSERT_TRUE(os::removeTree(folder));
  EXPECT_EQ(locate(), missing);
}

TEST_F(PayloadLocation, FindsAMovedProductThroughItsConfigurationFile) {
  recordConfiguration();
  moveTo(moved);
  makeConfigurationDatabase("INSERT INTO domain_data VALUES (1, 'P', 'OXLConfigPath', '" + moved + "/etc/tool.xml')");
  makeMediaDatabase("INSERT INTO PayloadData VALUES ('P', 0, 'OXLConfigPath', '[INSTALLDIR]/other/tool.xml')");
  EXPECT_EQ(locate(), Answer(LORN_OK, PDB_DETECTED_MISSING, "none"));

  sql(mediaDatabase(), "UPDATE PayloadData SET value = '[INSTALLDIR]/etc/tool.xml'");
  EXPECT_EQ(locate(), Answer(LORN_OK, PDB_DETECTED_MOVED, moved));
  EXPECT_FALSE(os::exists(databasePath("Yarvo RVT/cache")));
  expectUpdateToRecordTheMove();
}

TEST_F(PayloadLocation, FindsAMovedProductThroughItsAlias) {
  recordAlias();
  moveTo(moved);
  EXPECT_EQ(locate(), Answer(LORN_OK, PDB_DETECTED_MOVED, moved));

  record("OXLConfigPath", folder + "/etc/left behind.xml");
  EXPECT_EQ(locate(), Answer(LORN_OK, PDB_DETECTED_MISSING, folder));
  recordConfiguration();
  EXPECT_EQ(locate(), Answer(LORN_OK, PDB_DETECTED_MOVED, moved));
  expectUpdateToRecordTheMove();
}

TEST_F(PayloadLocation, AConfigurationFileOutsideTheFolderDoesNotHideAMove) {
  recordAlias();
  moveTo(moved);
  for (const std::string& outside : {homePath("mirror") + folder + "/tool.xml", folder + " settings/tool.xml"}) {
    record("OXLConfigPath", writeFile(outside, ""));
    EXPECT_EQ(locate(), Answer(LORN_OK, PDB_DETECTED_MOVED, moved)) << outside;
  }
}

TEST_F(PayloadLocation, AProductInTheTrashIsMissing) {
  recordAlias();
  moveTo(homePath(".local/share/Trash/files/Tool"));
  EXPECT_EQ(locate(), Answer(LORN_NOT_FOUND, PDB_DETECTED_MISSING, folder));
}

TEST_F(PayloadLocation, AnUpdateAppliesUnlessAPayloadOfTheChannelIsMissing) {
  const auto canApply = [&] {
    bool answer = true;
    const int code = pdbCanApplyUpdateForInventory(pdb, "ch", &answer);
    return std::pair(code, answer);
  };
  EXPECT_EQ(canApply(), std::pair(+LORN_NOT_FOUND, false));
  makeConfigurationDatabase("INSERT INTO domain_data VALUES (1, 'P', 'OXLConfigPath', '')");
  makeMediaDatabase(R"sql(
    INSERT INTO Payloads (PayloadID, payload_type) VALUES ('P', 'normal'), ('registered', 'normal');
    INSERT INTO PayloadData SELECT PayloadID, 0, 'ChannelID', 'ch' FROM Payloads)sql");
  recordConfiguration();
  EXPECT_EQ(canApply(), std::pair(+LORN_OK, true));
  moveTo(moved);
  EXPECT_EQ(canApply(), std::pair(+LORN_OK, false));
}

TEST(PathTemplate, EliminationAndReplacementAlwaysEnd) {
  const std::array<std::string, 4> cases[] = {
      {"[INSTALLDIR]/a/b", "/x/y/a/b", "[INSTALLDIR]", "/x/y"},
      {"[INSTALLDIR]/a/b", "/b", "[INSTALLDIR]/a", "/"},
      {"/same", "/same", "/", "/"},
      {"./a", "a", ".", "."},
  };
  for (auto [a, b, restOfA, restOfB] : cases) {
    payloaddb::EliminateMatchingPathComponentsFromEnd(a, b, "[INSTALLDIR]");
    EXPECT_EQ(std::pair(a, b), std::pair(restOfA, restOfB));
  }
  std::string text = "[x]/[X]";
  payloaddb::ReplaceAllNoCase(text, "", "never");
  payloaddb::ReplaceAllNoCase(text, "[X]", "a[x]");
  EXPECT_EQ(text, "a[x]/a[x]");
}

}  // namespace
}  // namespace miravel
