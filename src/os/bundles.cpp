#include "os/bundles.h"

#include <utility>

#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"

namespace miravel::os {
namespace {

constexpr std::string_view kInfoFile = "Contents/Info.plist";
constexpr std::string_view kProgramsFolder = "/Contents/MacOS";

}  // namespace

Bundle::Bundle(std::string path, PropertyList info) : path_(std::move(path)), info_(std::move(info)) {}

std::optional<Bundle> Bundle::open(const std::string& path) {
  if (path.empty()) return std::nullopt;
  auto info = PropertyList::parse(readFile(joinPath(path, kInfoFile)).valueOr(""));
  if (!info || !info->isDictionary()) return std::nullopt;
  return Bundle(path, std::move(*info));
}

std::map<std::string, std::string> Bundle::texts() const {
  std::map<std::string, std::string> texts;
  for (const auto& [key, value] : info_.entries()) {
    if (auto text = value.text()) texts.emplace(key, std::move(*text));
  }
  return texts;
}

std::string Bundle::identifier() const { return info_["CFBundleIdentifier"].text().value_or(""); }

std::optional<std::string> Bundle::executablePath() const {
  const auto name = info_["CFBundleExecutable"].text();
  if (!name || !isExecutableName(*name)) return std::nullopt;
  std::string executable = joinPath(joinPath(path_, kProgramsFolder), *name);
  if (!isRegularFile(executable)) return std::nullopt;
  return executable;
}

std::vector<std::string> Bundle::documentExtensions() const {
  std::vector<std::string> extensions;
  for (const PropertyList& type : info_["CFBundleDocumentTypes"].items()) {
    for (const PropertyList& extension : type["CFBundleTypeExtensions"].items()) {
      if (auto text = extension.text()) extensions.push_back(std::move(*text));
    }
  }
  return extensions;
}

bool isExecutableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string mainBundlePath() { return bundlePathOf(executablePath()); }

std::string bundlePathOf(const std::string& executable) {
  std::string folder = withoutLastComponent(executable);
  if (folder.ends_with(kProgramsFolder)) return withoutLastComponent(withoutLastComponent(folder));
  return folder;
}

}  // namespace miravel::os
