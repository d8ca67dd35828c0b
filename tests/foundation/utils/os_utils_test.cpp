/*
 * Compares the parsing of version texts with fixed examples, and the version of the running system
 * with what a shell reads from /etc/os-release.
 */
#include "foundation/utils/os_utils.h"

#include <gtest/gtest.h>

#include "os/process.h"

namespace miravel {
namespace {

using FNXUtils::OSUtils;
using Version = OSUtils::OSVersion;

TEST(OSUtils, ParsesVersionTexts) {
  const std::pair<const char*, Version> cases[] = {
      {"10.9", {10, 9, 0}}, {"10.9.5.1", {10, 9, 5}}, {".10..6", {10, 6, 0}}, {"3b.x.7", {3, 0, 7}}, {"", {}}};
  for (const auto& [text, expected] : cases) {
    // Starts at ones, so a field that was not written shows up.
    Version version{1, 1, 1};
    EXPECT_TRUE(OSUtils::GetOSVersionFromOSVersionString(text, version));
    EXPECT_EQ(version, expected) << text;
  }
}

TEST(OSUtils, FindsTheVersionAmongTheLinesOfOsRelease) {
  // IMAGE_VERSION_ID must not match merely because it ends in VERSION_ID.
  EXPECT_EQ(os::versionInOsRelease("IMAGE_VERSION_ID=9\nVERSION_ID=\"22.04\"\nURL=a.7"), (Version{22, 4, 0}));
  EXPECT_EQ(os::versionInOsRelease("VERSION_ID=3.19.1"), (Version{3, 19, 1}));
  EXPECT_EQ(os::versionInOsRelease("NAME=Rolling.5\n"), Version());
}

TEST(OSUtils, AgreesWithTheSystem) {
  Version version;
  ASSERT_TRUE(OSUtils::GetCurrentOSVersion(version));
  EXPECT_EQ(version, os::parseSystemVersion(os::capture({"sh", {"-c", ". /etc/os-release; echo $VERSION_ID"}})->text));
  OSUtils::OSBitness bitness = OSUtils::k32Bit;
  ASSERT_TRUE(OSUtils::GetCurrentOSBitness(bitness));
  EXPECT_EQ(bitness, 64);
}

}  // namespace
}  // namespace miravel
