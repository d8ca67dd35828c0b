#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>

#include "os/disk_images.h"
#include "os/files.h"
#include "os/process.h"
#include "support/disk_image.h"
#include "support/sandbox.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using test::Document;
using test::element;
using test::makeFolder;
using test::scratchPath;
using test::TestHost;
using test::writeFile;
using testing::ElementsAre;
using testing::StartsWith;

// The first line that a shell command prints.
std::string shell(const std::string& command) {
  const std::string text = os::capture({.program = "/bin/sh", .arguments = {"-c", command}})->text;
  return text.substr(0, text.find('\n'));
}

void expectTrueStatistics(TestHost& host) {
  const Document reply = host.send("getSystemStatistics");
  const std::string version = shell(". /etc/os-release; echo \"${VERSION_ID:-0}.0.0\" | cut -d. -f1-3");
  const std::string drive = shell("df --output=target \"$MIRAVEL_ROOT\" | tail -n 1");
  std::vector<testing::Matcher<std::string>> expected = {
      "system_ram=" + shell("echo $(($(getconf _PHYS_PAGES) * $(getconf PAGESIZE) / 1048576))"),
      StartsWith("screen_width="),
      StartsWith("screen_height="),
      testing::MatchesRegex("processor_speed=[0-9]{1,4}"),
      "os_versionstring=" + version,
      "os_major_version=" + version.substr(0, version.find('.')),
      StartsWith("os_minor_version="),
      "os_servicepack=" + version.substr(version.rfind('.') + 1),
      "os_is64=1",
      StartsWith("os_is_server="),
  };
  if (shell("uname -m") == "x86_64") {
    expected.insert(expected.end(), {"MMXSupported=1", "PAESupported=1", "SSESupported=1", "SSE2Supported=1",
                                     "AltiVecSupported=0", "ThreeDNOW=0"});
    EXPECT_NE(reply.text("/result/processor_speed"), "0");
  } else {
    expected.emplace_back("sys_features=");
  }
  expected.insert(expected.end(), {"sys_drive=" + drive, testing::MatchesRegex("volumename=.+")});
  EXPECT_THAT(reply.leaves(), testing::ElementsAreArray(expected));
  EXPECT_TRUE(reply.find("/result/screen_resolution/screen_height") && reply.find("/result/os_version/os_is_server"));
}

void expectTrueFreeSpace(TestHost& host) {
  // Others write to the disk meanwhile, so it may take a few tries to see the same figure.
  constexpr double kTolerance = 1 << 20;
  EXPECT_TRUE(test::eventually([&] {
    const double actual = std::stod(shell("df --output=avail -B1 \"$HOME\" | tail -n 1"));
    const Document reply = host.send("getFreeDiskSpace", element("installpath", test::homePath("not/yet/there")));
    return std::abs(std::stod(reply.text("/result/disk_space")) - actual) < kTolerance;
  }));
}

TEST(EnvironmentCommands, AgreeWithTheSystemsOwnToolsForEveryUser) {
  const hosting::EntryPoints loadedWhileItIsInReach(test::builtPath("libmiravel.so"));
  const auto check = [] {
    TestHost host(TestHost::Applet::NotStarted);
    expectTrueStatistics(host);
    expectTrueFreeSpace(host);
    return testing::Test::HasFailure();
  };
  EXPECT_EQ(test::inChildProcess(check), 0);
  EXPECT_EQ(test::asOrdinaryUser(check), 0);
}

TEST(EnvironmentCommands, AnswerBadArgumentsWithTheirErrorReply) {
  const std::vector<std::string> plain = {"result=error"};
  const std::vector<std::string> fatal = {"result=error", "errorType=GenericFatalError"};
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"deletePlatformFile", plain},
      {"cleanDirectory", plain},
      {"unmountDmg", plain},
      {"getFreeDiskSpace", fatal},
      {"getEulaLanguages", fatal},
      {"checkErrorInInstallLoc", fatal},
      {"browseForPreferenceInstallLocation", fatal},
  };
  TestHost host;
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(host.send(command).leaves(), expected) << command;
    EXPECT_EQ(host.send(command, "<unclosed>").leaves(), expected) << command;
  }
  EXPECT_EQ(host.send("getFreeDiskSpace", element("installpath", "relative")).leaves(), fatal);
  EXPECT_EQ(host.send("getEulaLanguages", element("eulaPath", scratchPath("missing"))).leaves(), fatal);
}

std::string languageList(const std::vector<std::string>& codes) {
  std::string list;
  for (const std::string& code : codes) list += element("language", code);
  return "<languages>" + list + "</languages>";
}

