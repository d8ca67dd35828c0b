#include "support/bundles.h"

#include "os/property_list.h"
#include "support/sandbox.h"

namespace miravel::test {

std::string makeBundle(const std::string& path, const std::map<std::string, std::string>& texts,
                       const std::vector<std::string>& extensions) {
  using os::PropertyList;
  const PropertyList::Dictionary documentType{
      {"CFBundleTypeExtensions", PropertyList::Array(extensions.begin(), extensions.end())}};
  PropertyList::Dictionary info(texts.begin(), texts.end());
  info.emplace_back("CFBundleDocumentTypes", PropertyList::Array{documentType});
  writeFile(path + "/Contents/Info.plist", PropertyList(info).toXml());
  return path;
}

std::string machOFile(const std::string& info) {
  const auto words = [](std::initializer_list<uint32_t> values) {
    return std::string(reinterpret_cast<const char*>(values.begin()), values.size() * sizeof(uint32_t));
  };
  const auto name = [](const std::string& text) { return text + std::string(16 - text.size(), '\0'); };
  const auto section = [&](const std::string& text, uint32_t size, uint32_t offset) {
    return name(text) + name("__TEXT") + words({0, size, offset, 0, 0, 0, 0, 0, 0});
  };
  return words({0xFEEDFACE, 7, 3, 6, 2, 204, 0}) + words({27, 12, 0}) + words({1, 192}) + name("__TEXT") +
         words({0, 0, 0, 0, 0, 0, 2, 0}) + section("__text", 0, 0) + section("__info_plist", info.size(), 232) + info;
}

}  // namespace miravel::test
