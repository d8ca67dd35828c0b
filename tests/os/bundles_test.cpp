#include "os/bundles.h"

#include <gmock/gmock.h>

#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::Pair;

std::optional<os::Bundle> bundleWithInfo(const std::string& info) {
  test::writeFile(test::scratchPath("A.app/Contents/Info.plist"), info);
  return os::Bundle::open(test::scratchPath("A.app"));
}

TEST(Bundle, GivesItsTextsExecutableAndExtensions) {
  const auto bundle = bundleWithInfo(R"(<?xml version="1.0"?>
    <plist version="1.0"><dict>
      <key>CFBundleIdentifier</key><string>a&amp;b</string>
      <key>CFBundleExecutable</key><string>Run</string>
      <key>Count</key><integer>3</integer>
      <key>CFBundleDocumentTypes</key><array>
        <string>stray</string>
        <dict><key>CFBundleTypeExtensions</key><array><string>one</string><true/><string>Two</string></array></dict>
      </array>
    </dict></plist>)");
  ASSERT_TRUE(bundle);
  EXPECT_THAT(bundle->texts(), ElementsAre(Pair("CFBundleExecutable", "Run"), Pair("CFBundleIdentifier", "a&b")));
  EXPECT_THAT(bundle->documentExtensions(), ElementsAre("one", "Two"));
  EXPECT_EQ(bundle->executablePath(), std::nullopt);
  const std::string program = test::writeScript(bundle->path() + "/Contents/MacOS/Run", "");
  EXPECT_EQ(bundle->executablePath(), program);
  EXPECT_EQ(os::bundlePathOf(program), bundle->path());
  EXPECT_EQ(os::bundlePathOf("/usr/bin/plain"), "/usr/bin");
}

TEST(Bundle, ReadsABinaryList) {
  const std::string objects = "\xD1\x01\x02\x51K\x51V";
  const std::string offsets = "\x08\x0B\x0D";
  const std::string trailer = "\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x0F"s;
  const auto bundle = bundleWithInfo("bplist00" + objects + offsets + trailer);
  ASSERT_TRUE(bundle);
  EXPECT_THAT(bundle->texts(), ElementsAre(Pair("K", "V")));
}

TEST(Bundle, NeedsADictionaryAndKeepsItsExecutableInside) {
  for (const char* info : {"", "bplist00", "not a list at all", "<plist><array/></plist>", "<plist><dict><key>a"}) {
    EXPECT_FALSE(bundleWithInfo(info)) << info;
  }
  test::makeFolder(test::scratchPath("A.app/Contents/MacOS"));
  const auto bundle =
      bundleWithInfo("<plist><dict><key>CFBundleExecutable</key><string>../Info.plist</string></dict></plist>");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->executablePath(), std::nullopt);
}

TEST(Bundle, SurvivesAListNestedWithoutEnd) {
  for (const int depth : {9'000, 500'000}) {
    std::string info = "<plist><dict><key>Deep</key>";
    for (int level = 0; level < depth; ++level) info += "<array>";
    EXPECT_FALSE(bundleWithInfo(info));
  }
}

}  // namespace
}  // namespace miravel
