// Package documents, and folders in which the stand-in package library reports them.
#pragma once

#include <string>

#include "os/files.h"
#include "plugin.h"
#include "support/sandbox.h"

namespace miravel::test {

inline std::string package(const std::string& name, const std::string& id, const std::string& version) {
  using hosting::element;
  return "<installed_package_element>" + element("packageid", id) + element("name", name) +
         element("target_location", "core") + element("version", version) + "</installed_package_element>";
}

inline std::string packageDocument(const std::string& packages) {
  return "<?xml version='1.0'?>\n<package_installation_info>\n" + packages + "\n</package_installation_info>\n";
}

// These give the application's folder.
inline std::string installPackages(const std::string& application, const std::string& libraryFolder,
                                   const std::string& document) {
  const std::string root = rootPath("Applications/Utilities/" + application);
  writeFile(root + "/installed_packages.xml", document);
  os::copyFile(builtPath("standins/YarvoZET.dylib"), makeFolder(root + "/" + libraryFolder) + "/YarvoZET.dylib");
  return root;
}
inline std::string installManager(const std::string& document) {
  return installPackages("Yarvo Application Manager", "core", document);
}
inline std::string installDesktop(const std::string& document) {
  return installPackages("Yarvo Nimbrel Cloud", "Core", document);
}

}  // namespace miravel::test
