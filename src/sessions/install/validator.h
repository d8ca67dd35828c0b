// Checks the segments of a download against a validation file, which holds the digest of each:
//
//   <validationInfo>
//     <segmentSize>2097152</segmentSize> <version>1.0</version> <algorithm>TYPE1</algorithm>
//     <segmentCount>2</segmentCount> <lastSegmentSize>17</lastSegmentSize>
//     <segments> <segment segmentNumber="1">digest in lower-case hex</segment> ... </segments>
//   </validationInfo>
//
// A validator is filled once, by one thread; after that any number of threads may use its const operations.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/xml/xml_parser.h"
#include "os/descriptor.h"

namespace miravel {

enum class ValidatorType { MD5 = 1 };

class ValidatorBase {
 public:
  static constexpr const char* HEX_DIGITS = "0123456789abcdef";

  virtual ~ValidatorBase() = default;

  bool initialize(const std::string& validationFile);
  bool initialize(const FNXUtils::XMLParser& document);
  // Digests `dataFile` and writes its validation file. After a failure nothing is written.
  bool createSignatureFile(const std::string& dataFile, const std::string& validationFile, uint32_t segmentSize);

  // Segments are counted from 0 here, and from 1 in the file.
  bool isSegmentValid(const unsigned char* data, uint32_t length, uint32_t segmentIndex) const;
  virtual bool getSignatureStringOfData(const unsigned char* data, uint32_t length, std::string& out) const = 0;

  uint64_t getFileSize() const;
  uint32_t getSegmentSize() const { return segmentSize_; }
  ValidatorType type() const { return type_; }

  // `out` needs room for two digits a byte and a terminator.
  static bool getHashValueInHex(const unsigned char* digest, size_t length, char* out, size_t outSize);

 protected:
  ValidatorBase(ValidatorType type, std::string algorithm) : type_(type), algorithm_(std::move(algorithm)) {}

  virtual bool getSignatureOfData(const unsigned char* data, uint32_t length, unsigned char* digest,
                                  size_t* digestLength) const = 0;

 private:
  bool openDataFile(const std::string& path);
  // False on an error; at the end of the file it reads 0 bytes.
  bool readNextSegment(unsigned char* buffer, uint32_t size, uint32_t* read) const;
  bool closeDataFile();
  bool digestDataFile();
  bool outputToXML(const std::string& path) const;

  const ValidatorType type_;
  const std::string algorithm_;
  uint32_t segmentSize_ = 0;
  uint32_t lastSegmentSize_ = 0;
  std::map<uint32_t, std::string> digests_;
  os::Descriptor dataFile_;
};

class MD5Validator final : public ValidatorBase {
 public:
  static constexpr const char* kAlgorithm = "TYPE1";

  MD5Validator() : ValidatorBase(ValidatorType::MD5, kAlgorithm) {}

  bool getSignatureStringOfData(const unsigned char* data, uint32_t length, std::string& out) const override;

 private:
  bool getSignatureOfData(const unsigned char* data, uint32_t length, unsigned char* digest,
                          size_t* digestLength) const override;
};

// Each answers null for what it cannot use.
class ValidatorFactory {
 public:
  static std::unique_ptr<ValidatorBase> createFromPath(const std::string& validationFile);
  static std::unique_ptr<ValidatorBase> createFromDocument(const FNXUtils::XMLParser& document);
  // An empty validator, for createSignatureFile.
  static std::unique_ptr<ValidatorBase> createFromType(const std::string& algorithm);
};

}  // namespace miravel
