// Validation files. An input is the file.
#include <algorithm>

#include "fuzz/harness.h"
#include "sessions/install/validator.h"
#include "support/sandbox.h"

namespace miravel::fuzz {
namespace {

struct Sample {
  std::string_view bytes;
  const char* digest;
};

// From RFC 1321.
constexpr Sample kSamples[] = {{"a", "0cc175b9c0f1b6a831c399e269772661"}, {"abc", "900150983cd24fb0d6963f7d28e17f72"}};
// The largest index lies far beyond the segments that a small file lists, so a lookup by index has
// to cope with it.
constexpr uint32_t kIndexes[] = {0, 1, 2, UINT32_MAX};

bool accepts(const ValidatorBase& validator, const Sample& sample, uint32_t index) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(sample.bytes.data());
  return validator.isSegmentValid(bytes, sample.bytes.size(), index);
}

}  // namespace

void tryInput(std::string_view input) {
  const std::string path = test::writeFile(test::scratchPath("validation.xml"), input);
  const auto validator = ValidatorFactory::createFromPath(path);
  if (!validator) return;

  // The digests are read a second time, apart from the validator, so that its verdicts can be held
  // against the file itself.
  FNXUtils::XMLParser document;
  document.initWithXMLPath(path);
  const std::vector<std::string> digests = document.texts("//segment");
  require(validator->getSegmentSize() > 0, "a segment has a size");
  // Three digests with segments of 10 bytes, for example, allow a file of at most 30 bytes.
  require(validator->getFileSize() <= digests.size() * validator->getSegmentSize(), "the segments cover the file");

  for (const uint32_t index : kIndexes) {
    int accepted = 0;
    for (const Sample& sample : kSamples) {
      if (!accepts(*validator, sample, index)) continue;
      // The digest is searched for within the text, so white space around it does no harm.
      const auto namesSample = [&](const std::string& text) { return text.find(sample.digest) != std::string::npos; };
      require(std::ranges::any_of(digests, namesSample), "only bytes whose digest is listed pass", sample.bytes);
      // The count starts anew for each index. The samples differ, so a second one accepted at the
      // same index makes it 2 and fails.
      require(++accepted == 1, "a segment has one content");
    }
  }
}

}  // namespace miravel::fuzz
