#include "platform/system_info.h"

#include <gtest/gtest.h>

#include "os/hardware.h"
#include "platform/volumes.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using test::scratchPath;

TEST(SystemInfo, ComparesVersionsByTheirNumbers) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"10.10", "10.9.5", 1}, {"10..9", "10.9.0.7", 0}, {"", "0.0.1", -1}, {"11beta", "11", 0}};
  for (const auto& [leftText, rightText, order] : cases) {
    os_version left{7, 7, 7};
    os_version right;
    utilGetOSVersionFromOSVersionString(leftText, left);
    utilGetOSVersionFromOSVersionString(rightText, right);
    EXPECT_EQ(utilCompareOSVersion(left, right), order) << leftText;
  }
}

TEST(SystemInfo, TheScreenIsTheFirstDisplayInUse) {
  EXPECT_EQ(os::mainScreenSize(scratchPath("drm")).width, 0);
  test::writeFile(scratchPath("drm/card0-DP-1/enabled"), "disabled\n");
  test::writeFile(scratchPath("drm/card0-DP-1/modes"), "800x600\n");
  test::writeFile(scratchPath("drm/card0-eDP-1/enabled"), "enabled\n");
  test::writeFile(scratchPath("drm/card0-eDP-1/modes"), "1920x1080i\n1280x720\n");
  const os::ScreenSize size = os::mainScreenSize(scratchPath("drm"));
  EXPECT_EQ(std::pair(size.width, size.height), std::pair(1920, 1080));
}

TEST(SystemInfo, AVolumeIsFoundForAnAbsolutePathThatNeedNotExist) {
  std::string text = "unchanged";
  bool flag = false;
  EXPECT_FALSE(util_getVolumePath("", text) || util_getVolumePath("relative", text) || utilGetDiskSpace(".", text));
  EXPECT_FALSE(utilIsDriveCaseSensitive(scratchPath("missing"), flag));
  EXPECT_EQ(text, "unchanged");

  EXPECT_TRUE(util_getVolumePath("/proc/missing/deeper", text));
  EXPECT_EQ(text, "/proc");
  EXPECT_TRUE(utilIsRootVolumeFolder("/proc/missing", flag));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(utilIsRootVolumeFolder("/proc/", flag));
  EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace miravel
