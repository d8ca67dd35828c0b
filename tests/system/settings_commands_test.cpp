#include <gmock/gmock.h>

#include "os/files.h"
#include "support/sandbox.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using test::element;
using test::TestHost;
using testing::ElementsAre;

TEST(SettingsCommands, ChangeOnlyTheCredentialsThatAreGiven) {
  TestHost host;
  const auto afterSetting = [&](const std::string& arguments) {
    EXPECT_FALSE(host.send("setProxyCredentials", arguments).isError());
    return host.send("readGlobalNBMPref").leaves();
  };
  EXPECT_THAT(afterSetting(element("proxyUserName", "ann") + element("password", "p<&>w")),
              ElementsAre("result=success", "proxyPassword=p<&>w", "proxyUserName=ann"));
  EXPECT_THAT(afterSetting(element("proxyUserName", "bob")),
              ElementsAre("result=success", "proxyPassword=p<&>w", "proxyUserName=bob"));
  EXPECT_FALSE(host.sendRaw("setProxyCredentials", "").isError());
  EXPECT_THAT(afterSetting("<password/>"), ElementsAre("result=success", "proxyPassword=", "proxyUserName=bob"));
}

TEST(SettingsCommands, RefuseIllFormedCredentialsWithoutQuotingThem) {
  TestHost host;
  host.send("setProxyCredentials", element("proxyUserName", "ann") + element("password", "old"));
  testing::internal::CaptureStderr();
  const auto reply =
      host.send("setProxyCredentials", "<proxyUserName>bob</proxyUserName><password>&secret;</password>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(reply.leaves(), ElementsAre("result=error"));
  EXPECT_THAT(host.logLines(), testing::Not(testing::Contains(testing::HasSubstr("secret"))));
  EXPECT_THAT(host.send("readGlobalNBMPref").leaves(),
              ElementsAre("result=success", "proxyPassword=old", "proxyUserName=ann"));
}

TEST(SettingsCommands, ReportAMakersFolderThatCannotBeWritten) {
  const std::string folder = test::makeFolder(test::homePath("Library/Application Support/Yarvo"));
  os::setMode(folder, 0555);
  const hosting::EntryPoints loadedWhileItIsInReach(test::builtPath("libmiravel.so"));
  const auto check = [&] {
    TestHost host(TestHost::Applet::NotStarted);
    EXPECT_THAT(host.send("readGlobalNBMPref").leaves(),
                ElementsAre("result=error", "errorType=writePermissionFailure", "filePath=" + folder));
    test::setVariable("HOME", folder);
    EXPECT_THAT(host.send("readGlobalNBMPref").leaves(), ElementsAre("result=error", "errorType=GenericFatalError"));
    return testing::Test::HasFailure();
  };
  EXPECT_EQ(test::asOrdinaryUser(check), 0);
}

TEST(SettingsCommands, ReadTheVersionsThatAreInstalled) {
  TestHost host;
  EXPECT_THAT(host.send("loadGlobalFNXSettings").leaves(),
              ElementsAre("result=success", "currentNBMVersion=", "currentEULAVersion="));

  const std::string folder = test::rootPath("Applications/Utilities/Yarvo Application Manager/NBM");
  test::writeFile(folder + "/NBM.zetx",
                  "<package_installation_info><version>7.1</version></package_installation_info>");
  test::writeFile(folder + "/assets/EULA/EULAVersion.xml", "<eula_info><version>3</version>");
  EXPECT_THAT(host.send("loadGlobalFNXSettings").leaves(),
              ElementsAre("result=success", "currentNBMVersion=7.1", "currentEULAVersion=3"));
}

}  // namespace
}  // namespace miravel
