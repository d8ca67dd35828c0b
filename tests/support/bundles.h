// Application bundles and libraries for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace miravel::test {

// Writes the bundle's property list, with these texts and the extensions that it opens. Returns `path`.
std::string makeBundle(const std::string& path, const std::map<std::string, std::string>& texts,
                       const std::vector<std::string>& extensions = {});

// The bytes of a library that embeds the property list `info`, behind another command and another section.
std::string machOFile(const std::string& info);

}  // namespace miravel::test
