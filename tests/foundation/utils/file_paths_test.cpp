/*
 * Checks the path side of FileUtils: numbered well-known folders, operations on path texts, and
 * bracketed tokens that stand for folders. The tests make, replace or leave out system folders
 * under a root and home of the sandbox. Tokens for the machine's folders expand only while the
 * folder exists, which is why several tests make folders before they resolve anything.
 */
#include <gmock/gmock.h>
#include <sched.h>
#include <unistd.h>

#include "foundation/utils/file_utils.h"
#include "foundation/utils/token_resolver.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"
#include "os/users.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using FNXUtils::FileUtils;
using FNXUtils::TokenResolver;
using test::homePath;
using test::rootPath;

// Takes a bare number so that values without a folder can be tried; success and a changed output
// have to go together.
std::string folderOf(int type) {
  std::string out = "untouched";
  const bool found = FileUtils::GetDirectoryPath(static_cast<FileUtils::PathType>(type), out);
  EXPECT_EQ(found, out != "untouched") << type;
  return out;
}

std::string resolved(const std::string& text) {
  std::string out;
  EXPECT_EQ(FileUtils::ResolveToken(text, out), !text.empty());
  return out;
}

std::string repeated(const std::string& text, size_t count) {
  return StringUtils::CombineStrings(std::vector(count, text), "");
}

TEST(WellKnownFolders, KeepTheirNumbersAndCreateOnlyTheSystemsFolders) {
  const std::string support = rootPath("Library/Application Support");
  const std::pair<int, std::string> cases[] = {
      {0, rootPath("Applications")},
      {3, support},
      {9, homePath()},
      {15, "/tmp"},
      {16, os::executablePath()},
      {17, os::parentFolder(os::executablePath())},
      {23, rootPath("Shared/Yarvo/FNX")},
      {24, rootPath("Applications/Utilities/Yarvo Application Manager/")},
      {27, support + "/Yarvo/YarvoApplicationManager/ORVRefs"},
      {31, rootPath("Library/Preferences")},
      {32, homePath("Library/Logs")},
  };
  for (const auto& [type, path] : cases) EXPECT_EQ(folderOf(type), path);
  for (const int type : {-1, 1, 4, 8, 11, 14, 33}) EXPECT_EQ(folderOf(type), "untouched");
  // The lookups above made the system's folder, while the folders below it in Yarvo were only
  // named.
  EXPECT_TRUE(os::isFolder(support));
  EXPECT_FALSE(os::exists(support + "/Yarvo"));
  EXPECT_EQ(os::fileInfo(homePath("Library/Logs"))->mode, 0700);
}

TEST(WellKnownFolders, OfTheConsoleUserLieInTheirHome) {
  if (os::consoleUser().home != homePath()) GTEST_SKIP() << "another user is at the console";
  EXPECT_EQ(folderOf(10), homePath("Documents"));
  EXPECT_EQ(resolved("[UserPreferences]"), homePath("Library/Preferences"));
  // A file in the way gets no folder made, and nor does a link as root: it could take root out of the home. An
  // ordinary user's link is followed, as that user could.
  const std::string elsewhere = test::makeFolder(test::scratchPath("elsewhere"));
  // Types 12, 26 and 32 all lie under Library, so one file or link there stands in the way of all
  // three.
  test::writeFile(homePath("Library"), "in the way");
  for (const int type : {12, 26, 32}) EXPECT_EQ(folderOf(type), "untouched") << type;
  os::removeItem(homePath("Library"));
  ASSERT_EQ(symlink(elsewhere.c_str(), homePath("Library").c_str()), 0);
  if (os::isRoot()) {
    for (const int type : {12, 26, 32}) EXPECT_EQ(folderOf(type), "untouched") << type;
    EXPECT_TRUE(os::listFolder(elsewhere)->empty());
  } else {
    EXPECT_EQ(folderOf(32), homePath("Library/Logs"));
    EXPECT_EQ(folderOf(12), homePath("Library/Application Support"));
    EXPECT_TRUE(os::isFolder(elsewhere + "/Logs") && os::isFolder(elsewhere + "/Application Support"));
  }
  os::removeItem(homePath("Library"));
  EXPECT_EQ(folderOf(26), homePath("Library/Application Support/Yarvo/FNX/Quessa"));
}

