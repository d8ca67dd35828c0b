#include "sessions/install/orv_package.h"

#include <algorithm>

#include "foundation/utils/string_utils.h"
#include "foundation/xml/xml_parser.h"

namespace miravel {

bool ORVPackage::initialize(const std::string& elementXml) {
  const FNXUtils::XMLParser element(elementXml);
  const auto read = [&](const std::string& field, std::string& value) {
    return element.stringValueForXQuery("//installed_package_element/" + field, value);
  };
  return read("packageid", packageId_) && read("name", name_) && read("target_location", targetLocation_) &&
         read("version", version_) && extractVersionFromString(version_);
}

bool ORVPackage::extractVersionFromString(const std::string& version) {
  size_t position = 0;
  for (uint32_t& number : numbers_) number = getNextInt(version, position);
  return true;
}

uint32_t ORVPackage::getNextInt(const std::string& text, size_t& position) {
  if (position >= text.size()) return 0;
  const size_t end = std::min(text.find('.', position), text.size());
  const int number = StringUtils::NativeStringToInt(text.substr(position, end - position));
  position = end + 1;
  return static_cast<uint32_t>(number);
}

ORVPackage::Comparison ORVPackage::compareWith(const ORVPackage& other) const {
  if (name_ != other.name_) return Comparison::NotComparable;
  if (packageId_ == other.packageId_) return version_ == other.version_ ? Comparison::Same : Comparison::NotComparable;
  if (numbers_ == other.numbers_) return Comparison::Same;
  return numbers_ > other.numbers_ ? Comparison::Newer : Comparison::Older;
}

}  // namespace miravel
