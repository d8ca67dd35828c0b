#include "sessions/install/validator.h"

#include <gmock/gmock.h>

#include "os/files.h"
#include "plugin.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using testing::ElementsAre;

// MD5 of "abc" and of "a", from RFC 1321.
const std::string kAbc = "900150983cd24fb0d6963f7d28e17f72";
const std::string kA = "0cc175b9c0f1b6a831c399e269772661";

std::string segment(int number, const std::string& digest) {
  return "<segment segmentNumber='" + std::to_string(number) + "'>" + digest + "</segment>";
}

struct File {
  std::string algorithm = "TYPE1";
  std::string size = "3";
  std::string count = "2";
  std::string last = "1";
  std::string segments = segment(1, kAbc) + segment(2, kA);
};

std::unique_ptr<ValidatorBase> load(const File& file) {
  using hosting::element;
  const std::string xml = "<validationInfo>" + element("segmentSize", file.size) +
                          element("algorithm", file.algorithm) + element("segmentCount", file.count) +
                          element("lastSegmentSize", file.last) + "<segments>" + file.segments +
                          "</segments></validationInfo>";
  return ValidatorFactory::createFromPath(test::writeFile(test::scratchPath("validation.xml"), xml));
}

bool accepts(const ValidatorBase& validator, std::string_view bytes, uint32_t index) {
  return validator.isSegmentValid(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), index);
}

TEST(Validator, AcceptsEachSegmentOnlyInItsOwnPlace) {
  const auto validator = load({});
  ASSERT_TRUE(validator);
  EXPECT_EQ(validator->getFileSize(), 4u);
  EXPECT_TRUE(accepts(*validator, "abc", 0));
  EXPECT_TRUE(accepts(*validator, "a", 1));
  EXPECT_FALSE(accepts(*validator, "abd", 0));
  EXPECT_FALSE(accepts(*validator, "abc", 1));
  EXPECT_FALSE(accepts(*validator, "a", 2));
}

TEST(Validator, TakesDigestsAsTheyAreWritten) {
  const struct {
    std::string segments;
    bool acceptsFirst;
  } cases[] = {
      {segment(2, kA) + segment(1, "<!-- first -->" + kAbc), true},
      {segment(1, kA) + segment(1, kAbc), true},
      {segment(1, "900150983CD24FB0D6963F7D28E17F72") + segment(2, kA), false},
      {segment(1, " " + kAbc) + segment(2, kA), false},
      {"<segment>" + kAbc + "</segment>" + segment(2, kA), false},
  };
  for (const auto& [segments, acceptsFirst] : cases) {
    const auto validator = load({.segments = segments});
    ASSERT_TRUE(validator) << segments;
    EXPECT_EQ(accepts(*validator, "abc", 0), acceptsFirst) << segments;
  }
}

TEST(Validator, RefusesAFileThatDoesNotAddUp) {
  const File files[] = {{.algorithm = "type1"}, {.size = "0"}, {.size = "many"}, {.count = "1"},
                        {.count = "3"},         {.last = "0"}, {.last = "4"},    {.count = "0", .segments = ""}};
  for (const File& file : files) EXPECT_FALSE(load(file)) << &file - files;
  EXPECT_FALSE(ValidatorFactory::createFromPath(test::scratchPath("missing")));
  EXPECT_FALSE(ValidatorFactory::createFromPath(test::writeFile(test::scratchPath("text"), "no XML")));
}

TEST(Validator, KnowsSizesBeyond4GiB) {
  const auto validator = load({.size = "2000000000",
                               .count = "4",
                               .segments = segment(1, kA) + segment(2, kA) + segment(3, kA) + segment(4, kA)});
  ASSERT_TRUE(validator);
  EXPECT_EQ(validator->getFileSize(), 6'000'000'001u);
}

TEST(Validator, WritesTheFileThatItReads) {
  const std::string path = test::scratchPath("validation.xml");
  MD5Validator writer;
  ASSERT_TRUE(writer.createSignatureFile(test::writeFile(test::scratchPath("data"), "abcabca"), path, 3));
  const hosting::Document written{test::readFile(path)};
  EXPECT_THAT(written.leaves(),
              ElementsAre("segmentSize=3", "version=1.0", "algorithm=TYPE1", "segmentCount=3", "lastSegmentSize=1",
                          "segment=" + kAbc, "segment=" + kAbc, "segment=" + kA));
  EXPECT_THAT(written.texts("//segment/@segmentNumber"), ElementsAre("1", "2", "3"));

  ASSERT_TRUE(writer.createSignatureFile(test::writeFile(test::scratchPath("data"), "abcabc"), path, 3));
  MD5Validator reader;
  ASSERT_TRUE(reader.initialize(path));
  EXPECT_EQ(reader.getFileSize(), 6u);
}

TEST(Validator, WritesNothingForDataThatCannotBeRead) {
  const std::string path = test::scratchPath("validation.xml");
  EXPECT_FALSE(MD5Validator().createSignatureFile(test::scratchPath("missing"), path, 3));
  // A folder opens, and fails at the first read.
  EXPECT_FALSE(MD5Validator().createSignatureFile(test::scratchPath(), path, 3));
  EXPECT_FALSE(MD5Validator().createSignatureFile(test::writeFile(test::scratchPath("data"), "abc"), path, 0));
  EXPECT_FALSE(os::exists(path));
}

}  // namespace
}  // namespace miravel
