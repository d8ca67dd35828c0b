/*
 * Covers the making of folders in a user's home, above all how a process with more rights than
 * that user differs from one without. Root has to give what it makes to the right owner and must
 * refuse links, while an ordinary user may go through links of their own. The tests point a link
 * in the home at a folder elsewhere and use contentsOf to see whether anything was made behind it.
 * Those that need root skip themselves without it.
 */
#include "os/folders.h"

#include <gmock/gmock.h>
#include <linux/capability.h>
#include <pwd.h>
#include <unistd.h>

#include "os/files.h"
#include "support/sandbox.h"

namespace miravel::os {
namespace {

using test::homePath;
using test::kNobody;
using test::scratchPath;

// Someone whose home is the test's, as root sees them: what root makes there is to be theirs.
User homeOwner() {
  if (!isRoot()) return effectiveUser();
  return {.id = kNobody.user, .group = kNobody.group, .name = "nobody", .home = homePath()};
}

std::vector<std::string> contentsOf(const std::string& folder) {
  std::vector<std::string> paths;
  walkTree(folder, [&](const WalkEntry& entry) {
    paths.push_back(entry.relativePath);
    return Walk::Continue;
  });
  return paths;
}

TEST(UserFolders, AreMadeOneByOneAndGivenToTheirUser) {
  if (!isRoot()) GTEST_SKIP() << "only root can make folders for another user";
  const Owner root{0, getegid()};
  // The loop below moves on to a user id that has no account, so there is no primary group to look
  // up and the home's group, 54322, has to be used.
  Owner unknown{54321, 54322};
  while (getpwuid(unknown.user) != nullptr) ++unknown.user;
  // Root's own HOME may be another user's home, as after su without a login: what it makes there is the owner's, in
  // their primary group, or else in the home's group.
  const struct {
    // Picks the User that is passed in, not the user of the process, which is root in every case:
    // "root" stands for effectiveUser(), anything else for homeOwner().
    const char* maker;
    Owner home;
    // The owner expected on each new folder. In the second case the home has root's group, yet the
    // folders get the group of kNobody, the primary one.
    Owner made;
  } cases[] = {
      {"nobody", root, kNobody},
      {"root", {kNobody.user, root.group}, kNobody},
      {"root", unknown, unknown},
      {"root", root, root},
  };
  for (const auto& [maker, home, made] : cases) {
    SCOPED_TRACE(testing::Message() << "for " << maker << " in a home of " << home.user << ":" << home.group);
    ASSERT_TRUE(setOwner(homePath(), home));
    const User user = std::string_view(maker) == "root" ? effectiveUser() : homeOwner();
    const auto logs = userFolder(user, UserFolder::Logs, Create::IfMissing);
    ASSERT_TRUE(logs);
    EXPECT_EQ(*logs, homePath("Library/Logs"));
    // Library is made only on the way to Logs but needs the same owner: with mode 0700, a Library
    // left to root would shut the user out of their own Logs.
    for (const std::string& folder : {homePath("Library"), *logs}) {
      EXPECT_EQ(fileInfo(folder)->owner, made) << folder;
      EXPECT_EQ(fileInfo(folder)->mode, 0700U) << folder;
    }
    EXPECT_EQ(fileInfo(homePath())->owner, home);
    // The "." component and the trailing slash must not keep KNB from being made and handed over
    // like the others.
    EXPECT_TRUE(createFoldersFor(user, homePath("Library/Logs/./KNB/")));
    EXPECT_EQ(fileInfo(homePath("Library/Logs/KNB"))->owner, made);
    // The next case has to start without Library, or it would find folders that already carry this
    // case's owner.
    ASSERT_TRUE(removeTree(homePath("Library")));
  }
}

TEST(UserFolders, AreNeverMadeOrGivenAwayByRootThroughALinkOrOutsideTheHome) {
  if (!isRoot()) GTEST_SKIP() << "only root refuses a link: an ordinary user may write only where it could anyway";
  for (const char* linked : {"Library", "Library/Logs"}) {
    const std::string elsewhere = test::makeFolder(scratchPath("elsewhere"));
    const auto owner = fileInfo(elsewhere)->owner;
    // To hold a link named Logs, Library must be a real folder. In the other case it must not
    // exist, or symlink would fail.
    if (std::string_view(linked) != "Library") test::makeFolder(homePath("Library"));
    ASSERT_EQ(symlink(elsewhere.c_str(), homePath(linked).c_str()), 0);

    EXPECT_FALSE(userFolder(homeOwner(), UserFolder::Logs, Create::IfMissing)) << linked;
    // Without Create::IfMissing the path is only worked out and nothing is made, so the link does
    // not matter.
    EXPECT_EQ(userFolder(homeOwner(), UserFolder::Logs), homePath("Library/Logs"));
    EXPECT_FALSE(createFoldersFor(homeOwner(), homePath("Library/Logs/KNB")));
    EXPECT_FALSE(createFoldersFor(homeOwner(), homePath("../elsewhere/KNB")));
    EXPECT_THAT(contentsOf(elsewhere), testing::IsEmpty()) << linked;
    EXPECT_EQ(fileInfo(elsewhere)->owner, owner);

    // Where Library is itself the link, removing it takes away only the link, so elsewhere needs a
    // removal of its own before the next round.
    ASSERT_TRUE(removeTree(homePath("Library")) && removeTree(elsewhere));
  }
}

// A service that holds CAP_DAC_OVERRIDE may write where its user may not, so a link in its home could lead it there.
TEST(UserFolders, AreNeverMadeThroughALinkByAProcessWithCapabilities) {
  if (!isRoot()) GTEST_SKIP() << "only root can hand capabilities to an ordinary user";
  const std::string elsewhere = test::makeFolder(scratchPath("elsewhere"));
  ASSERT_TRUE(setOwner(homePath(), kNobody));
  ASSERT_EQ(symlink(elsewhere.c_str(), homePath("Library").c_str()), 0);
  const int failures = test::asOrdinaryUserKeeping({CAP_DAC_OVERRIDE}, [] {
    EXPECT_FALSE(userFolder(effectiveUser(), UserFolder::Logs, Create::IfMissing));
    EXPECT_FALSE(createFoldersFor(effectiveUser(), homePath("Library/Logs/NimbrelCloud/KNB"), 0777));
    // The checks above run under another identity, so their outcome is handed back as a number for
    // the test to judge.
    return testing::Test::HasFailure() ? 1 : 0;
  });
  // Sorted out before the comparison with 0, since a machine that forbids this says nothing about
  // the folders.
  if (failures == test::kNotAllowedHere) GTEST_SKIP() << "the machine does not let a process keep capabilities";
  EXPECT_EQ(failures, 0);
  EXPECT_THAT(contentsOf(elsewhere), testing::IsEmpty());
}

// As before root's folders were made one at a time: a user's ~/Library may be a link to a folder of their own.
TEST(UserFolders, OfAnOrdinaryUserAreMadeThroughTheirOwnLinksButNotOutsideTheHome) {
  for (const char* linked : {"Library", "Library/Logs"}) {
    const std::string elsewhere = test::makeFolder(scratchPath("elsewhere"));
    if (std::string_view(linked) != "Library") test::makeFolder(homePath("Library"));
    ASSERT_EQ(symlink(elsewhere.c_str(), homePath(linked).c_str()), 0);
    // Where the new folders really land: with Library linked, Logs is made inside elsewhere,
    // giving elsewhere/Logs/NimbrelCloud/KNB; with Logs linked, elsewhere takes the place of Logs,
    // giving elsewhere/NimbrelCloud/KNB.
    const std::string below = std::string_view(linked) == "Library" ? "/Logs" : "";

    const int failures = test::asOrdinaryUser([&] {
      EXPECT_EQ(userFolder(effectiveUser(), UserFolder::Logs, Create::IfMissing), homePath("Library/Logs"));
      EXPECT_TRUE(createFoldersFor(effectiveUser(), homePath("Library/Logs/NimbrelCloud/KNB"), 0777));
      EXPECT_FALSE(createFoldersFor(effectiveUser(), homePath("../outside/KNB")));
      return testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(failures, 0) << linked;
    EXPECT_TRUE(isFolder(elsewhere + below + "/NimbrelCloud/KNB")) << linked;
    EXPECT_EQ(fileInfo(elsewhere + below + "/NimbrelCloud")->owner, fileInfo(elsewhere)->owner) << linked;
    EXPECT_FALSE(exists(scratchPath("outside"))) << linked;

    ASSERT_TRUE(removeTree(homePath("Library")) && removeTree(elsewhere));
  }
}

}  // namespace
}  // namespace miravel::os
