// What an application bundle says about itself. Any thread may call this.
#pragma once

#include <map>
#include <string>

namespace miravel::payloaddb {

using BundleInfo = std::map<std::string, std::string>;

// Adds the text entries of the bundle's property list, then its path as "ApplicationBundlePath". A key that is there
// already keeps its value.
bool nrReadBundleInfo(const std::string& bundlePath, BundleInfo& info);

}  // namespace miravel::payloaddb
