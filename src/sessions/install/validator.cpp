#include "sessions/install/validator.h"

#include <openssl/evp.h>
#include <openssl/md5.h>

#include <vector>

#include "foundation/logging/shared_log.h"
#include "foundation/utils/string_utils.h"
#include "foundation/xml/xml_element.h"

namespace miravel {
namespace {

using FNXUtils::XMLElement;
using FNXUtils::XMLParser;

constexpr const char* kFormatVersion = "1.0";

uint32_t numberIn(const std::string& text) { return static_cast<uint32_t>(StringUtils::NativeStringToInt(text)); }

// 0 when the element is missing.
uint32_t numberAt(const XMLParser& document, const std::string& element) {
  return numberIn(document.text("//validationInfo/" + element).value_or(""));
}

}  // namespace

bool ValidatorBase::initialize(const std::string& validationFile) {
  XMLParser document;
  return document.initWithXMLPath(validationFile) && initialize(document);
}

bool ValidatorBase::initialize(const XMLParser& document) {
  segmentSize_ = numberAt(document, "segmentSize");
  lastSegmentSize_ = numberAt(document, "lastSegmentSize");
  if (lastSegmentSize_ == 0 || lastSegmentSize_ > segmentSize_) return false;

  const auto segments = document.nodes("//validationInfo/segments/segment");
  if (segments.empty() || segments.size() != numberAt(document, "segmentCount")) return false;

  digests_.clear();
  for (FNXUtils::XMLNode* segment : segments) {
    const uint32_t number = numberIn(document.getAttrsMapOfNode(segment)["segmentNumber"]);
    if (number == 0) continue;
    std::string digest;
    document.getNodeXMLString(segment, digest);
    digests_[number - 1] = std::move(digest);
  }
  return true;
}

bool ValidatorBase::isSegmentValid(const unsigned char* data, uint32_t length, uint32_t segmentIndex) const {
  const unsigned long id = segmentIndex;
  const auto expected = digests_.find(segmentIndex);
  if (expected == digests_.end()) {
    sharedLog().error(kNativeCode, "SegmentID %lu is not present in validationXML MAP structure", id);
    return false;
  }
  std::string actual;
  if (!getSignatureStringOfData(data, length, actual)) {
    sharedLog().error(kNativeCode,
                      "Failed to calculate the DataSignature of the downloaded data segment (segmentID=%lu)", id);
    return false;
  }
  if (actual == expected->second) return true;
  sharedLog().error(
      kNativeCode,
      "Signature MISMATCH of segmentID %lu Download Data Signature = %s and Signature from ValidationXML = %s", id,
      actual.c_str(), expected->second.c_str());
  return false;
}

uint64_t ValidatorBase::getFileSize() const {
  return digests_.empty() ? 0 : (digests_.size() - 1) * uint64_t{segmentSize_} + lastSegmentSize_;
}

bool ValidatorBase::getHashValueInHex(const unsigned char* digest, size_t length, char* out, size_t outSize) {
  if (outSize < 2 * length + 1) {
    sharedLog().error(kNativeCode, "Failed in getHashValueInHex  while calculating buffer requirement");
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    *out++ = HEX_DIGITS[digest[i] >> 4];
    *out++ = HEX_DIGITS[digest[i] & 0xf];
  }
  *out = '\0';
  return true;
}

bool ValidatorBase::createSignatureFile(const std::string& dataFile, const std::string& validationFile,
                                        uint32_t segmentSize) {
  if (segmentSize == 0 || !openDataFile(dataFile)) return false;
  segmentSize_ = segmentSize;
  const bool digested = digestDataFile();
  closeDataFile();
  return digested && outputToXML(validationFile);
}

bool ValidatorBase::digestDataFile() {
  digests_.clear();
  lastSegmentSize_ = 0;
  std::vector<unsigned char> segment(segmentSize_);
  for (uint32_t index = 0, size = 0; readNextSegment(segment.data(), segmentSize_, &size); ++index) {
    if (size == 0) return true;
    lastSegmentSize_ = size;
    if (!getSignatureStringOfData(segment.data(), size, digests_[index])) break;
  }
  return false;
}

bool ValidatorBase::openDataFile(const std::string& path) {
  auto file = os::Descriptor::open(path, O_RDONLY);
  if (!file) return false;
  dataFile_ = std::move(*file);
  return true;
}

bool ValidatorBase::readNextSegment(unsigned char* buffer, uint32_t size, uint32_t* read) const {
  const auto count = dataFile_.read(buffer, size);
  *read = static_cast<uint32_t>(count.valueOr(0));
  return static_cast<bool>(count);
}

bool ValidatorBase::closeDataFile() { return dataFile_.isOpen() && dataFile_.close(); }

bool ValidatorBase::outputToXML(const std::string& path) const {
  XMLElement segments("segments");
  for (const auto& [index, digest] : digests_) {
    segments.add(XMLElement("segment", digest).addAttribute("segmentNumber", index + 1));
  }
  const XMLElement info("validationInfo", {{"segmentSize", segmentSize_},
                                           {"version", kFormatVersion},
                                           {"algorithm", algorithm_},
                                           {"segmentCount", digests_.size()},
                                           {"lastSegmentSize", lastSegmentSize_},
                                           segments});
  return XMLParser(info.toXML()).writeXMLToFilePathInUTF8(path);
}

bool MD5Validator::getSignatureOfData(const unsigned char* data, uint32_t length, unsigned char* digest,
                                      size_t* digestLength) const {
  *digestLength = MD5_DIGEST_LENGTH;
  return EVP_Digest(data, length, digest, nullptr, EVP_md5(), nullptr) == 1;
}

bool MD5Validator::getSignatureStringOfData(const unsigned char* data, uint32_t length, std::string& out) const {
  unsigned char digest[MD5_DIGEST_LENGTH];
  size_t digestLength = 0;
  char hex[2 * MD5_DIGEST_LENGTH + 1];
  if (!getSignatureOfData(data, length, digest, &digestLength)) return false;
  if (!getHashValueInHex(digest, digestLength, hex, sizeof hex)) return false;
  out = hex;
  return true;
}

std::unique_ptr<ValidatorBase> ValidatorFactory::createFromPath(const std::string& validationFile) {
  XMLParser document;
  return document.initWithXMLPath(validationFile) ? createFromDocument(document) : nullptr;
}

std::unique_ptr<ValidatorBase> ValidatorFactory::createFromDocument(const XMLParser& document) {
  auto validator = createFromType(document.text("//validationInfo/algorithm").value_or(""));
  if (!validator || !validator->initialize(document)) return nullptr;
  return validator;
}

std::unique_ptr<ValidatorBase> ValidatorFactory::createFromType(const std::string& algorithm) {
  if (algorithm == MD5Validator::kAlgorithm) return std::make_unique<MD5Validator>();
  return nullptr;
}

}  // namespace miravel
