/*
 * Checks the database files on disk: the owners and modes they get, the sessions that open them,
 * and the copies that back them up. Each test works in folders of the sandbox and looks at the
 * result from outside, through file modes, folder listings or the sqlite3 program. The backup
 * tests also set a second process or several threads against the database, because a backup has to
 * stay whole and must not disturb locks that are held meanwhile.
 */
#include "payloaddb/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "os/clock.h"
#include "os/users.h"
#include "payloaddb/copy.h"
#include "payloaddb/fixture.h"
#include "payloaddb/pdb_wrapper.h"

namespace miravel {
namespace {

using namespace payloaddb;
using namespace test;

mode_t modeOf(const std::string& path) { return os::fileInfo(path)->mode; }

std::string lorn() { return databasePath("lorn/lorn.db"); }

std::string backup() { return databasePath("backup/lorn.db"); }

TEST(DatabaseFiles, RootCreatesTheFoldersWithFixedOwnerAndModes) {
  if (!os::isRoot()) GTEST_SKIP() << "only root creates the database folders";
  // This umask would take all rights from group and others, so the modes below come out right only
  // if they are set regardless of it.
  const mode_t mask = umask(077);
  Handle rvt;
  EXPECT_EQ(rvtOpenSession(&rvt.session, false), LORN_OK);
  // umask returns the mask that was in force, so restoring the old one also shows that opening the
  // session left the process's mask as it was.
  EXPECT_EQ(umask(mask), 077);

  const std::pair<const char*, mode_t> modes[] = {{"", 0775},
                                                  {"Yarvo RVT", 0755},
                                                  {"Yarvo RVT/rvt.db", 0644},
                                                  {"Yarvo RVT/cache", 01777},
                                                  {"Yarvo RVT/cache/cache.db", 0666}};
  for (const auto& [path, mode] : modes) EXPECT_EQ(modeOf(databasePath(path)), mode) << path;
  EXPECT_EQ(os::fileInfo(databasePath("Yarvo RVT/rvt.db"))->owner, (os::Owner{0, 80}));
}

TEST(DatabaseFiles, TheRootMayBeALinkToAnotherPlace) {
  if (!os::isRoot()) GTEST_SKIP() << "only root creates the database folders";
  ASSERT_EQ(symlink(makeFolder(scratchPath("disk")).c_str(), scratchPath("link").c_str()), 0);
  // Here the root itself is the link, and it is followed.
  setVariable("MIRAVEL_ROOT", scratchPath("link"));
  Handle pdb;
  EXPECT_EQ(pdbOpenSession(&pdb.session, LORN_OPEN_READ_WRITE), LORN_OK);
}

TEST(DatabaseFiles, AccessIsNeverGrantedThroughALink) {
  const std::string secret = writeFile(scratchPath("secret"), "");
  os::setMode(secret, 0600);
  ASSERT_EQ(symlink(secret.c_str(), (makeFolder(scratchPath("cache")) + "/cache.db").c_str()), 0);
  lorniSetDbAccess(scratchPath("cache"), "cache.db", true);
  // The folder does get its new mode, which shows that the call did its work and left out just the
  // link.
  EXPECT_EQ(modeOf(scratchPath("cache")), 01777);
  EXPECT_EQ(modeOf(secret), 0600);
}

TEST(DatabaseFiles, AnOrdinaryUserGetsTheConfigurationWithoutTheCache) {
  makeConfigurationDatabase("INSERT INTO domain_data VALUES (1, 'P', 'k', 'v')");
  const auto read = [] {
    Handle rvt;
    const int code = rvtOpenSessionNoCreate(&rvt.session, true);
    // Combines two answers in one number: the code of the open is passed on only if the data could
    // be read. The expected LORN_BAD_ARGUMENT therefore means that the session is usable although
    // the open reports an error.
    return textOf(rvtGetDomainData, rvt, 1, "P", "k") == "v" ? code : LORN_FAILED;
  };
  EXPECT_EQ(asOrdinaryUser(read), LORN_BAD_ARGUMENT);
}

TEST(DatabaseFiles, DomainDataIsSetListedAndRemoved) {
  makeDatabaseFolders();
  Handle cache;
  time_t modified = 0;
  EXPECT_EQ(rvtCacheGetLastModTime(&modified), LORN_NOT_FOUND);
  // The variant that does not create must fail until the next call has made the cache.
  EXPECT_EQ(rvtOpenCacheSessionNoCreate(&cache.session, false), LORN_NOT_FOUND);
  ASSERT_EQ(rvtOpenCacheSession(&cache.session, false), LORN_OK);
  EXPECT_EQ(rvtCacheGetLastModTime(&modified), LORN_OK);
  EXPECT_NEAR(modified, std::time(nullptr), 600);

  // The quote in the key would break a statement put together from plain text.
  rvtSetDomainData(cache, 1, "A", "k'1", "v");
  rvtSetDomainData(cache, 1, "A", "k2", "v");
  rvtSetDomainData(cache, 2, "B", "k2", "v");
  EXPECT_EQ(listOf(rvtGetDomainDataSubdomains, cache, 1), Texts{"A"});
  // A null value removes the key, while the same key in domain 2 stays, as the checks below show.
  EXPECT_EQ(rvtSetDomainData(cache, 1, "A", "k2", nullptr), LORN_OK);
  EXPECT_EQ(listOf(rvtGetDomainDataKeys, cache, 1, "A"), Texts{"k'1"});
  EXPECT_EQ(textOf(rvtGetDomainData, cache, 2, "B", "k2"), "v");
  EXPECT_EQ(textOf(rvtGetDomainData, cache, 2, nullptr, "k2"), "#10");
}

TEST(Copy, ReportsEachBlockAndKeepsTheOldTargetWhenCancelled) {
  const std::string source = writeFile(scratchPath("source"), std::string(4 * 16384, 'x'));
  const std::string target = writeFile(scratchPath("out/target"), "old");
  // Any non-zero answer cancels, the reverse of the progress function of os::copyFile, where true
  // means go on.
  EXPECT_EQ(lorniCopyFileWithProgress(source, target, [](double) { return 1; }), CopyResult::Cancelled);
  EXPECT_EQ(readFile(target), "old");
  // Only the target itself may remain, with no partial copy beside it.
  EXPECT_EQ(os::listFolder(scratchPath("out"))->size(), 1);

  std::vector<double> reported;
  const auto record = [&](double percent) {
    reported.push_back(percent);
    return 0;
  };
  EXPECT_EQ(lorniCopyFileWithProgress(source, target, record), CopyResult::Copied);
  // The source is four blocks of 16384 bytes, so each block adds 25 percent.
  EXPECT_THAT(reported, testing::ElementsAre(25, 50, 75, 100));
  EXPECT_EQ(readFile(target), readFile(source));
  EXPECT_EQ(modeOf(target), 0644);
}

TEST(Backup, IsRefreshedByEveryCommitOfThePayloadDatabase) {
  makeDatabaseFolders();
  makePayloadDatabase();
  EXPECT_EQ(lornBackup(), LORN_NOT_FOUND);
  // A database that is not there yet is no error. Further down, once a backup of it has been made,
  // its absence gives LORN_MISSING.
  EXPECT_EQ(lornVerifyIntegrity(), LORN_OK);
  sql(lorn(), "CREATE TABLE t (a)");
  // No backup of lorn.db is asked for here; opening and dropping a PdbWrapper is enough to refresh
  // it.
  ASSERT_TRUE(PdbWrapper().init());
  EXPECT_EQ(readFile(backup()), readFile(lorn()));
  EXPECT_EQ(lornVerifyIntegrity(), LORN_OK);
  ASSERT_TRUE(os::removeItem(lorn()));
  EXPECT_EQ(lornVerifyIntegrity(), LORN_MISSING);

  EXPECT_EQ(pdbBackup(), LORN_OK);
  EXPECT_EQ(readFile(databasePath("backup/pdb.db")), readFile(payloadDatabase()));
}

TEST(Backup, SurvivesALockedOrDamagedDatabase) {
  os::setClockSpeed(100);
  makeDatabaseFolders();
  sql(lorn(), "CREATE TABLE t (a)");
  ASSERT_EQ(lornBackup(), LORN_OK);
  const std::string good = readFile(backup());
  {
    // Holds an exclusive lock from another process until the end of this block, so the backup
    // cannot read the database.
    const OtherProgram writer(lorn(), "BEGIN EXCLUSIVE");
    EXPECT_EQ(lornBackup(), LORN_IO_ERROR);
  }
  // Not a database, a database cut in half, and an empty file. The last needs a check of its own,
  // since SQLite takes a file of no length for a valid empty database, which would then replace
  // the good backup.
  for (const std::string& damaged :
       {std::string("no database at all"), good.substr(0, good.size() / 2), std::string()}) {
    writeFile(lorn(), damaged);
    EXPECT_EQ(lornBackup(), LORN_IO_ERROR) << damaged.size();
    // Compared inside EXPECT_TRUE, so that a failure does not print the binary contents.
    EXPECT_TRUE(readFile(backup()) == good);
  }
  EXPECT_EQ(os::listFolder(databasePath("backup"))->size(), 1);
}

// POSIX file locks belong to the process, and closing any descriptor of a file drops all of the
// process's locks on it. A backup or a change of mode that opened and closed lorn.db by itself
// would thus silently release the lock of the open session.
TEST(Backup, LeavesTheLocksOfThisProcessInPlace) {
  makeDatabaseFolders();
  Handle writer;
  ASSERT_EQ(lornOpenSession(&writer.session, false), LORN_OK);
  ASSERT_EQ(execute(writer, "INSERT INTO rvt_meta VALUES ('pending', 1)"), LORN_OK);
  ASSERT_EQ(lornBackup(), LORN_OK);
  ASSERT_TRUE(os::setMode(lorn(), 0600));
  lorniSetDbAccess(databasePath("lorn"), "lorn.db", false);
  // Asked from another process, because a process's own POSIX locks never conflict with each
  // other. That the same command succeeds after the rollback shows it was the lock that stopped
  // it.
  EXPECT_FALSE(os::succeeds({"sqlite3", {lorn(), "BEGIN IMMEDIATE"}}));
  ASSERT_EQ(lornSessionRollback(writer), LORN_OK);
  EXPECT_TRUE(os::succeeds({"sqlite3", {lorn(), "BEGIN IMMEDIATE"}}));
}

TEST(Backup, StaysWholeWhileThreadsQueryAndAnotherProcessWrites) {
  makeDatabaseFolders();
  makePayloadDatabase("INSERT INTO payloads (PayloadID, installState) VALUES ('P', 2)");
  // 200 rows of 2000 bytes spread over many pages, so a copy taken in the middle of a write would
  // mix pages of different generations.
  sql(lorn(), "CREATE TABLE t AS SELECT 0 AS generation, randomblob(2000) AS filler FROM generate_series(1, 200)");
  ASSERT_EQ(lornBackup(), LORN_OK);

  std::atomic<int> wrongAnswers = 0;
  std::vector<std::jthread> threads(3);
  for (auto& thread : threads) {
    thread = std::jthread([&](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        // Made anew in each pass, so that the threads keep refreshing the backup while the other
        // process writes.
        PdbWrapper pdb;
        if (!pdb.init() || !pdb.isProductInstalled("P", false)) ++wrongAnswers;
      }
    });
  }
  for (int round = 0; round < 15; ++round) {
    sql(lorn(), "UPDATE t SET generation = generation + 1; UPDATE t SET generation = generation + 1");
    // Each UPDATE is a transaction of its own, so a backup may fall between the two, but all 200
    // rows must then show one generation: "200|1".
    ASSERT_EQ(sql(backup(), "PRAGMA integrity_check; SELECT count(*), count(DISTINCT generation) FROM t"), "ok\n200|1");
  }
  // 15 rounds of two updates make 30. The newest state may reach the backup a little later, so the
  // threads must still be running here to bring it over.
  EXPECT_TRUE(eventually([] { return sql(backup(), "SELECT max(generation) FROM t") == "30"; }));
  // Destroying a jthread asks it to stop and joins it, so the count is final when it is read.
  threads.clear();
  EXPECT_EQ(wrongAnswers, 0);
}

}  // namespace
}  // namespace miravel
