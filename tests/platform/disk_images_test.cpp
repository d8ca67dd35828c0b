#include "platform/disk_images.h"

#include <gtest/gtest.h>

#include "os/files.h"
#include "platform/orv_os_utilities.h"
#include "support/disk_image.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using test::scratchPath;

TEST(UtilDiskImages, AnImageThatIsAttachedAlreadyIsReportedWhereItIs) {
  if (const auto obstacle = test::DiskImage::obstacle()) GTEST_SKIP() << *obstacle;
  const test::DiskImage image(scratchPath("image.dmg"));
  std::string path;
  bool mountedHere = false;
  ASSERT_TRUE(utilMountDmgAtPath(image.path(), scratchPath("first"), path, false, mountedHere));
  EXPECT_TRUE(mountedHere);
  EXPECT_EQ(test::readFile(path + "/hello.txt"), "hello");

  EXPECT_TRUE(utilMountDmgAtPath(image.path(), scratchPath("second"), path, false, mountedHere));
  EXPECT_FALSE(mountedHere);
  bool attachFailed = false;
  EXPECT_TRUE(orvOSUtilities::utilMountDmgAtPath(image.path(), scratchPath("second"), path, true, attachFailed));
  EXPECT_TRUE(attachFailed);
  EXPECT_EQ(path, scratchPath("first"));
  EXPECT_FALSE(os::exists(scratchPath("second/hello.txt")));

  EXPECT_TRUE(utilUnmountDmgAtPath(path));
  EXPECT_FALSE(utilUnmountDmgAtPath(path));
}

TEST(UtilDiskImages, NeverSucceedWithoutAMountedPath) {
  std::string path = "stale";
  bool flag = false;
  const std::string noImage = test::writeFile(scratchPath("text.dmg"), "no image");
  EXPECT_FALSE(orvOSUtilities::utilMountDmgAtPath(noImage, scratchPath("mounted"), path, true, flag));
  EXPECT_EQ(path, "");

  test::setVariable("MIRAVEL_IMAGE_TOOL", test::writeScript(scratchPath("tool"), "touch \"$0.ran\""));
  EXPECT_FALSE(utilMountDmgAtPath(noImage, "", path, true, flag));
  EXPECT_FALSE(utilMountDmgAtPath("", scratchPath("mounted"), path, true, flag));
  EXPECT_FALSE(os::exists(scratchPath("tool.ran")));
}

TEST(UtilDiskImages, LeaveTheMountsOutputsAloneWithoutTheTool) {
  test::setVariable("MIRAVEL_IMAGE_TOOL", scratchPath("missing"));
  const std::string image = test::writeFile(scratchPath("image.dmg"), "no image");
  std::string path = "stale";
  bool mountedHere = true;
  EXPECT_FALSE(utilMountDmgAtPath(image, scratchPath("mounted"), path, false, mountedHere));
  EXPECT_EQ(path, "stale");
  EXPECT_TRUE(mountedHere);

  // The application manager's own variant has always reported a failed attach there.
  bool attachFailed = false;
  EXPECT_FALSE(orvOSUtilities::utilMountDmgAtPath(image, scratchPath("mounted"), path, false, attachFailed));
  EXPECT_EQ(path, "");
  EXPECT_TRUE(attachFailed);
}

// Only a tool that is not there leaves them: one that is there but cannot run was tried, and failed.
TEST(UtilDiskImages, EmptyTheMountedPathWhenTheToolIsThereButCannotRun) {
  const std::string image = test::writeFile(scratchPath("image.dmg"), "no image");
  const std::string tools[] = {
      test::writeFile(scratchPath("not executable"), "#!/bin/sh\nexit 0\n"),
      test::writeFile(scratchPath("no interpreter"), "#!" + scratchPath("missing") + "\nexit 0\n"),
  };
  ASSERT_TRUE(os::setMode(tools[1], 0755));
  for (const std::string& tool : tools) {
    test::setVariable("MIRAVEL_IMAGE_TOOL", tool);
    std::string path = "stale";
    bool mountedHere = true;
    EXPECT_FALSE(utilMountDmgAtPath(image, scratchPath("mounted"), path, false, mountedHere)) << tool;
    EXPECT_EQ(path, "") << tool;
    EXPECT_TRUE(mountedHere) << tool;
  }
}

}  // namespace
}  // namespace miravel
