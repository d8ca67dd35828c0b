#include "platform/files.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "os/files.h"
#include "os/users.h"
#include "platform/file_data.h"
#include "platform/known_folders.h"
#include "platform/texts.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using std::filesystem::create_symlink;
using test::homePath;
using test::makeFolder;
using test::scratchPath;
using test::writeFile;

TEST(UtilTexts, CopyIsBoundedByTheDestinationAlone) {
  char buffer[4] = "old";
  EXPECT_FALSE(utilStrCpy(buffer, -1, "new", 3));
  EXPECT_STREQ(buffer, "old");
  EXPECT_TRUE(utilStrCpy(buffer, sizeof buffer, "new", 0));
  EXPECT_STREQ(buffer, "new");
  EXPECT_FALSE(utilStrCpy(buffer, sizeof buffer, "longer", 2));
  EXPECT_STREQ(buffer, "lon");
}

TEST(UtilFiles, CreatesFoldersWithTheirAttributesAndLeavesAFileAlone) {
  const os::User user = os::effectiveUser();
  ASSERT_TRUE(utilCreateDirectoryPathWithAttributes(scratchPath("a/b").c_str(), user.id, getegid(), 0777));
  EXPECT_EQ(os::fileInfo(scratchPath("a"))->mode, 0777U);
  ASSERT_TRUE(utilCreateDirectoryPathWithAttributes(scratchPath("a/b").c_str(), user.id, getegid(), 0700));
  EXPECT_EQ(os::fileInfo(scratchPath("a"))->mode, 0777U);
  EXPECT_EQ(os::fileInfo(scratchPath("a/b"))->mode, 0700U);

  const std::string file = writeFile(scratchPath("file"), "");
  const mode_t mode = os::fileInfo(file)->mode;
  EXPECT_FALSE(utilCreateDirectoryPathWithAttributes(file.c_str(), user.id, getegid(), 0777));
  EXPECT_FALSE(utilCreateDirectoryPath(file));
  EXPECT_EQ(os::fileInfo(file)->mode, mode);
}

TEST(UtilFiles, EachDeleterTakesOnlyWhatIsItsOwn) {
  const std::string folder = scratchPath("folder");
  const std::string hidden = writeFile(folder + "/.hidden", "");
  EXPECT_FALSE(utilDeleteFolderIfEmpty(folder));
  EXPECT_FALSE(utilDeleteFolderIfEmpty(hidden));
  EXPECT_TRUE(utilDeleteFileIfExitsAtPath(folder));
  ASSERT_TRUE(utilPathExists(hidden));

  EXPECT_TRUE(utilDeleteFileIfExitsAtPath(hidden));
  EXPECT_TRUE(utilDeleteFolderIfEmpty(folder));
  EXPECT_FALSE(utilDeleteFolder(folder)) << "it is gone already";
  EXPECT_TRUE(utilDeleteFolder(""));

  const std::string outside = writeFile(scratchPath("outside/file"), "");
  create_symlink(scratchPath("outside"), makeFolder(folder + "/inner") + "/link");
  EXPECT_TRUE(utilDeleteFolder(folder));
  EXPECT_FALSE(utilPathExists(folder));
  EXPECT_TRUE(utilPathExists(outside));
}

TEST(UtilFiles, FindsTheShallowestVisibleItemWithoutFollowingLinks) {
  const std::string medium = scratchPath("medium");
  makeFolder(medium + "/.hidden/payloads");
  create_symlink(medium, medium + "/loop");
  create_symlink(makeFolder(scratchPath("outside/payloads")) + "/..", medium + "/link");
  std::string found = "unchanged";
  EXPECT_FALSE(findRelativeFolderLocation(medium, "payloads", found));
  EXPECT_EQ(found, "unchanged");

  makeFolder(medium + "/a/deeper/payloads");
  makeFolder(medium + "/z/payloads");
  EXPECT_TRUE(findRelativeFolderLocation(medium, "payloads", found));
  EXPECT_EQ(found, medium + "/z");
}

TEST(UtilFiles, NumbersAFileNameUntilItIsFree) {
  for (const char* taken : {"a.dmg", "a(1).dmg", "plain", "b.tar.gz"}) writeFile(scratchPath(taken), "");
  const std::pair<std::string, std::string> cases[] = {
      {"a.dmg", "a(2).dmg"},       {"free.dmg", "free.dmg"},   {"plain", "plain(1)"},
      {"b.tar.gz", "b.tar(1).gz"}, {"../x/a.dmg", "a(2).dmg"}, {"", ""},
  };
  for (auto [name, expected] : cases) {
    EXPECT_TRUE(getNextavailableFileName(scratchPath(), name));
    EXPECT_EQ(name, expected);
  }
}

TEST(UtilFiles, Base64GoesThroughAFileAndStaysInItsFolder) {
  const std::string bytes("a\0b", 3);
  std::string text;
  ASSERT_TRUE(utilEncodeDataInBase64(bytes.data(), 3, text));
  const std::string folder = scratchPath("new/folder");
  std::string path;
  ASSERT_TRUE(utilCreateTempFileAtFolderWithBase64Data(text.c_str(), 4, folder, nullptr, path));
  EXPECT_EQ(test::readFile(path), bytes);
  EXPECT_TRUE(utilGetDataFromFileAndEncodeBase64(path, text));
  EXPECT_EQ(text, "YQBiYQBi");

  EXPECT_FALSE(utilDecodeBase64AndCreateFileWithData("YQB", 3, path));
  EXPECT_EQ(test::readFile(path), bytes);
  EXPECT_FALSE(utilCreateTempFileAtFolderWithBase64Data("YQBi", 4, folder, "../escaped", path));
  EXPECT_FALSE(utilGetDataFromFileAndEncodeBase64(writeFile(scratchPath("binary"), "\xff"), text));
}

TEST(KnownFolders, LieBelowTheRootAndTheHome) {
  const std::pair<bool (*)(std::string&), std::string> cases[] = {
      {utilGetTMFPath, test::rootPath("Library/Application Support/Yarvo")},
      {utilGetORVInstallPath, test::rootPath("Applications/Utilities/Yarvo Application Manager/")},
      {utilGetUserAppDataFolder, homePath("Library/Application Support")},
      {utilGetWTGPath, homePath("Applications/Yarvo/FNX/Quessa/")},
      {utilGetApplicationName, "platform_tests"},
      {utilGetSelfPath, *os::realPath(test::builtPath("tests"))},
  };
  for (const auto& [lookUp, expected] : cases) {
    std::string path;
    EXPECT_TRUE(lookUp(path));
    EXPECT_EQ(path, expected);
  }
  EXPECT_FALSE(utilPathExists(homePath("Applications")));
}

TEST(KnownFolders, WorkingFolderMovesOnWhenAPlaceIsReadOnly) {
  os::setMode(makeFolder(homePath("Applications")), 0555);
  const auto check = [] {
    std::string path;
    EXPECT_TRUE(utilGetWTGPath(path));
    EXPECT_EQ(path, homePath("Library/Application Support/Yarvo/FNX/Quessa/"));
    os::setMode(homePath(), 0555);
    EXPECT_TRUE(utilGetWTGPath(path));
    EXPECT_THAT(path, testing::MatchesRegex("/tmp/[-0-9A-F]{36}/Yarvo/FNX/Quessa/"));
    EXPECT_FALSE(utilIsCreatableWritablePath("~/new", path));
    EXPECT_FALSE(utilIsCreatableWritablePath("missing/relative", path));
    return testing::Test::HasFailure();
  };
  EXPECT_EQ(test::asOrdinaryUser(check), 0);
}

}  // namespace
}  // namespace miravel
