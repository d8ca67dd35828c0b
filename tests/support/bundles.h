// Application bundles for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace miravel::test {

// Writes the bundle's property list, with these texts and the extensions that it opens. Returns `path`.
std::string makeBundle(const std::string& path, const std::map<std::string, std::string>& texts,
                       const std::vector<std::string>& extensions = {});

}  // namespace miravel::test
