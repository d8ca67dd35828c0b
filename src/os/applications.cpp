#include "os/applications.h"

#include <algorithm>
#include <functional>

#include "os/files.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/settings.h"
#include "os/text.h"
#include "os/users.h"

namespace miravel::os {
namespace {

// Deep enough for "Maker/Suite/Product/Extras/Tool.app", and short of the bulk of a product's files.
constexpr int kDeepestBundle = 5;

// A volume's trash is ".Trash/<user id>" or ".Trash-<user id>".
constexpr std::string_view kTrashMarks[] = {"/.Trash/", "/.Trashes/", "/.Trash-", "/.local/share/Trash/"};

std::vector<Bundle> applications(const std::function<bool(const Bundle&)>& wanted) {
  std::vector<Bundle> found;
  const auto visit = [&](const WalkEntry& entry) {
    if (!entry.name.ends_with(".app")) return entry.depth < kDeepestBundle ? Walk::Continue : Walk::SkipContents;
    auto bundle = Bundle::open(entry.kind == FileKind::Link ? realPath(entry.path).valueOr(entry.path) : entry.path);
    if (bundle && wanted(*bundle)) found.push_back(std::move(*bundle));
    return Walk::SkipContents;
  };
  walkTree(machineFolder(MachineFolder::Applications), visit);
  if (const auto own = userFolder(effectiveUser(), UserFolder::Applications)) walkTree(*own, visit);
  return found;
}

}  // namespace

std::vector<Bundle> applicationsWithIdentifier(std::string_view identifier) {
  if (identifier.empty()) return {};
  return applications([&](const Bundle& bundle) { return bundle.identifier() == identifier; });
}

std::vector<Bundle> applicationsForExtension(std::string_view extension) {
  const auto fits = [&](const std::string& listed) { return listed == "*" || equalsIgnoringCase(listed, extension); };
  return applications([&](const Bundle& bundle) { return std::ranges::any_of(bundle.documentExtensions(), fits); });
}

bool isInTrash(const std::string& path) {
  const auto dataHome = settings::variable("XDG_DATA_HOME");
  return (dataHome && isWithin(path, joinPath(*dataHome, "Trash"))) ||
         std::ranges::any_of(kTrashMarks, [&](std::string_view mark) { return path.find(mark) != std::string::npos; });
}

}  // namespace miravel::os
