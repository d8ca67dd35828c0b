#include "sessions/install/version_comparator.h"

#include <gmock/gmock.h>

#include "packages.h"

namespace miravel {
namespace {

using test::package;
using test::packageDocument;
using testing::ElementsAre;

const std::string kFaulty = "<installed_package_element><name>Odd</name></installed_package_element>";

std::string subList(const std::string& packages) {
  return "<KNBC_Package_Installation_Info>" + packages + "</KNBC_Package_Installation_Info>";
}

std::string versionFile(const std::string& packages) {
  return test::writeFile(test::scratchPath("ORVVersion.xml"), packageDocument(packages));
}

TEST(VersionComparator, DownloadsWhenAListedPackageIsMissingNewerOrDoubtful) {
  const std::string core = package("Core", "a", "5.1");
  const struct {
    std::string installed;
    std::string listed;
    bool download;
  } cases[] = {
      {core, core, false},
      {core, package("Core", "b", "5.1.0.0"), false},
      {core, package("Core", "b", "5.1.0.1"), true},
      {core, package("Core", "b", "5.0.9"), false},
      {core, package("Core", "b", "5.1.0.0.7"), false},
      {core, package("Core", "b", "5.x.2"), false},
      {core, package("Core", "a", "5.1.0"), true},
      {package("Core", "a", "9.9"), package("Core", "b", "10.0"), true},
      {core, package("Extra", "c", "1"), true},
      {core + package("Extra", "c", "1"), core, false},
      {core, "", false},
      {subList(core), core, false},
      {core, core + subList(package("Core", "b", "6")), true},
      {core, subList(kFaulty), true},
      {core, kFaulty + core, false},
      {core, kFaulty + package("Core", "b", "6"), true},
      {kFaulty + core, core, false},
  };
  ORVVersionComparator comparator;
  for (const auto& [installed, listed, download] : cases) {
    EXPECT_EQ(comparator.shouldKNBCBeDownloaded(packageDocument(installed), versionFile(listed)), download)
        << installed << "\n"
        << listed;
  }
  EXPECT_TRUE(comparator.shouldKNBCBeDownloaded("no XML", versionFile(core)));
  EXPECT_TRUE(comparator.shouldKNBCBeDownloaded(packageDocument(core), test::scratchPath("missing")));
}

TEST(VersionComparator, ThePlainFormWantsAWholeListAndIgnoresTheOther) {
  const std::string core = package("Core", "a", "5.1");
  const auto download = [&](const std::string& listed) {
    return ORVVersionComparator().shouldORVBeDownloaded(packageDocument(core), versionFile(listed));
  };
  EXPECT_FALSE(download(core + subList(package("Core", "b", "6"))));
  EXPECT_TRUE(download(core + kFaulty));
  EXPECT_TRUE(download(""));
}

TEST(VersionComparator, JoinsWhatBothLibrariesReport) {
  const std::string desktop = test::installDesktop(packageDocument(package("Desktop", "d", "2")));
  test::installManager(packageDocument(package("Manager", "m", "3")));
  hosting::Document joined;
  ASSERT_TRUE(ORVVersionComparator::obtainInstalledPackagesVersionKnbc(desktop, joined.xml, true));
  EXPECT_THAT(joined.texts("/package_installation_info/*/name"), ElementsAre("Desktop"));
  EXPECT_THAT(joined.texts("/package_installation_info/KNBC_Package_Installation_Info/*/name"), ElementsAre("Manager"));

  ASSERT_TRUE(ORVVersionComparator::obtainInstalledPackagesVersionKnbc(desktop, joined.xml, false));
  EXPECT_THAT(joined.texts("//name"), ElementsAre("Desktop"));
}

TEST(VersionComparator, FailsWhenALibraryHasNoUsableAnswer) {
  const std::string good = packageDocument(package("Core", "a", "1"));
  const std::string desktop = test::installDesktop(good);
  std::string xml;
  const auto obtain = [&] { return ORVVersionComparator::obtainInstalledPackagesVersionKnbc(desktop, xml, true); };
  EXPECT_FALSE(obtain()) << "the manager has no library";

  for (const std::string& document : {good.substr(good.find('\n')), std::string("<?xml version='1.0'?><other/>")}) {
    test::installManager(document);
    EXPECT_FALSE(obtain()) << document;
  }

  test::installManager(good);
  os::removeItem(desktop + "/installed_packages.xml");
  EXPECT_FALSE(obtain()) << "the library reports a failure";

  test::installDesktop(good);
  for (const char* impostor : {"standins/Quillet", "tests/sessions/programs/silent_package_library.so"}) {
    ASSERT_TRUE(os::copyFile(test::builtPath(impostor), desktop + "/Core/YarvoZET.dylib"));
    EXPECT_FALSE(obtain()) << impostor;
  }
  EXPECT_EQ(xml, "");
}

}  // namespace
}  // namespace miravel
