/*
 * Pins down the path functions with tables of inputs and expected results; no test creates any of
 * the paths first.
 */
#include "os/paths.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace miravel::os {
namespace {

TEST(Paths, SplitsIntoFolderNameAndExtension) {
  const struct {
    const char *path, *folder, *name, *extension;
  } cases[] = {
      {"/a/b.txt", "/a", "b.txt", "txt"},
      {"/a//b.app//", "/a", "b.app", "app"},
      {"/a.d/b", "/a.d", "b", ""},
      {"/a", "/", "a", ""},
      {"/", "/", "/", ""},
      {".hidden", "", ".hidden", ""},
      {"", "", "", ""},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.path);
    // Doubled and trailing slashes do not count: "/a//b.app//" gives /a and b.app. The root is its
    // own folder and name, and a leading dot starts no extension.
    EXPECT_EQ(withoutLastComponent(expected.path), expected.folder);
    EXPECT_EQ(lastComponent(expected.path), expected.name);
    EXPECT_EQ(extensionOf(expected.path), expected.extension);
  }
}

TEST(Paths, Standardizes) {
  const std::pair<const char*, std::string> cases[] = {
      {"/a/./b//c/../", "/a/b"},    {"/../a", "/a"},      {"../../a", "../../a"}, {"a/..", "."},
      {"~/x", test::homePath("x")}, {"~other", "~other"},
  };
  // In "/a/./b//c/../" the ".." cancels c, which leaves /a/b. Above the root ".." vanishes, but at
  // the start of a relative path it must stay.
  for (const auto& [path, expected] : cases) EXPECT_EQ(standardizePath(path), expected) << path;
}

TEST(Paths, ContainmentGoesByWholeComponents) {
  EXPECT_TRUE(isWithin("/a/b/c", "/a/b/"));
  EXPECT_TRUE(isWithin("/a/b", "/a/b"));
  EXPECT_TRUE(isWithin("/a", "/"));
  EXPECT_FALSE(isWithin("/a/bc", "/a/b"));
  // Once ".." is resolved this is /a/c, although the text begins with /a/b/.
  EXPECT_FALSE(isWithin("/a/b/../c", "/a/b"));
  EXPECT_FALSE(isWithin("/a", ""));
}

}  // namespace
}  // namespace miravel::os
