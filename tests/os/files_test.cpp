/*
 * Exercises the file functions on real files, links and fifos in the scratch folder. Many tests
 * start from makeTreeWithLink, whose link leads out of the tree, and then look at both sides: that
 * the wanted change happened, and that what lies behind the link or at the old destination is
 * unharmed. walked turns a tree into a list of relative paths, so that whole trees can be compared
 * and leftover files show up.
 */
#include "os/files.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/users.h"
#include "support/sandbox.h"

namespace miravel::os {
namespace {

using test::scratchPath;
using testing::ElementsAre;

std::vector<std::string> walked(const std::string& folder, WalkOrder order = WalkOrder::DepthFirst) {
  std::vector<std::string> paths;
  const auto collect = [&](const WalkEntry& entry) {
    paths.push_back(entry.relativePath);
    return Walk::Continue;
  };
  walkTree(folder, collect, order);
  return paths;
}

// tree/ holds a/x, b and a link to outside/, which holds "precious".
std::string makeTreeWithLink() {
  test::writeFile(scratchPath("outside/precious"), "kept");
  test::writeFile(scratchPath("tree/a/x"), "x");
  test::writeFile(scratchPath("tree/b"), "b");
  EXPECT_EQ(symlink("../outside", scratchPath("tree/link").c_str()), 0);
  return scratchPath("tree");
}

TEST(Files, WalksInBothOrdersWithoutFollowingLinks) {
  const std::string tree = makeTreeWithLink();
  EXPECT_THAT(walked(tree), ElementsAre("a", "a/x", "b", "link"));
  // a/x moves to the end because the whole top level is listed first. In both orders link appears
  // as an entry of its own, with nothing of outside/ below it.
  EXPECT_THAT(walked(tree, WalkOrder::BreadthFirst), ElementsAre("a", "b", "link", "a/x"));
}

TEST(Files, RemovingNeverGoesThroughALink) {
  const std::string tree = makeTreeWithLink();
  ASSERT_EQ(symlink("outside", scratchPath("shortcut").c_str()), 0);
  EXPECT_TRUE(removeTree(tree));
  // With a trailing slash, an ordinary path lookup would resolve the link to outside/ itself, so
  // this is the spelling most likely to delete the folder behind it.
  EXPECT_TRUE(removeTree(scratchPath("shortcut/")));
  EXPECT_FALSE(exists(tree));
  EXPECT_EQ(test::readFile(scratchPath("outside/precious")), "kept");
  EXPECT_EQ(removeTree(tree).error(), ENOENT);
}

TEST(Files, CopiesATreeWithModesAndLinksButNotIntoItself) {
  const std::string tree = makeTreeWithLink();
  ASSERT_TRUE(setMode(tree + "/b", 0751));
  ASSERT_TRUE(copyTree(tree, scratchPath("copy")));
  EXPECT_EQ(walked(scratchPath("copy")), walked(tree));
  EXPECT_EQ(fileInfo(scratchPath("copy/b"))->mode, 0751U);
  EXPECT_EQ(fileInfo(scratchPath("copy/link"), Links::NoFollow)->kind, FileKind::Link);

  ASSERT_EQ(symlink("tree/a", scratchPath("disguise").c_str()), 0);
  // disguise leads to tree/a, so the destination is really tree/a/inner, inside the source.
  // Comparing the two paths as text would not notice, and the copy would keep finding its own
  // output.
  EXPECT_EQ(copyTree(tree, scratchPath("disguise/inner")).error(), EINVAL);
}

TEST(Files, TellsWhereAnItemWouldBe) {
  const std::string tree = makeTreeWithLink();
  // The part that exists is resolved through the link to outside/, and new/item, which does not
  // exist yet, is appended as it stands. absolutePath, in contrast, leaves the link in the path.
  EXPECT_EQ(physicalPath(tree + "/link/new/item"), *realPath(scratchPath("outside")) + "/new/item");
  EXPECT_EQ(absolutePath(tree + "/link").valueOr({}), tree + "/link");
  EXPECT_EQ(absolutePath("not/there").valueOr({}), physicalPath("not/there"));
  EXPECT_TRUE(physicalPath("not/there").starts_with('/'));
  EXPECT_EQ(physicalPath(""), "");
  EXPECT_FALSE(absolutePath(""));
}

TEST(Files, ACancelledCopyLeavesTheDestinationAndNothingElse) {
  const std::string source = test::writeFile(scratchPath("d/source"), "new content");
  const std::string destination = test::writeFile(scratchPath("d/target"), "old");
  // Returning false cancels. Of the 11 bytes, total / 2 is 5, so the copy goes on below 5 bytes
  // done and stops from there; blocks of 2 bytes make that happen in the middle of the file.
  const auto stopHalfWay = [](uint64_t done, uint64_t total) { return done < total / 2; };
  EXPECT_EQ(copyFile(source, destination, {.progress = stopHalfWay, .blockSize = 2}).error(), ECANCELED);
  EXPECT_EQ(test::readFile(destination), "old");
  // A temporary file left beside the target would turn up in this listing.
  EXPECT_THAT(walked(scratchPath("d")), ElementsAre("source", "target"));
}

TEST(Files, AMoveThatKeepsReplacesNothing) {
  const std::string kept = test::writeFile(scratchPath("kept"), "old");
  EXPECT_EQ(move(test::writeFile(scratchPath("new"), "new"), kept, Existing::Keep).error(), EEXIST);
  EXPECT_EQ(test::readFile(kept), "old");
}

TEST(Files, NewFoldersAloneGetTheAttributes) {
  ASSERT_TRUE(createFolder(scratchPath("old"), {.mode = 0700}));
  // Only a and b are new here. old exists already and must keep its 0700, while the new folders
  // get the full 0777 whatever the umask would take away.
  ASSERT_TRUE(createFolders(scratchPath("old/a/b"), {.mode = 0777, .ignoreUmask = true}));
  EXPECT_EQ(fileInfo(scratchPath("old"))->mode, 0700U);
  EXPECT_EQ(fileInfo(scratchPath("old/a"))->mode, 0777U);
  EXPECT_FALSE(createFolders(test::writeFile(scratchPath("file"), "")));
}

TEST(Files, RefusesFifosAndLinksWhereTheyWouldDoHarm) {
  const std::string fifo = scratchPath("fifo");
  const std::string link = scratchPath("link");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(test::writeFile(scratchPath("file"), "text").c_str(), link.c_str()), 0);
  // Nobody writes to this fifo, so a plain blocking open would hang here rather than fail.
  EXPECT_FALSE(readFile(fifo));
  EXPECT_FALSE(Descriptor::openRegular(fifo, O_RDONLY));
  EXPECT_FALSE(Descriptor::openRegular(link, O_RDONLY));
  EXPECT_FALSE(setMode(link, 0777));
  EXPECT_FALSE(setOwner(link, {getuid(), getgid()}));
  // Reading, unlike changing the mode or owner, does follow a link. The limit of 2 cuts "text" to
  // "te".
  EXPECT_EQ(readFile(link, 2).valueOr({}), "te");

