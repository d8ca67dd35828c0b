/*
 * Checks the opening of URLs and folders with a scripted xdg-open in the sandbox, whose folder
 * becomes the whole PATH. Each test thus decides how the opener behaves and can read back what it
 * was handed.
 */
#include "os/desktop.h"

#include <gtest/gtest.h>

#include "os/clock.h"
#include "os/files.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using test::scratchPath;

void installOpener(const std::string& commands) {
  test::writeScript(scratchPath("bin/xdg-open"), commands);
  test::setVariable("PATH", scratchPath("bin"));
}

TEST(Desktop, HandsOverOnlyUrlsAndRealFolders) {
  installOpener("printf '%s|' \"$@\" >> " + scratchPath("opened"));
  for (const char* text : {"", "example.org", "/a:b", "--help:x", ":x", "https://a b", "a:b\n"}) {
    EXPECT_FALSE(os::openUrl(text)) << text;
  }
  EXPECT_FALSE(os::openFolder("mailto:nobody"));
  EXPECT_TRUE(os::openUrl("web+app://x/?a=$(b)&c"));
  EXPECT_TRUE(os::openFolder(test::makeFolder(scratchPath("a b"))));
  // The script ends each argument with a bar, so this one comparison also shows that none of the
  // refused texts reached it and that no shell expanded $(b).
  EXPECT_EQ(test::readFile(scratchPath("opened")), "web+app://x/?a=$(b)&c|" + scratchPath("a b") + "|");
}

TEST(Desktop, FailsWithAnOpenerThatFailsOrIsMissing) {
  installOpener("exit 3");
  EXPECT_FALSE(os::openUrl("app:x"));
  os::removeItem(scratchPath("bin/xdg-open"));
  EXPECT_FALSE(os::openUrl("app:x"));
}

TEST(Desktop, DoesNotWaitForAnOpenerThatStays) {
  // The script runs for as long as its own file exists. PATH holds only the sandbox's bin, hence
  // the absolute path of sleep.
  installOpener("while [ -e \"$0\" ]; do /bin/sleep 0.05; done; exit 1");
  os::setClockSpeed(100);
  EXPECT_TRUE(os::openUrl("app:x"));
}

}  // namespace
}  // namespace miravel
