/*
 * Checks the parsing of a mount table given as text, and the volume and quota lookups on the
 * running system.
 */
#include "os/volumes.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace miravel::os {
namespace {

TEST(Volumes, ReadsTheMountTable) {
  const auto volumes = parseMountTable(
      "21 1 8:1 / / rw,relatime shared:1 master:2 - ext4 /dev/sda1 rw\n"
      "broken line\n"
      "30 21 0:44 / /mnt/my\\040share rw - nfs4 server:/export ro,vers=4.2\n"
      "31 21 0:45 / /run ro - tmpfs tmpfs rw\n");
  // The broken line is skipped without losing those after it. The number of optional fields before
  // the "-" varies: two in the first line, none in the others.
  ASSERT_EQ(volumes.size(), 3U);
  EXPECT_EQ(volumes[0].source, "/dev/sda1");
  EXPECT_FALSE(volumes[0].readOnly);
  // The table writes a space as the octal escape \040.
  EXPECT_EQ(volumes[1].mountPoint, "/mnt/my share");
  EXPECT_EQ(volumes[1].name(), "my share");
  EXPECT_TRUE(volumes[1].isNetwork() && volumes[1].readOnly);
  EXPECT_TRUE(!volumes[2].isNetwork() && volumes[2].readOnly);
}

TEST(Volumes, FindsTheVolumeOfAPathThatDoesNotExistYet) {
  // A name of 300 characters exceeds the usual limit of 255, so the lookup fails with another
  // error than for a missing file and must still move up to /proc.
  const auto volume = volumeOf("/proc/no/such/" + std::string(300, 'x'));
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->mountPoint, "/proc");
  EXPECT_FALSE(volumeOf("relative"));
}

TEST(Volumes, HavingNoQuotaIsNoFailure) {
  EXPECT_EQ(test::asOrdinaryUser([] { return userQuota(test::scratchPath()).error() + userQuota("/proc").error(); }),
            0);
}

}  // namespace
}  // namespace miravel::os
