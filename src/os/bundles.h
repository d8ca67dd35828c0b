// Application bundles: folders that describe themselves in Contents/Info.plist. An object is a snapshot of that file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/property_list.h"

namespace miravel::os {

class Bundle {
 public:
  // None unless the folder has an Info.plist that holds a dictionary.
  static std::optional<Bundle> open(const std::string& path);

  const std::string& path() const { return path_; }
  // The top-level entries whose value is a text.
  std::map<std::string, std::string> texts() const;
  // Empty when it has none.
  std::string identifier() const;
  // None when the bundle names no executable, names it wrongly (isExecutableName) or the file is missing.
  std::optional<std::string> executablePath() const;
  // The extensions of the documents that it opens, as the bundle spells them.
  std::vector<std::string> documentExtensions() const;

 private:
  Bundle(std::string path, PropertyList info);

  std::string path_;
  PropertyList info_;
};

// Whether a bundle's CFBundleExecutable can name its program: a single path component other than "." and "..", so
// that the program lies in the bundle's Contents/MacOS.
bool isExecutableName(std::string_view name);

// The bundle that holds the process's program or, when there is none, the program's folder. Empty when unknown.
std::string mainBundlePath();
// The same for any program.
std::string bundlePathOf(const std::string& executable);

}  // namespace miravel::os
