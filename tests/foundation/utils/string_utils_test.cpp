/*
 * Checks encodings, number parsing, Base64, URL escaping, splitting, regular expressions and
 * gunzip, mostly with tables of inputs and results. Outputs often start with old text, because the
 * functions differ in whether they append to it, replace it, empty it or leave it alone on
 * failure. Where a RecordingLogger is passed, take() empties it, so a check covers the calls since
 * the previous one. The last test limits its own memory and therefore does its work in a child
 * process.
 */
#include "foundation/utils/string_utils.h"

#include <gmock/gmock.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <memory>

#include "os/process.h"
#include "support/recording_logger.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace StringUtils;
using namespace std::string_literals;
using testing::ElementsAre;
using Texts = std::vector<std::string>;

TEST(StringUtils, ConvertsEncodings) {
  std::string out = "old";
  EXPECT_TRUE(UTF8ToNative(nullptr, out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(UTF8ToNFCNative("e\u0301", out));
  EXPECT_EQ(out, "\u00E9");
  // The limit is 0xFF: Latin-1 characters still count as single-byte.
  EXPECT_FALSE(IsMultiByte(L"a\u00FF"));
  EXPECT_TRUE(IsMultiByte(L"a\u0100"));
}

TEST(StringUtils, ReadsTheNumberAtTheStartOfAText) {
  // Reading stops at the first character that does not fit, and values out of range are clamped. A
  // leading 0 does not mean octal, so 010 is 10; only NativeStringToLong takes 0x, so 0X1f is 31
  // there and 0 in the others.
  const struct {
    const char* text;
    int asInt;
    long long decimal;
    long long eitherBase;
  } cases[] = {
      {"12abc", 12, 12, 12},
      {" -7", -7, -7, -7},
      {"x12", 0, 0, 0},
      {"", 0, 0, 0},
      {"010", 10, 10, 10},
      {"0X1f", 0, 0, 31},
      {"5000000000", INT_MAX, 5'000'000'000, 5'000'000'000},
      {"-99999999999999999999", INT_MIN, LLONG_MIN, LLONG_MIN},
  };
  for (const auto& [text, asInt, decimal, eitherBase] : cases) {
    EXPECT_EQ(NativeStringToInt(text), asInt) << text;
    EXPECT_EQ(UTF8ToLong(text), decimal) << text;
    EXPECT_EQ(NativeStringToLong(text), eitherBase) << text;
  }
}

TEST(StringUtils, WritesNumbersAndPointers) {
  std::string out;
  DoubleToNativeString(0.5, out);
  EXPECT_EQ(out, "0.500000");
  // Needs 317 characters: a sign, 309 digits, a point and 6 decimals.
  DoubleToNativeString(-DBL_MAX, out);
  EXPECT_EQ(out, StdStringFromStringWithFormat("%f", -DBL_MAX));
  LongToNativeString(-5'000'000'000, out);
  EXPECT_EQ(out, "-5000000000");
  for (void* pointer : {static_cast<void*>(&out), static_cast<void*>(nullptr)}) {
    PtrToNativeStr(pointer, out);
    EXPECT_THAT(out, testing::StartsWith("0x"));
    EXPECT_EQ(NativeStrToPtr(out), pointer);
  }
  // Without 0x the text is decimal, so 16 and 0x10 are the same address.
  EXPECT_EQ(NativeStrToPtr("16"), NativeStrToPtr("0x10"));
  EXPECT_EQ(StdStringFromStringWithFormat("%5000d", 1).size(), 4095);
  errno = ENOENT;
  EXPECT_EQ(GetLastErrorString(-1), "Error 2 No such file or directory");
}

TEST(StringUtils, EncodesAndDecodesBase64) {
  const std::pair<std::string, std::string> cases[] = {
      {"f", "Zg=="}, {"fo", "Zm8="}, {"foobar", "Zm9vYmFy"}, {"\0\xFB\xFF\xFE"s, "APv//g=="}, {"\xFB\xEF\xBE", "++++"}};
  for (const auto& [bytes, text] : cases) {
    // Encoding appends to the output, decoding replaces it.
    std::string out = "kept:";
    EXPECT_TRUE(EncodeDataInBase64(bytes.data(), static_cast<int>(bytes.size()), out));
    EXPECT_EQ(out, "kept:" + text);
    EXPECT_TRUE(DecodeBase64Data(text.c_str(), 1, out));
    EXPECT_EQ(out, bytes);
  }
}

TEST(StringUtils, Base64DecodingSkipsNoiseAndRefusesBrokenGroups) {
  // Characters outside the alphabet, a hyphen among them, are passed over, and decoding goes on
  // after a padded group. In Q_== the underscore adds nothing: Q is 16 and 16 * 4 = 64, the code
  // of @. Read as 63, as in the URL alphabet, it would give 67, a C.
  const std::pair<const char*, const char*> accepted[] = {
      {" Zm9v\r\nYm-F\xC3y ", "foobar"}, {"Zg==Zm8=", "ffo"}, {"  ", ""}, {"Q_==", "@"}};
  std::string out;
  for (const auto& [text, bytes] : accepted) {
    EXPECT_TRUE(DecodeBase64Data(text, 1, out)) << text;
    EXPECT_EQ(out, bytes);
  }

  test::RecordingLogger log;
  out = "old";
  // These have an unfinished last group, or padding in a place where a group cannot end.
  for (const char* text : {"Zm9vYg", "=m9v", "Z=9v", "Zm=v", "===="}) {
    EXPECT_FALSE(DecodeBase64Data(text, 1, out, &log)) << text;
    EXPECT_THAT(log.take(), ElementsAre("40 StringUtils: Failed to decode from base 64."));
  }
  EXPECT_FALSE(DecodeBase64Data("Zg==", 0, out, &log));
  EXPECT_FALSE(EncodeDataInBase64(nullptr, 1, out, &log));
  EXPECT_THAT(log.take(), ElementsAre("40 StringUtils: Invalid arguments to utilDecodeBase64Data.",
                                      "40 StringUtils: Invalid arguments to utilEncodeDataInBase64."));
  EXPECT_EQ(out, "old");
}

TEST(StringUtils, HandsOutABase64BufferOnlyWhenThereAreBytes) {
  unsigned char* buffer = nullptr;
  int length = -1;
  EXPECT_TRUE(DecodeBase64Data("  ", 2, &buffer, length));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer, nullptr);
  ASSERT_TRUE(DecodeBase64Data("Zm8=", 4, &buffer, length));
  // The caller owns the buffer and frees it with delete[]. When there are no bytes, the call above
  // succeeds with a null buffer and length 0.
  const std::unique_ptr<unsigned char[]> owner(buffer);
  EXPECT_EQ(std::string(buffer, buffer + length), "fo");
}

TEST(StringUtils, ShortensAGuid) {
  std::string guid = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
  EXPECT_TRUE(GUIDToBase64(guid));
  // The digits are read in text order, without swapping bytes. Padding is dropped and / becomes _:
  // the last byte FF is /w== in Base64 and _w here.
  EXPECT_EQ(guid, "ABEiM0RVZneImaq7zN3u_w");

  test::RecordingLogger log;
  guid = "{--}";
  EXPECT_FALSE(GUIDToBase64(guid, &log));
  EXPECT_EQ(guid, "{--}");
  EXPECT_THAT(log.take(), ElementsAre("40 StringUtils: Failed to convert GUID to Base64"));
}

TEST(StringUtils, EscapesUrlsReversibly) {
  const std::string plain = "a1-_.!~*'() /+%\u00E9";
  std::string text = plain;
  EXPECT_TRUE(GetURLEncodedString(text));
  EXPECT_EQ(text, "a1-_.!~*'()%20%2F%2B%25%C3%A9");
  // A plus stays a plus when decoded, and hex digits may be lower case.
  text += "+%2f";
  EXPECT_TRUE(GetURLDecodedString(text));
  EXPECT_EQ(text, plain + "+/");

  // Refused texts stay as they were. %FF decodes to a byte that is not UTF-8, and a raw C3 before
  // %A9 is refused although the two would form a character.
  for (const char* broken : {"a%", "%2", "%2G", "%-1", "%FF", "\xC3%A9"}) {
    text = broken;
    EXPECT_FALSE(GetURLDecodedString(text)) << broken;
    EXPECT_EQ(text, broken);
  }
  text = "\xFF";
  EXPECT_FALSE(GetURLEncodedString(text));
}

TEST(StringUtils, CopiesWhatFitsOfACText) {
  test::RecordingLogger log;
  char buffer[6];
  EXPECT_TRUE(StringCopy(buffer, 6, "hello", 1, &log));
  EXPECT_STREQ(buffer, "hello");
  // Five bytes hold worl and the final zero. The cut copy is kept but reported as a failure, and
  // the two calls below leave it alone.
  EXPECT_FALSE(StringCopy(buffer, 5, "world", 5, &log));
  EXPECT_FALSE(StringCopy(buffer, 0, "x", 1, &log));
  EXPECT_FALSE(StringCopy(buffer, 6, nullptr, 1, &log));
  EXPECT_STREQ(buffer, "worl");
  EXPECT_THAT(
      log.take(),
      ElementsAre("40 StringUtils: Failed to Copy SrcStr to DestStr, error: destination buffer is small",
                  "40 StringUtils: destination or source length is zero", "40 StringUtils: srcPtr or dstPtr is NULL"));
}

TEST(StringUtils, ReplacesTrimsQuotesAndMapsCase) {
  std::string text = "aab";
  // One pass: the ab that results is not searched again. An empty search text changes nothing.
  Replace(text, "ab", "b");
  Replace(text, "", "x");
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(Trim(" \tx y ", " \t"), "x y");
  EXPECT_EQ(Trim("  ", " "), "");
  std::string list;
  EXPECT_EQ(AppendQuotedString(AppendQuotedString(list, "a"), "it's"), "'a','it''s'");
  EXPECT_EQ(ToLower("@AZ[\u00C9"), "@az[\u00C9");
  EXPECT_EQ(ToUpper("`az{\u00E9"), "`AZ{\u00E9");
}

TEST(StringUtils, SplitsAtOneSeparatorAndJoinsAgain) {
  const std::pair<const char*, Texts> cases[] = {
      {"", {}}, {"a", {"a"}}, {"a::::b", {"a", "", "b"}}, {"::a::", {"", "a", ""}}};
  Texts pieces = {"old"};
  for (const auto& [text, expected] : cases) {
    // The old content goes and empty pieces are kept, so joining gives the text back.
    EXPECT_EQ(SplitStrings(pieces, text, "::"), expected.size());
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(CombineStrings(pieces, "::"), text);
  }
  EXPECT_EQ(SplitStrings(pieces, "ab", ""), 1);
}

TEST(StringUtils, SplitsAtSeveralSeparatorsInTheOrderOfTheirList) {
  // The comma comes before the semicolon in the list, so a;b,c is cut at the comma and its
  // semicolon stays in the first piece, while in a,b;c the rest after the comma is still cut. A
  // comma at the very end adds no empty piece. Pieces go behind the old ones, and the empty
  // separator is ignored.
  const std::pair<const char*, Texts> cases[] = {{"a;b,c", {"old", "a;b", "c"}},
                                                 {"a,b;c", {"old", "a", "b", "c"}},
                                                 {"a;b,", {"old", "a", "b"}},
                                                 {"", {"old", ""}}};
  for (const auto& [text, expected] : cases) {
    Texts pieces = {"old"};
    EXPECT_EQ(SplitStrings(pieces, text, Texts{"", ",", ";"}), expected.size() - 1);
    EXPECT_EQ(pieces, expected);
  }
}

TEST(StringUtils, ReadsAndComparesPackageVersions) {
  PackageVersion version{9, 9, 9, 9};
  GetPackageVersionFromPackageVersionString("1..3", version);
  // An empty part becomes 0, but a part beyond the end of the text keeps its old value, here 9.
  EXPECT_EQ(version, (PackageVersion{1, 0, 3, 9}));
  GetPackageVersionFromPackageVersionString("1.2.3.4.5", version);
  EXPECT_EQ(ComparePackageVersion(version, {1, 2, 3, 4}), 0);
  EXPECT_EQ(ComparePackageVersion(version, {1, 2, 10, 0}), -1);
  EXPECT_EQ(ComparePackageVersion(version, {1, 2, 3, -4}), 1);
}

TEST(StringUtils, MatchesAndReplacesRegularExpressions) {
  EXPECT_TRUE(MatchRegularExpression("^A", "abc", false));
  EXPECT_FALSE(MatchRegularExpression("^A", "abc", true));
  EXPECT_FALSE(MatchRegularExpression("(", "(", true));
  // v1 becomes 1=v1: $1 is the group and $& the whole match. A pattern that does not compile gives
  // empty text.
  EXPECT_EQ(ReplaceRegularExpression("V(\\d+)", "v1 and v22", "$1=$&", false), "1=v1 and 22=v22");
  EXPECT_EQ(ReplaceRegularExpression("(", "text", "", true), "");
}

std::string gzipOutputOf(const std::string& shellCommand) {
  return os::capture({"sh", {"-c", shellCommand + " | gzip -1"}})->text;
}

TEST(StringUtils, GunzipsTheFirstMemberAndRefusesDamage) {
  const std::string compressed = gzipOutputOf("head -c 3000000 /dev/zero");
  std::string out;
  EXPECT_TRUE(GunzipString(compressed + "trailing", out));
  EXPECT_TRUE(out == std::string(3'000'000, '\0'));
  EXPECT_TRUE(GunzipString("", out));
  EXPECT_EQ(out, "");

  std::string wrongChecksum = compressed;
  // A gzip member ends in a four-byte checksum and a four-byte length, so this flips a bit of the
  // checksum.
  wrongChecksum[wrongChecksum.size() - 8] ^= 1;
  for (const std::string& damaged : {compressed.substr(0, compressed.size() / 2), wrongChecksum, "x"s, "plain text"s}) {
    out = "old";
    EXPECT_FALSE(GunzipString(damaged, out));
    EXPECT_EQ(out, "");
  }
}

TEST(StringUtils, GunzipFailsWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers abort when memory runs out";
#endif
  const std::string bomb = gzipOutputOf("head -c 100000000 /dev/zero");
  const int outcome = test::inChildProcess([&] {
    // statm starts with the size of the address space in pages, and UTF8ToLong stops after that
    // number. Allowing 20 million bytes more leaves no room for the 100 million that the data
    // expands to.
    const rlim_t bytes = UTF8ToLong(test::readFile("/proc/self/statm")) * getpagesize() + 20'000'000;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    std::string out = "old";
    return !GunzipString(bomb, out) && out.empty() ? 0 : 1;
  });
  EXPECT_EQ(outcome, 0);
}

}  // namespace
}  // namespace miravel
