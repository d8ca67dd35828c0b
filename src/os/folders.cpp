#include "os/folders.h"

#include <sys/stat.h>

#include "os/descriptor.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/settings.h"

namespace miravel::os {
namespace {

const char* belowRoot(MachineFolder folder) {
  switch (folder) {
    case MachineFolder::Applications:
      return "Applications";
    case MachineFolder::Utilities:
      return "Applications/Utilities";
    case MachineFolder::Library:
      return "Library";
    case MachineFolder::ApplicationSupport:
      return "Library/Application Support";
    case MachineFolder::Preferences:
      return "Library/Preferences";
    case MachineFolder::Shared:
      return "Shared";
    case MachineFolder::Users:
      break;
  }
  return "";
}

const char* belowHome(UserFolder folder) {
  switch (folder) {
    case UserFolder::ApplicationSupport:
      return "Library/Application Support";
    case UserFolder::Logs:
      return "Library/Logs";
    case UserFolder::Documents:
      return "Documents";
    case UserFolder::Applications:
      return "Applications";
    case UserFolder::Home:
      break;
  }
  return "";
}

// Whom root gives what it makes in a user's home: that user. Root's own HOME may name another user's home, as after su
// without a login; what it makes there is that home's owner's, or they could not open their own folders afterwards.
std::optional<Owner> heirInHome(const User& user, Owner home) {
  if (user.id != 0) return Owner{user.id, user.group};
  if (home.user == 0) return std::nullopt;
  return Owner{home.user, userWithId(home.user, home.group).group};
}

}  // namespace

std::string machineFolder(MachineFolder folder, Create create) {
  if (folder == MachineFolder::Users) return "/home";
  std::string path = joinPath(settings::root(), belowRoot(folder));
  if (create == Create::IfMissing) createFolders(path, {.mode = 0755});
  return path;
}

std::optional<std::string> userFolder(const User& user, UserFolder folder, Create create) {
  if (user.home.empty()) return std::nullopt;
  std::string path = joinPath(user.home, belowHome(folder));
  if (create == Create::IfMissing && !createFoldersFor(user, path, S_IRWXU)) return std::nullopt;
  return path;
}

Status createFoldersFor(const User& user, const std::string& path, mode_t mode) {
  const std::string folder = standardizePath(path);
  if (user.home.empty() || !isWithin(folder, user.home)) return Error{EPERM};
  // A process that cannot pass file permissions may write only where it could anyway, so links lead it nowhere new.
  if (!mayPassFilePermissions()) return createFolders(folder, {.mode = mode});
  const auto home = Descriptor::open(user.home, O_RDONLY | O_DIRECTORY);
  if (!home) return Error{home.error()};
  FolderAttributes attributes{.mode = mode};
  // Only root gives a folder away; what a process with capabilities makes stays its own user's.
  if (isRoot()) {
    // Read from the folder that the walk starts at, so that a home swapped meanwhile cannot name another owner.
    const auto facts = fileInfo(*home);
    if (!facts) return Error{facts.error()};
    attributes.owner = heirInHome(user, facts->owner);
  }
  const auto made = createFoldersBelow(*home, std::string_view(folder).substr(user.home.size()), attributes);
  return made ? Status() : Status(Error{made.error()});
}

}  // namespace miravel::os