TEST(PathTexts, AreJoinedTrimmedAndSplit) {
  const std::array<std::string, 3> joins[] = {{"/a", "/b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "///", "/a/"}};
  for (auto [path, component, joined] : joins) {
    EXPECT_TRUE(FileUtils::AppendPath(path, component));
    EXPECT_EQ(path, joined);
  }
  std::string path = "/a/b///";
  EXPECT_FALSE(FileUtils::AppendPath(path, ""));
  EXPECT_TRUE(FileUtils::RemoveSeparatorAtEnd(path));
  EXPECT_EQ(path, "/a/b");

  std::string name;
  FileUtils::GetFileNameFromPath(path, name);
  // A name without a separator leaves the output as it was, so b from the line above remains.
  FileUtils::GetFileNameFromPath("bare", name);
  EXPECT_EQ(name, "b");
  EXPECT_TRUE(FileUtils::GetParentDirectory(name));
  EXPECT_EQ(name, ".");

  // Backslashes become slashes, ~ becomes the home, x/.. cancels out and the last separator goes.
  path = R"(~\x\..\y\)";
  FileUtils::ConvertPathToOSPath(path);
  EXPECT_EQ(path, homePath("y"));
  EXPECT_FALSE(FileUtils::getAbsoluteFilePath("missing/file", path));
  EXPECT_EQ(path, "missing/file");
}

TEST(PathTexts, RelativePathsGoByWholeComponents) {
  // Letter case is ignored in the comparison but kept in the result, and repeated or backward
  // slashes count as one separator. /a/b is no base of /a/bc/d, as bc only starts like b; an equal
  // path or one above the base also gives empty text.
  const std::array<const char*, 3> cases[] = {{"/Users/A", "/users/a/b/C", "b/C"},
                                              {"/a//b/", R"(\a\b\\c)", "c"},
                                              {"/", "/a", "a"},
                                              {"/a/b", "/a/b/", ""},
                                              {"/a/b", "/a/bc/d", ""},
                                              {"a/b", "ab/c", ""},
                                              {"/a/b", "/a", ""}};
  for (const auto& [base, full, rest] : cases) EXPECT_EQ(FileUtils::GetRelativePath(base, full), rest) << full;
}

TEST(PathTexts, AnExtensionBelongsToTheLastComponent) {
  // Only the last extension changes, the dot in the folder a.b does not count, and the new text is
  // used without adding a dot.
  EXPECT_EQ(FileUtils::RenameExtension("/a.b/f.tar.gz", ".log"), "/a.b/f.tar.log");
  EXPECT_EQ(FileUtils::RenameExtension("/a.b/f", ".log"), "/a.b/f.log");
  EXPECT_EQ(FileUtils::RenameExtension("f.txt", "log"), "flog");
}

TEST(Tokens, ExpandWhereTheyAreKnown) {
  test::makeFolder(rootPath("Library"));
  test::makeFolder(rootPath("Applications"));
  // Token names are case-sensitive, and unknown tokens and stray brackets stay. One call makes at
  // most 30 replacements, so of 31 tokens the last is left over.
  const std::pair<std::string, std::string> cases[] = {
      {"[YarvoCommon]/Shared", rootPath("Library/Application Support/Yarvo/Shared")},
      {"[Utilities]", rootPath("Applications/Utilities")},
      {"]/[Nothing]/[temp]/[Temp]/[", "]/[Nothing]/[temp]//tmp/["},
      {repeated("[Temp]", 31), repeated("/tmp", 30) + "[Temp]"},
      {"", ""},
  };
  for (const auto& [text, expanded] : cases) EXPECT_EQ(resolved(text), expanded);
}

// Whether `token` stands for `folder` while it is there, and for nothing while it is missing.
bool standsFor(const std::string& token, const std::string& folder, bool isThere) {
  std::string value = "untouched";
  std::string text;
  // The resolver empties the value of a token that stands for nothing, while the text keeps the
  // token in its brackets.
  const bool found = TokenResolver(false, '[', ']').GetTokenValue(token, value);
  FileUtils::ResolveToken("[" + token + "]/x", text);
  return found == isThere && value == (isThere ? folder : "") && text == (isThere ? folder : "[" + token + "]") + "/x";
}

TEST(Tokens, OfTheMachinesFoldersExpandOnlyWhileTheFolderIsThere) {
  for (const auto& [token, folder] :
       {std::pair{"ProgramFiles", rootPath("Applications")}, {"Library", rootPath("Library")}}) {
    // The first look must come before the folder is made. standsFor builds a new resolver each
    // time, so the second look can see the change.
    EXPECT_TRUE(standsFor(token, folder, false)) << token;
    test::makeFolder(folder);
    EXPECT_TRUE(standsFor(token, folder, true)) << token;
  }

  // Every machine has its users' folder, so only a process with a root of its own can go without one.
  constexpr int kNoRootOfItsOwn = 100;
  const std::string ownRoot = test::makeFolder(test::scratchPath("own root"));
  for (const bool isThere : {false, true}) {
    if (isThere) test::makeFolder(ownRoot + "/home");
    // A changed root holds for the whole process and would spoil the tests that follow, so a child
    // changes it and reports back a number.
    const int failures = test::inChildProcess([&] {
      // An ordinary user may call chroot only inside a user namespace of its own.
      if (!os::isRoot() && unshare(CLONE_NEWUSER) != 0) return kNoRootOfItsOwn;
      // chroot leaves the working folder outside the new root, so chdir has to follow.
      if (chroot(ownRoot.c_str()) != 0 || chdir("/") != 0) return kNoRootOfItsOwn;
      return standsFor("SharedDocuments", "/home", isThere) ? 0 : 1;
    });
    if (failures == kNoRootOfItsOwn) GTEST_SKIP() << "this process may not change its root";
    EXPECT_EQ(failures, 0) << isThere;
  }
}

TEST(Tokens, AreLookedUpOncePerResolver) {
  test::makeFolder(rootPath("Library"));
  TokenResolver resolver(false, '<', '>');
  resolver.AddTokenValue("Mine", "<Library>/mine");
  // The root changes only after the resolver exists, and both tokens must still give the earlier
  // one. The value of Mine holds a token itself, which is expanded in turn.
  test::setVariable("MIRAVEL_ROOT", "/elsewhere");
  EXPECT_EQ(resolver.ResolveToken("<Mine>:<Library>"), rootPath("Library/mine") + ":" + rootPath("Library"));
}

TEST(Tokens, ThatHoldThemselvesComeToAnEnd) {
  TokenResolver resolver(false, '[', ']');
  // Each replacement puts the token back behind one more x, so only the limit on replacements ends
  // it.
  resolver.AddTokenValue("Self", "x[Self]");
  EXPECT_THAT(resolver.ResolveToken("][Self]"), testing::EndsWith("xx[Self]"));
  // Here the folder's own path contains the token, so expanding it brings the token back in the
  // same way.
  const std::string root = test::scratchPath("[Library]");
  test::makeFolder(root + "/Library");
  test::setVariable("MIRAVEL_ROOT", root);
  EXPECT_THAT(resolved("[Library]"), testing::HasSubstr("[Library]/Library"));
}

}  // namespace
}  // namespace miravel
