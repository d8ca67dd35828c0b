#include <gtest/gtest.h>
#include <sys/quota.h>

#include <cstring>

#include "os/volumes.h"
#include "platform/volumes.h"
#include "support/sandbox.h"

namespace {

// What the kernel answers: an error, or a record.
int quotaError = ESRCH;
dqblk quotaRecord{};

}  // namespace

// Few machines keep quotas, so in this program the call ends here.
extern "C" int quotactl(int /*command*/, const char* /*device*/, int /*id*/, caddr_t record) noexcept {
  std::memcpy(record, &quotaRecord, sizeof quotaRecord);
  errno = quotaError;
  return quotaError == 0 ? 0 : -1;
}

namespace miravel {
namespace {

TEST(Quota, BoundsTheSpaceOfAnOrdinaryUser) {
  const std::string folder = test::scratchPath();
  if (!os::volumeOf(folder)->source.starts_with('/')) GTEST_SKIP() << "needs a volume on a device";
  const auto spaceWith = [&](int error, dqblk record) {
    quotaError = error;
    quotaRecord = record;
    std::string bytes = "unknown";
    utilGetDiskSpace(folder, bytes);
    return bytes;
  };
  const auto check = [&] {
    // Limits are in KiB, the use in bytes.
    EXPECT_EQ(spaceWith(0, {.dqb_bhardlimit = 6, .dqb_bsoftlimit = 5, .dqb_curspace = 1024}), "4096");
    EXPECT_EQ(spaceWith(0, {.dqb_bhardlimit = 6, .dqb_curspace = 1024}), "5120");
    EXPECT_EQ(spaceWith(0, {.dqb_bhardlimit = 6, .dqb_bsoftlimit = 1, .dqb_curspace = 2048}), "0");
    EXPECT_GT(std::stoull(spaceWith(0, {.dqb_curspace = 1024})), 0U) << "no limit is no quota";
    EXPECT_EQ(spaceWith(EIO, {}), "unknown");
    return testing::Test::HasFailure();
  };
  EXPECT_EQ(test::asOrdinaryUser(check), 0);
}

}  // namespace
}  // namespace miravel
