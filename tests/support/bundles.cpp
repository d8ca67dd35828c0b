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

}  // namespace miravel::test