  const auto folder = Descriptor::open(scratchPath(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->openFile("fifo", O_RDONLY));
  EXPECT_FALSE(folder->openFile("link", O_RDONLY));
  EXPECT_TRUE(folder->openFile("file", O_RDONLY));
}

// The folder's path may lead elsewhere by the time the file is whole; the file stays in the folder it was begun in.
TEST(Files, AFileMadeInAnOpenFolderStaysThereWhereverItsPathLeads) {
  const auto folder = Descriptor::open(test::makeFolder(scratchPath("first")), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(folder);
  auto file = AtomicFile::createIn(*folder, "made");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->descriptor().write("whole"));
  // The order matters: the file is begun and written, then its folder is renamed and the old path
  // made a link to elsewhere, and only then is it committed. A commit that went by the path would
  // put the file in elsewhere.
  ASSERT_TRUE(move(scratchPath("first"), scratchPath("moved")));
  ASSERT_EQ(symlink(test::makeFolder(scratchPath("elsewhere")).c_str(), scratchPath("first").c_str()), 0);
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(test::readFile(scratchPath("moved/made")), "whole");
  EXPECT_TRUE(listFolder(scratchPath("elsewhere"))->empty());

  ASSERT_TRUE(copyFile(*folder->openFile("made", O_RDONLY), *folder, "copy", {.mode = 0640}));
  EXPECT_EQ(fileInfo(scratchPath("moved/copy"))->mode, 0640U);
  EXPECT_EQ(moveWithin(*folder, "copy", "made", Existing::Keep).error(), EEXIST);
  ASSERT_TRUE(moveWithin(*folder, "copy", "renamed"));
  // Just made and renamed are left: copy has gone with the rename, and the refused move before it
  // left nothing behind.
  EXPECT_THAT(*listFolder(scratchPath("moved")), testing::SizeIs(2));
  EXPECT_EQ(test::readFile(scratchPath("moved/renamed")), "whole");
  // A name with a slash could lead out of the open folder, so it is refused.
  EXPECT_FALSE(AtomicFile::createIn(*folder, "../escape"));
}

// Another user may change the folders below the start; a link there is followed only by a process that could not
// write anywhere its user could not.
TEST(Files, AnExposedFolderIsReachedThroughALinkOnlyWithoutThePowerToPassPermissions) {
  test::makeFolder(scratchPath("start/real/below"));
  ASSERT_EQ(symlink("real", scratchPath("start/linked").c_str()), 0);
  EXPECT_TRUE(openExposedFolder(scratchPath("start"), "real/below"));
  const int reached =
      test::asOrdinaryUser([] { return openExposedFolder(scratchPath("start"), "linked/below") ? 1 : 0; });
  EXPECT_EQ(reached, 1);
  // The skip comes this late so that the checks above also run for an unprivileged tester.
  if (!mayPassFilePermissions()) GTEST_SKIP() << "only a process that may pass file permissions refuses the link";
  EXPECT_FALSE(openExposedFolder(scratchPath("start"), "linked/below"));
  // A path with ".." is turned down as an argument, with EINVAL, even though its first component
  // is a real folder.
  EXPECT_EQ(openExposedFolder(scratchPath("start"), "real/../linked").error(), EINVAL);
}

}  // namespace
}  // namespace miravel::os
