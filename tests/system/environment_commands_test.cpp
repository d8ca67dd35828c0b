#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <ctime>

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

// The CPU time of the calling thread, on which a command runs. Other processes stretch a command's wall clock time
// as they keep its thread waiting for a core, but not this.
std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(EnvironmentCommands, SortALongListOfLanguagesWithoutQuadraticCost) {
  test::setVariable("LANGUAGE", "en:fr:de");
  TestHost host;
  struct List {
    explicit List(size_t count) {
      // Each preference gathers its codes from all over the list.
      std::vector<std::string> codes;
      for (size_t i = 0; i < count; ++i) codes.emplace_back(i % 2 == 0 ? "fr_FR" : "en_US");
      arguments = languageList(codes);
      sorted.assign(count / 2, "en_US");
      sorted.resize(count, "fr_FR");
    }
    std::string arguments;
    std::vector<std::string> sorted;
    std::chrono::nanoseconds cheapest = std::chrono::nanoseconds::max();
  };
  // A list costs what its cheapest run took. Its first answer is checked.
  const auto sort = [&](List& list) {
    const auto start = threadCpuTime();
    const Document reply = host.send("sortLanguageListAccordingToOs", list.arguments);
    const auto cost = threadCpuTime() - start;
    if (list.cheapest == std::chrono::nanoseconds::max()) {
      EXPECT_EQ(reply.texts("/output/languages/language"), list.sorted) << list.sorted.size() << " codes";
    }
    list.cheapest = std::min(list.cheapest, cost);
  };

  // Reading and writing the XML cost so much for each code that a quadratic step which costs little at each placement
  // is lost beside them at 8,000 codes. It stands out at 64,000.
  constexpr size_t kCodes = 500;
  constexpr size_t kGrowth = 128;
  List few(kCodes);
  List many(kCodes * kGrowth);
  // The sizes take turns, so that a spell in which the machine runs slower does not weigh on one alone. The short
  // list runs a few times in a row, since the long one leaves the caches cold.
  for (int turn = 0; turn < 2; ++turn) {
    for (int run = 0; run < 4; ++run) sort(few);
    sort(many);
  }
  // From the short list to the long one, what each code costs grows 1.8 times in n log n and 128 times in n squared.
  // The long list also outgrows the caches, and each of its codes has cost up to 2.5 times as much.
  const double perCodeGrowth =
      static_cast<double>(many.cheapest.count()) / kGrowth / static_cast<double>(few.cheapest.count());
  EXPECT_LT(perCodeGrowth, 4) << "from " << few.cheapest.count() << " ns to " << many.cheapest.count() << " ns";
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
