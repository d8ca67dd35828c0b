/*
 * Checks which processes count as able to get past file permissions: root, and an ordinary user
 * who keeps a suitable capability. Root is needed to hand those out, so the test skips itself
 * otherwise.
 */
#include "os/users.h"

#include <gmock/gmock.h>
#include <linux/capability.h>

#include "support/sandbox.h"

namespace miravel::os {
namespace {

TEST(Users, MayPassFilePermissionsAsRootOrWithACapabilityThatPassesThem) {
  if (!isRoot()) GTEST_SKIP() << "only root can hand capabilities to an ordinary user";
  EXPECT_TRUE(mayPassFilePermissions());
  const struct {
    std::initializer_list<int> capabilities;
    // One suitable capability is enough, whatever stands beside it: CAP_KILL with CAP_CHOWN
    // passes, CAP_KILL with CAP_NET_BIND_SERVICE does not.
    bool passes;
  } cases[] = {
      {{}, false},
      {{CAP_KILL, CAP_NET_BIND_SERVICE}, false},
      {{CAP_DAC_OVERRIDE}, true},
      {{CAP_FOWNER}, true},
      {{CAP_CHOWN}, true},
      {{CAP_KILL, CAP_CHOWN}, true},
  };
  for (const auto& [capabilities, passes] : cases) {
    const int answer = test::asOrdinaryUserKeeping(capabilities, [] { return mayPassFilePermissions() ? 1 : 0; });
    if (answer == test::kNotAllowedHere) GTEST_SKIP() << "the machine does not let a process keep capabilities";
    // An empty list has no first element to read, so -1 is printed for it.
    EXPECT_EQ(answer, passes ? 1 : 0) << capabilities.size() << " capabilities, the first "
                                      << (capabilities.size() ? *capabilities.begin() : -1);
  }
}

}  // namespace
}  // namespace miravel::os
