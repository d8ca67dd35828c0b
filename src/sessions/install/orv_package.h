// One package of the application manager, as an `installed_package_element` describes it. A plain value.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace miravel {

class ORVPackage {
 public:
  enum class Comparison { Older, Same, Newer, NotComparable };

  // False when the element lacks its packageid, name, target_location or version.
  bool initialize(const std::string& elementXml);
  // Up to four numbers between dots. What is missing or no number counts as 0.
  bool extractVersionFromString(const std::string& version);

  const std::string& getVersionString() const { return version_; }
  const std::string& getName() const { return name_; }

  // How this package stands to `other`. An id names one build, so one id with two version texts is not comparable.
  Comparison compareWith(const ORVPackage& other) const;

 private:
  static uint32_t getNextInt(const std::string& text, size_t& position);

  std::array<uint32_t, 4> numbers_{};
  std::string version_;
  std::string packageId_;
  std::string name_;
  std::string targetLocation_;
};

}  // namespace miravel
