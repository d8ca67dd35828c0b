#include "payloaddb/fixture.h"

namespace miravel {
namespace {

using namespace test;

class Pdb : public testing::Test {
 protected:
  void SetUp() override {
    makeDatabaseFolders();
    ASSERT_EQ(pdbOpenSession(&pdb.session, LORN_OPEN_READ_WRITE), LORN_OK);
  }

  void add(const char* code, std::vector<const char*> conflicts = {}, std::vector<const char*> upgrades = {}) {
    conflicts.push_back(nullptr);
    upgrades.push_back(nullptr);
    ASSERT_EQ(pdbAddPayload(pdb, code, "family", "name", "1.0", "signed", conflicts.data(), upgrades.data()), LORN_OK);
  }

  Handle pdb;
};

TEST_F(Pdb, RegistersAPayloadWhoseCodeIsFullOfQuotes) {
  const char* code = "a'); DROP TABLE payloads; --\" %s%q''";
  add(code);
  ASSERT_EQ(pdbSetPayloadData(pdb, code, 0, code, code), LORN_OK);
  ASSERT_EQ(pdbSetInstallState(pdb, code, PDB_INSTALLED), LORN_OK);
  EXPECT_EQ(sql(payloadDatabase(), "SELECT count(*) FROM payloads"), "0");
  ASSERT_EQ(pdbSessionCommit(pdb), LORN_OK);
  EXPECT_EQ(sql(payloadDatabase(), "SELECT value FROM payload_data JOIN payloads USING (PayloadID)"), code);

  pdbPayloadRecord record{};
  ASSERT_EQ(pdbGetPayload(pdb, code, &record), LORN_OK);
  EXPECT_EQ((Texts{record.payloadID, record.productFamily, record.productName, record.version, record.signature}),
            (Texts{code, "family", "name", "1.0", "signed"}));
  EXPECT_EQ(record.installState, PDB_INSTALLED);
  EXPECT_NEAR(record.installTime, std::time(nullptr), 600);
  EXPECT_EQ(pdbGetPayload(pdb, "' OR ''='", &record), LORN_NOT_FOUND);

  // Registering anew resets the state and keeps the data.
  add(code);
  EXPECT_EQ(listOf(pdbGetPayloads, pdb, PDB_REGISTERED), Texts{code});
  EXPECT_EQ(textOf(pdbGetPayloadData, pdb, code, 0, code), code);
}

TEST_F(Pdb, ListsPayloadsByStateOldestFirst) {
  sql(payloadDatabase(),
      "INSERT INTO payloads (PayloadID, installState, installTime) VALUES ('A', 2, 3), ('B', 3, 2), ('C', 2, 1)");
  EXPECT_EQ(listOf(pdbGetPayloads, pdb, PDB_INSTALLED), (Texts{"C", "A"}));
  EXPECT_EQ(listOf(pdbGetPayloads, pdb, PDB_ANY_STATE), (Texts{"C", "B", "A"}));
  EXPECT_EQ(listOf(pdbGetPayloads, pdb, PDB_REGISTERED), Texts{"#8"});
  EXPECT_EQ(listOf(pdbGetPayloads, pdb, 5), Texts{"#10"});
}

TEST_F(Pdb, KeepsOneDependencyTypeForAPair) {
  add("A", {"B", "C"}, {"D"});
  ASSERT_EQ(pdbAddPayloadDependency(pdb, "A", PDB_REQUIRES, "B"), LORN_OK);
  EXPECT_EQ(listOf(pdbGetPayloadDependency, pdb, "A", PDB_CONFLICTS), Texts{"C"});
  EXPECT_EQ(listOf(pdbGetPayloadDependency, pdb, "A", PDB_REQUIRES), Texts{"#10"});
  EXPECT_EQ(listOf(pdbGetPayloadDependencyReverse, pdb, "D", PDB_UPGRADES), Texts{"A"});
  EXPECT_EQ(pdbAddPayloadDependency(pdb, "unregistered", PDB_CRITICAL, "A"), LORN_CONSTRAINT);
  EXPECT_EQ(pdbAddPayloadDependency(pdb, "A", 8, "B"), LORN_BAD_ARGUMENT);

  pdbAddPayloadDependency(pdb, "A", PDB_UPGRADES, "E");
  pdbRemovePayloadDependency(pdb, "A", PDB_UPGRADES, "D");
  pdbRemovePayloadDependency(pdb, "A", PDB_CONFLICTS, nullptr);
  EXPECT_EQ(listOf(pdbGetPayloadDependencyKeysAndValues, pdb, PDB_UPGRADES), (Texts{"A", "E"}));
  EXPECT_EQ(listOf(pdbGetPayloadDependencyKeysAndValues, pdb, PDB_CONFLICTS), Texts{"#8"});
}

TEST_F(Pdb, KeepsDataByDomain) {
  add("A");
  EXPECT_EQ(pdbSetPayloadData(pdb, "unregistered", 0, "k", "v"), LORN_CONSTRAINT);
  EXPECT_EQ(pdbSetPayloadData(pdb, "A", 0, nullptr, "v"), LORN_BAD_ARGUMENT);
  for (const char* key : {"j", "k"}) {
    pdbSetPayloadData(pdb, "A", 0, key, "zero");
    pdbSetPayloadData(pdb, "A", 5, key, "five");
  }
  pdbSetPayloadData(pdb, "A", 0, "j", nullptr);
  EXPECT_EQ(listOf(pdbGetPayloadDataKeys, pdb, "A", 5), (Texts{"j", "k"}));
  EXPECT_EQ(pdbRemovePayloadDomainData(pdb, "A", 6), LORN_BAD_ARGUMENT);
  pdbRemovePayloadDomainData(pdb, "A", 5);
  EXPECT_EQ(listOf(pdbGetPayloadDataKeys, pdb, "A", 5), Texts{"#8"});
  EXPECT_EQ(listOf(pdbGetPayloadDataKeysAndValues, pdb, "A", 0), (Texts{"k", "zero"}));
}

TEST_F(Pdb, LogsEveryUserAction) {
  using testing::MatchesRegex;
  for (const char* product : {"A", "B", "A"}) pdbSetUserAction(pdb, product, "me");
  EXPECT_EQ(listOf(pdbGetUserActionForProductID, pdb, "A").size(), 6);
  pdbRemoveUserAction(pdb, "A");
  EXPECT_THAT(listOf(pdbGetUserAction, pdb), testing::ElementsAre("B", "me", MatchesRegex("[0-9]{10}")));
}

TEST_F(Pdb, RefusesToInstallBesideARegisteredConflictInEitherDirection) {
  add("A", {"B"});
  add("C", {"unregistered"});
  add("B");
  EXPECT_EQ(pdbSetInstallState(pdb, "A", PDB_INSTALLED), LORN_CONFLICT);
  EXPECT_EQ(pdbSetInstallState(pdb, "B", PDB_INSTALLED), LORN_CONFLICT);
  EXPECT_EQ(pdbSetInstallState(pdb, "B", PDB_REGISTERED), LORN_OK);
  EXPECT_EQ(pdbSetInstallState(pdb, "C", PDB_INSTALLED), LORN_OK);
  EXPECT_EQ(pdbSetInstallState(pdb, "C", 1), LORN_BAD_ARGUMENT);
  EXPECT_EQ(listOf(pdbGetPayloads, pdb, PDB_INSTALLED), Texts{"C"});
}

TEST_F(Pdb, RecordsSuccessionAndRemovesWhatAPayloadSuperseded) {
  add("1a");
  add("1b");
  add("2", {}, {"1a", "1b", "unregistered"});
  add("3a", {}, {"2"});
  add("3b", {}, {"2"});
  pdbSetPayloadData(pdb, "1a", 0, "k", "v");
  ASSERT_EQ(pdbSetInstallState(pdb, "2", PDB_INSTALLED), LORN_OK);
  ASSERT_EQ(pdbSessionCommit(pdb), LORN_OK);
  EXPECT_EQ(sql(payloadDatabase(), "SELECT * FROM upgraded_payloads ORDER BY 1"), "1a|2\n1b|2\n2|3a");

  ASSERT_EQ(pdbRemovePayload(pdb, "2"), LORN_OK);
  EXPECT_THAT(listOf(pdbGetPayloads, pdb, PDB_ANY_STATE), testing::UnorderedElementsAre("3a", "3b"));
  EXPECT_EQ(textOf(pdbGetPayloadData, pdb, "1a", 0, "k"), "#8");
  pdbRemoveUpgradePayloads(pdb, "2");
  EXPECT_EQ(listOf(pdbGetUpgradedPayloadsKeysAndValues, pdb), (Texts{"2", "3a"}));
}

}  // namespace
}  // namespace miravel