TEST(EnvironmentCommands, KeepThePreferredLanguagesInTheUsersOrder) {
  test::setVariable("LANGUAGE", "fr_FR:de_DE");
  TestHost host;
  const auto listOf = languageList;
  const auto sort = [&](const std::string& lists) {
    return host.send("sortLanguageListAccordingToOs", lists).leaves();
  };

  EXPECT_THAT(sort(listOf({"ja_JP", "de_DE.UTF-8", "fr_FR"})),
              ElementsAre("result=success", "language=fr_FR", "language=de_DE"));
  EXPECT_THAT(sort(listOf({"de\U0001F600"})), ElementsAre("result=success", "language=de")) << "cut between characters";
  EXPECT_THAT(sort(listOf({"ja_JP"})), ElementsAre("result=success", "languages="));
  EXPECT_THAT(sort(""), ElementsAre("result=success"));
  EXPECT_THAT(sort(listOf({"fr_FR"}) + listOf({"de_DE"})), ElementsAre("result=error"));
}

TEST(EnvironmentCommands, SortALongListOfLanguagesWithoutQuadraticCost) {
  test::setVariable("LANGUAGE", "en:fr:de");
  TestHost host;
  // Each preference gathers its codes from all over the list.
  const auto alternating = [](size_t count) {
    std::vector<std::string> codes;
    for (size_t i = 0; i < count; ++i) codes.emplace_back(i % 2 == 0 ? "fr_FR" : "en_US");
    return codes;
  };
  const auto sortingTime = [&](size_t count) {
    const std::string arguments = languageList(alternating(count));
    std::vector<std::string> expected(count / 2, "en_US");
    expected.resize(count, "fr_FR");
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const Document reply = host.send("sortLanguageListAccordingToOs", arguments);
      fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
      EXPECT_EQ(reply.texts("/output/languages/language"), expected);
    }
    return fastest;
  };

  constexpr size_t kCodes = 500;
  constexpr int kGrowth = 16;
  // Sixteen times the codes take about 16 times as long in n log n and 256 times as long in n squared.
  const auto few = sortingTime(kCodes);
  const auto many = sortingTime(kCodes * kGrowth);
  EXPECT_LT(many, few * 64) << "from " << few.count() << " to " << many.count();
}

TEST(EnvironmentCommands, MakeATemporaryFolderAndRemoveItOnlyOnceItIsEmpty) {
  TestHost host;
  const std::string folder = host.send("getNewTempDirectory").text("/output/tempPath");
  ASSERT_THAT(folder, testing::MatchesRegex("/tmp/[-0-9A-F]{36}"));
  ASSERT_TRUE(os::isFolder(folder));
  const std::string file = writeFile(folder + "/file", "");

  EXPECT_TRUE(host.send("cleanDirectory", element("dirPath", folder)).isError());
  EXPECT_TRUE(host.send("deletePlatformFile", element("filePath", folder)).isError());
  EXPECT_TRUE(os::exists(file));

  EXPECT_FALSE(host.send("deletePlatformFile", element("filePath", file)).isError());
  EXPECT_FALSE(host.send("deletePlatformFile", element("filePath", file)).isError());
  EXPECT_FALSE(host.send("cleanDirectory", element("dirPath", folder)).isError());
  EXPECT_FALSE(os::exists(folder));
  EXPECT_TRUE(host.send("cleanDirectory", element("dirPath", folder)).isError());
}

TEST(EnvironmentCommands, UnmountADiskImageAndNothingElse) {
  if (const auto obstacle = test::DiskImage::obstacle()) GTEST_SKIP() << *obstacle;
  const test::DiskImage image(scratchPath("image.dmg"));
  const std::string mountPoint = scratchPath("mounted");
  ASSERT_EQ(os::attachImage(image.path(), mountPoint, os::Browse::No), os::Attach::Mounted);

  TestHost host;
  for (const std::string& other : {scratchPath(), std::string("--all"), std::string()}) {
    EXPECT_THAT(host.send("unmountDmg", element("dirPath", other)).leaves(), ElementsAre("result=error")) << other;
  }
  EXPECT_TRUE(os::exists(mountPoint + "/hello.txt"));
  EXPECT_FALSE(host.send("unmountDmg", element("dirPath", mountPoint)).isError());
  EXPECT_FALSE(os::exists(mountPoint + "/hello.txt"));
}

TEST(EnvironmentCommands, ListTheFoldersThatHoldALicenceOnOneLine) {
  TestHost host;
  const std::string argument = element("eulaPath", scratchPath("eula"));
  makeFolder(scratchPath("eula/de_DE"));
  EXPECT_EQ(host.send("getEulaLanguages", argument).xml, "<result></result>");

  writeFile(scratchPath("eula/en_US/license.html"), "");
  writeFile(scratchPath("eula/x<&>y/license.html"), "");
  EXPECT_EQ(host.send("getEulaLanguages", argument).xml, "<result>en_US{|}x&lt;&amp;&gt;y</result>");
}

}  // namespace
}  // namespace miravel
