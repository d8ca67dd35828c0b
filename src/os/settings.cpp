#include "os/settings.h"

#include <cstdlib>

#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"

namespace miravel::os::settings {

std::optional<std::string> variable(const char* name) {
  const char* value = secure_getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return value;
}

std::string root() { return standardizePath(variable("MIRAVEL_ROOT").value_or("/opt/yarvo")); }

std::string imageTool() {
  constexpr const char* kName = "miravel-image";
  if (auto chosen = variable("MIRAVEL_IMAGE_TOOL")) return *chosen;
  if (const std::string library = libraryPath(); !library.empty()) {
    // The second is where an installation that was moved as a whole has it.
    for (const char* folder : {"", MIRAVEL_BINDIR_FROM_LIBDIR}) {
      std::string tool = standardizePath(joinPath(joinPath(parentFolder(library), folder), kName));
      if (isRegularFile(tool)) return tool;
    }
  }
  return joinPath(MIRAVEL_BINDIR, kName);
}

std::string folderChooser() { return variable("MIRAVEL_FOLDER_CHOOSER").value_or("zenity"); }

std::string versionUrl() {
  return variable("MIRAVEL_VERSION_URL").value_or("https://download.yarvo.example/ORVVersion.xml");
}

std::string viewerId() {
  // Unlike the others, this one means something when it is set and empty.
  const char* value = secure_getenv("MIRAVEL_VIEWER_ID");
  return value != nullptr ? value : "example.yarvo.Viewer";
}

std::string notifierId() { return variable("MIRAVEL_NOTIFIER_ID").value_or("example.yarvo.Notifier"); }

std::string updatesNotifierId() {
  return variable("MIRAVEL_UPDATES_NOTIFIER_ID").value_or("example.yarvo.UpdatesNotifier");
}

}  // namespace miravel::os::settings
