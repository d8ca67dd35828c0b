/*
 * Writes property lists into a scratch bundle and checks what opening it yields, for lists in XML
 * as well as in binary. Binary lists are put together byte by byte, so that references, sizes and
 * nesting can be chosen freely. Many of them are hostile to a simple reader, and the expected
 * answer is then an empty optional.
 */
#include "os/bundles.h"

#include <endian.h>
#include <gmock/gmock.h>

#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::Pair;

// Each call overwrites the same Info.plist, so a case does not depend on the list before it.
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
  // Only strings count as texts, so the integer under Count is left out. In the same way, the
  // stray string and the true value add no extension below.
  EXPECT_THAT(bundle->texts(), ElementsAre(Pair("CFBundleExecutable", "Run"), Pair("CFBundleIdentifier", "a&b")));
  EXPECT_THAT(bundle->documentExtensions(), ElementsAre("one", "Two"));
  EXPECT_EQ(bundle->executablePath(), std::nullopt);
  const std::string program = test::writeScript(bundle->path() + "/Contents/MacOS/Run", "");
  EXPECT_EQ(bundle->executablePath(), program);
  EXPECT_EQ(os::bundlePathOf(program), bundle->path());
  // A program outside a bundle yields the folder that holds it.
  EXPECT_EQ(os::bundlePathOf("/usr/bin/plain"), "/usr/bin");
}

// The first value is the root. Values name each other by their position, in one byte.
std::string binaryList(const std::vector<std::string>& values) {
  const auto number = [](uint64_t value) {
    value = htobe64(value);
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
  };
  std::string bytes = "bplist00";
  std::string offsets;
  for (const std::string& value : values) {
    offsets += number(bytes.size());
    bytes += value;
  }
  // The trailer has 32 bytes: six zeros, the width 8 of an offset, the width 1 of a reference,
  // then the number of values, the root's position 0 and the place where the offsets begin. The s
  // suffix keeps the zeros, at which a plain literal would end.
  return bytes + offsets + "\0\0\0\0\0\0\x08\x01"s + number(values.size()) + number(0) + number(bytes.size());
}

const std::string kOneEntry = "\xD1\x01\x02";

TEST(Bundle, ReadsABinaryList) {
  const std::string longText = "\x5F\x10\x14" + std::string(20, 'V');
  // The root has two keys, values 1 and 2, which both refer to value 3. The second key is a single
  // UTF-16 unit, 00E9, and must come out as UTF-8.
  const auto bundle = bundleWithInfo(binaryList({"\xD2\x01\x02\x03\x03", "\x51K", "\x61\0\xE9"s, longText}));
  ASSERT_TRUE(bundle);
  EXPECT_THAT(bundle->texts(), ElementsAre(Pair("K", std::string(20, 'V')), Pair("é", std::string(20, 'V'))));
}

TEST(Bundle, SurvivesAZeroInAText) {
  const auto bundle = bundleWithInfo("<plist><dict><key>K</key><string>V\0W</string></dict></plist>"s);
  ASSERT_TRUE(bundle);
  EXPECT_THAT(bundle->texts(), ElementsAre(Pair("K", "V")));
  // In XML the text ends at the zero, but a binary key that holds one makes the whole list
  // invalid.
  EXPECT_FALSE(bundleWithInfo(binaryList({kOneEntry, "\x62\0\0\0K"s, "\x51V"})));
}

TEST(Bundle, RefusesABinaryListThatMultipliesItself) {
  // Arrays that each hold the next one twice.
  const auto doubling = [](char levels, const std::string& last) {
    std::vector<std::string> values = {kOneEntry, "\x51K"};
    // Each level doubles the text: 4 levels give 16 copies of 32768 bytes, or 524288 bytes, and 12
    // levels give 4096 copies, or 134217728. With 16 levels the 65536 copies are one letter each,
    // so the number of values has to be limited as well as their size.
    for (char next = 3; next < 3 + levels; ++next) values.push_back({'\xA2', next, next});
    values.push_back(last);
    return binaryList(values);
  };
  const std::string text = "\x5F\x11\x80\0"s + std::string(0x8000, 'V');
  EXPECT_TRUE(bundleWithInfo(doubling(4, text)));
  EXPECT_FALSE(bundleWithInfo(doubling(12, text)));
  EXPECT_FALSE(bundleWithInfo(doubling(16, "\x51V")));
}

TEST(Bundle, NeedsADictionaryAndKeepsItsExecutableInside) {
  for (const char* info : {"", "bplist00", "not a list at all", "<plist><array/></plist>", "<plist><dict><key>a"}) {
    EXPECT_FALSE(bundleWithInfo(info)) << info;
  }
  // With this folder in place, "../Info.plist" leads to a file that exists, so only the rule about
  // names can refuse it.
  test::makeFolder(test::scratchPath("A.app/Contents/MacOS"));
  const auto bundle =
      bundleWithInfo("<plist><dict><key>CFBundleExecutable</key><string>../Info.plist</string></dict></plist>");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->executablePath(), std::nullopt);
}

TEST(Bundle, NamesItsExecutableByOneComponentInsideItsProgramsFolder) {
  const std::pair<const char*, bool> cases[] = {
      {"Run", true}, {".hidden", true}, {"...", true},  {"", false},     {".", false},
      {"..", false}, {"/", false},      {"a/b", false}, {"Run/", false}, {"../../../../usr/bin/env", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(os::isExecutableName(name), valid) << name;
}

TEST(Bundle, SurvivesAListNestedWithoutEnd) {
  // A reader that calls itself for each level could run out of stack at the greater depth.
  for (const int depth : {9'000, 500'000}) {
    std::string info = "<plist><dict><key>Deep</key>";
    for (int level = 0; level < depth; ++level) info += "<array>";
    EXPECT_FALSE(bundleWithInfo(info));
  }
}

}  // namespace
}  // namespace miravel
