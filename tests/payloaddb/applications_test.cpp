/*
 * Checks how an installed application is found and how its launch path is worked out. The first
 * tests build bundles below the sandbox's root and home and search them by identifier, version and
 * extension. The launch path tests add databases and a product file, whose entries lead either to
 * a path in a payload's description or to the identity of such a bundle.
 */
#include <unistd.h>

#include <map>

#include "miravel/native_products.h"
#include "payloaddb/fixture.h"
#include "support/bundles.h"

namespace miravel {
namespace {

using namespace test;
using Entries = std::map<std::string, std::string>;

std::string makeTool(const std::string& path, Entries entries = {}, const Texts& extensions = {}) {
  // emplace does not overwrite, so an identifier given in entries would win over this one.
  entries.emplace("CFBundleIdentifier", "example.Tool");
  return makeBundle(path, entries, extensions);
}

// Returns the location found, or an empty text if nothing matched. On the way it checks that the
// call succeeds in both cases and that installed agrees with the location.
std::string find(const char* version, const char* extension = nullptr, const char* identifier = "example.Tool") {
  NativeProductInfo info{identifier, version, extension};
  EXPECT_EQ(nrGetNative_InstallState(&info), 0);
  EXPECT_EQ(info.installed, info.installLocation[0] != '\0');
  return info.installLocation;
}

// size goes in as the room in the buffer and comes back as the length of the path. A failure is
// returned as "#" and its code, so both outcomes compare as text.
std::string launchPath(const char* code) {
  char buffer[1024];
  size_t size = sizeof buffer;
  const int result = pdbGetAppLaunchPath(code, buffer, &size);
  return result == LORN_OK ? std::string(buffer, size) : "#" + std::to_string(result);
}

TEST(NativeProduct, MatchesByIdentifierVersionPrefixAndExtension) {
  const std::string a =
      makeTool(rootPath("Applications/A.app"), {{"CFBundleVersion", "13.0"}, {"CFBundleShortVersionString", "11"}});
  const std::string b = makeTool(rootPath("Applications/Maker/B.app"), {{"CFBundleVersion", "12.10"}}, {"txt", "PDF"});
  const std::string own = makeTool(homePath("Applications/Own.app"), {{"CFBundleShortVersionString", "9.1"}});
  makeTool(a + "/Contents/Helper.app", {{"CFBundleVersion", "5"}});

  EXPECT_EQ(find(""), a);
  // The prefix is compared as text, not number by number, so "12.1" matches 12.10.
  EXPECT_EQ(find("12.1"), b);
  // Own.app has no CFBundleVersion, so its short version 9.1 is used; the empty extension asks for
  // nothing.
  EXPECT_EQ(find("9", ""), own);
  EXPECT_EQ(find("", "pdf"), b);
  // "2.1" is inside 12.10 but not at its start, 11 is a short version hidden by A's
  // CFBundleVersion, and 5 belongs to a helper inside another bundle.
  for (const char* version : {"2.1", "11", "5"}) EXPECT_EQ(find(version), "") << version;
  // One bundle has to meet all conditions: 13 is A's version, but only B takes pdf.
  EXPECT_EQ(find("13", "pdf"), "");
  EXPECT_EQ(find("", "pdf", "example.tool"), "");

  NativeProductInfo incomplete{.bundleID = "example.Tool", .installed = true};
  // The version is what is missing: find passes a null extension and succeeds. The caller's fields
  // stay as they were.
  EXPECT_EQ(nrGetNative_InstallState(&incomplete), 1);
  EXPECT_TRUE(incomplete.installed);
}

TEST(NativeProduct, SkipsTheTrashWhateverABundleClaimsItsPathToBe) {
  for (const std::string trash : {".Trash", ".Trashes/501", ".Trash-1000/files"}) {
    makeTool(rootPath("Applications/" + trash + "/Tool.app"), {{"ApplicationBundlePath", "/claimed"}});
  }
  const std::string trashed = makeTool(homePath(".local/share/Trash/files/Tool.app"));
  // The link stands in Applications but leads into the trash of the home, so the bundle must be
  // judged by where it really is.
  ASSERT_EQ(symlink(trashed.c_str(), rootPath("Applications/Link.app").c_str()), 0);
  EXPECT_EQ(find(""), "");
  const std::string real = makeTool(rootPath("Applications/Tool.app"), {{"ApplicationBundlePath", "/claimed"}});
  EXPECT_EQ(find(""), real);
}

TEST(NativeProduct, AddsTheTextsOfABundleToTheCallersMap) {
  Entries info{{"Name", "mine"}};
  // A plain folder is no bundle: the result is 0 and the map keeps just the caller's entry.
  EXPECT_EQ(nrGetApplicationInfo(scratchPath().c_str(), &info), 0);
  const std::string bundle = makeTool(scratchPath("Tool.app"), {{"Name", "theirs"}});
  EXPECT_EQ(nrGetApplicationInfo(bundle.c_str(), &info), 1);
  // The caller's own Name is kept over the bundle's, and the bundle's path is added.
  EXPECT_EQ(info,
            (Entries{{"Name", "mine"}, {"CFBundleIdentifier", "example.Tool"}, {"ApplicationBundlePath", bundle}}));
}

TEST(AppLaunchPath, OfAnInstalledPayloadComesFromItsDescription) {
  makePayloadDatabase(R"sql(
    INSERT INTO payloads (PayloadID, installState) VALUES ('P', 2);
    INSERT INTO payload_data VALUES ('P', 0, 'INSTALLDIR', '/opt/tool'))sql");
  makeMediaDatabase(
      R"sql(INSERT INTO PayloadData VALUES ('P', 0, 'PayloadInfo', '<AppLaunch path="[InstallDir]/run"/>'))sql");
  // [InstallDir] is filled in from the INSTALLDIR entry of payload_data, despite the different
  // letter case.
  EXPECT_EQ(launchPath("P"), "/opt/tool/run");
  EXPECT_EQ(launchPath("Q"), "#8");

  char small[5];
  size_t size = sizeof small;
  EXPECT_EQ(pdbGetAppLaunchPath("P", small, &size), LORN_OK);
  EXPECT_STREQ(small, "/opt");
  // Five bytes hold "/opt" and the terminator. The call still succeeds, and size gives the full
  // length of /opt/tool/run, 13, from which a caller can tell that the path was cut.
  EXPECT_EQ(size, 13);
}

TEST(AppLaunchPath, OfAnApplicationComesFromItsIdentity) {
  const std::string one = makeTool(rootPath("Applications/One.app"), {{"CFBundleVersion", "1"}});
  // Two.app names no executable, so the file called like the bundle is taken. One.app has no such
  // file and yields the bundle itself, while Three.app names run.
  const std::string two =
      writeFile(makeTool(rootPath("Applications/Two.app"), {{"CFBundleVersion", "2"}}) + "/Contents/MacOS/Two", "");
  const std::string three = writeFile(
      makeTool(rootPath("Applications/Three.app"), {{"CFBundleVersion", "3"}, {"CFBundleExecutable", "run"}}) +
          "/Contents/MacOS/run",
      "");
  EXPECT_EQ(launchPath("example.Tool"), one);
  EXPECT_EQ(launchPath("example.Tool,2,,"), two);

  makeConfigurationDatabase(R"sql(
    INSERT INTO domain_data VALUES (1, '{P}', 'WexlinkCode', 'W'), (1, '{P}', 'BundleVersion', '2'),
      (1, 'W', 'BundleIdentifier', 'example.Tool'), (1, 'W', 'BundleVersion', '1'))sql");
  // {P} refers to W, which supplies the identifier. The version that {P} has itself, 2, goes
  // before the 1 of W.
  EXPECT_EQ(launchPath("{P}"), two);
  // The product's file goes before the database for the key it holds, and the identifier still
  // comes from W.
  writeFile(databasePath("TBQ/products/{P}.xml"), R"(<Data key="BundleVersion">3</Data>)");
  EXPECT_EQ(launchPath("{P}"), three);
}

}  // namespace
}  // namespace miravel
