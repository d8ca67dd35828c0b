#include "os/disk_images.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"
#include "os/property_list.h"
#include "os/settings.h"

namespace miravel::os {
namespace {

Command imageTool(std::vector<std::string> arguments) {
  return {.program = settings::imageTool(), .arguments = std::move(arguments)};
}

// As posix_spawnp looks for it: a name without "/" in each folder of PATH.
bool toolExists(const std::string& program) {
  if (program.find('/') != std::string::npos) return exists(program);
  const char* folders = getenv("PATH");
  for (std::string_view rest = folders != nullptr ? folders : "/bin:/usr/bin"; !rest.empty();) {
    const std::string_view folder = rest.substr(0, rest.find(':'));
    rest.remove_prefix(std::min(folder.size() + 1, rest.size()));
    if (exists(joinPath(folder.empty() ? "." : folder, program))) return true;
  }
  return false;
}

std::string canonicalPath(const std::string& path) { return realPath(path).valueOr(standardizePath(path)); }

std::string firstMountPoint(const PropertyList& image) {
  for (const PropertyList& entity : image["system-entities"].items()) {
    if (auto mountPoint = entity["mount-point"].text()) return std::move(*mountPoint);
  }
  return {};
}

}  // namespace

Attach attachImage(const std::string& image, const std::string& mountPoint, Browse browse) {
  if (image.empty() || mountPoint.empty()) return Attach::Refused;
  Command command = imageTool({"attach", asOperand(image), "-noverify", "-noautoopen", "-noautofsck", "-readonly",
                               "-quiet", "-mountpoint", asOperand(mountPoint)});
  if (browse == Browse::No) command.arguments.emplace_back("-nobrowse");
  const auto status = run(command);
  // A tool that is there but cannot run, such as one that may not be executed, refuses like one that runs and fails.
  if (!status) return toolExists(command.program) ? Attach::Refused : Attach::NoTool;
  return *status == 0 ? Attach::Mounted : Attach::Refused;
}

Result<std::string> findAttachedImage(const std::string& image) {
  if (image.empty()) return Error{EINVAL};
  const auto output = capture(imageTool({"info", "-plist"}));
  if (!output) return Error{output.error()};
  if (output->exitStatus != 0) return Error{EIO};

  const auto info = PropertyList::parse(output->text);
  if (!info) return std::string();
  const std::string wanted = canonicalPath(image);
  for (const PropertyList& attached : (*info)["images"].items()) {
    const auto path = attached["image-path"].text();
    if (path && canonicalPath(*path) == wanted) return firstMountPoint(attached);
  }
  return std::string();
}

bool detachImage(const std::string& mountPoint) {
  return !mountPoint.empty() && succeeds(imageTool({"detach", asOperand(mountPoint), "-quiet"}));
}

}  // namespace miravel::os
