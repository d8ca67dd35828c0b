#include "platform/privileges.h"

#include <gmock/gmock.h>
#include <grp.h>
#include <unistd.h>

#include "miravel/authorization.h"
#include "os/administrators.h"
#include "os/users.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using test::scratchPath;

TEST(Privileges, AskAgainAfterARefusalAndNeverAfterAGrant) {
  test::setVariable("PATH", test::makeFolder(scratchPath("bin")));
  const auto askWhenPolkit = [](const std::string& does) {
    test::writeScript(scratchPath("bin/pkcheck"), does);
    return OWXAuthorization::getInstance().askForAuthorization();
  };
  const auto check = [&] {
    EXPECT_FALSE(utilIsUserRoot());
    EXPECT_FALSE(OWXAuthorization::getInstance().askForAuthorization()) << "there is no polkit";
    EXPECT_FALSE(askWhenPolkit("exit 1"));
    EXPECT_FALSE(askWhenPolkit("exit 3"));
    EXPECT_EQ(_authRef, nullptr);

    EXPECT_TRUE(askWhenPolkit("test \"$4\" = $PPID,0," + std::to_string(getuid())));
    EXPECT_NE(_authRef, nullptr);
    EXPECT_TRUE(askWhenPolkit("exit 1"));
    return testing::Test::HasFailure();
  };
  EXPECT_EQ(test::asOrdinaryUser(check), 0);
}

TEST(Privileges, AdministratorsAreKnownByTheirGroup) {
  const group* sudo = getgrnam("sudo");
  if (!os::isRoot() || sudo == nullptr) GTEST_SKIP() << "needs root, to change groups, and a group called sudo";
  const auto isAdministratorIn = [](gid_t id) {
    return test::inChildProcess([=] { return setegid(id) == 0 && os::isAdministrator("nobody"); }) == 1;
  };
  EXPECT_TRUE(isAdministratorIn(sudo->gr_gid));
  EXPECT_FALSE(isAdministratorIn(65534));
}

}  // namespace
}  // namespace miravel
