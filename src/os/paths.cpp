#include "os/paths.h"

#include <algorithm>
#include <vector>

#include "os/users.h"

namespace miravel::os {
namespace {

constexpr auto npos = std::string_view::npos;

// The root keeps its "/".
std::string_view withoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

size_t extensionDot(std::string_view path) {
  const size_t nameStart = path.rfind('/') + 1;
  const size_t dot = path.rfind('.');
  return dot != npos && dot > nameStart ? dot : npos;
}

}  // namespace

std::string joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (name.empty()) return std::string(folder);
  std::string path(withoutTrailingSeparators(folder));
  if (path.back() != '/') path += '/';
  return path.append(name.substr(std::min(name.find_first_not_of('/'), name.size())));
}

std::string lastComponent(std::string_view path) {
  path = withoutTrailingSeparators(path);
  return std::string(path == "/" ? path : path.substr(path.rfind('/') + 1));
}

std::string withoutLastComponent(std::string_view path) {
  path = withoutTrailingSeparators(path);
  return std::string(withoutTrailingSeparators(path.substr(0, path.rfind('/') + 1)));
}

std::string parentFolder(std::string_view path) {
  std::string parent = withoutLastComponent(path);
  return parent.empty() ? "." : parent;
}

std::string extensionOf(std::string_view path) {
  path = withoutTrailingSeparators(path);
  const size_t dot = extensionDot(path);
  return dot == npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string withoutExtension(std::string_view path) {
  path = withoutTrailingSeparators(path);
  return std::string(path.substr(0, extensionDot(path)));
}

std::string expandTilde(std::string_view path) {
  if (path != "~" && !path.starts_with("~/")) return std::string(path);
  const std::string home = effectiveUser().home;
  return home.empty() ? std::string(path) : joinPath(home, path.substr(1));
}

std::string standardizePath(std::string_view path) {
  if (path.empty()) return {};
  const std::string expanded = expandTilde(path);
  const bool absolute = expanded.front() == '/';

  std::vector<std::string_view> kept;
  for (std::string_view rest = expanded; !rest.empty();) {
    const std::string_view component = rest.substr(0, rest.find('/'));
    rest.remove_prefix(std::min(component.size() + 1, rest.size()));
    if (component.empty() || component == ".") continue;
    if (component == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (component != ".." || !absolute) {
      kept.push_back(component);
    }
  }

  std::string standard = absolute ? "/" : "";
  for (const auto component : kept) standard = joinPath(standard, component);
  return standard.empty() ? "." : standard;
}

bool isWithin(std::string_view path, std::string_view folder) {
  if (path.empty() || folder.empty()) return false;
  return joinPath(standardizePath(path), "/").starts_with(joinPath(standardizePath(folder), "/"));
}

std::string asOperand(std::string_view path) { return path.starts_with('-') ? joinPath(".", path) : std::string(path); }

}  // namespace miravel::os
