/*
 * Makes a record of a folder and resolves it after the folder was renamed, moved, replaced or
 * removed. The record is made once in each test, so every later answer has to come from what it
 * holds and from the disk.
 */
#include "os/alias.h"

#include <gtest/gtest.h>

#include "os/files.h"
#include "os/paths.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace test;

TEST(Alias, FollowsAFolderThroughRenamesAndMoves) {
  std::string folder = makeFolder(rootPath("Applications/a/b/c/d/e/Tool"));
  const std::string record = os::makeAlias(folder).value();
  EXPECT_EQ(os::resolveAlias(record), folder);

  for (const std::string& target : {rootPath("Applications/a/b/c/d/e/Renamed"), rootPath("Applications/a/b/c/x/y/Tool"),
                                    rootPath("Applications/Tool"), homePath("Programs/Tool")}) {
    makeFolder(os::parentFolder(target));
    // std::exchange hands over the old path and stores the new one, so each round moves the folder
    // on from where the last one left it.
    ASSERT_TRUE(os::move(std::exchange(folder, target), target));
    EXPECT_EQ(os::resolveAlias(record), target);
  }
}

TEST(Alias, PrefersTheFolderItselfToOneThatTookItsPlace) {
  const std::string folder = makeFolder(rootPath("a/b/c/Tool"));
  const std::string record = os::makeAlias(folder).value();
  ASSERT_TRUE(os::move(folder, folder + " old"));
  makeFolder(folder);
  EXPECT_EQ(os::resolveAlias(record), folder + " old");

  ASSERT_TRUE(os::removeItem(folder + " old"));
  // With the original gone, whatever now stands at the recorded path is accepted.
  EXPECT_EQ(os::resolveAlias(record), folder);
  ASSERT_TRUE(os::removeItem(folder));
  EXPECT_EQ(os::resolveAlias(record), std::nullopt);
}

TEST(Alias, NeedsAnItemAndARecordOfItsOwn) {
  EXPECT_EQ(os::makeAlias(scratchPath("missing")), std::nullopt);
  // Besides missing or foreign headings, the list has a record whose numbers are malformed and one
  // whose path is not absolute.
  for (const char* record : {"", "/tmp", "other 1 2 3\n/tmp", "miravel-alias-1 x\n/tmp", "miravel-alias-1 1 2 3\n."}) {
    EXPECT_EQ(os::resolveAlias(record), std::nullopt) << record;
  }
}

}  // namespace
}  // namespace miravel
