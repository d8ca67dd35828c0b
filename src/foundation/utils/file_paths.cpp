// FileUtils: well-known folders and the text of paths.
#include <algorithm>
#include <optional>
#include <string_view>

#include "foundation/utils/file_utils.h"
#include "foundation/utils/token_resolver.h"
#include "os/bundles.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/process.h"
#include "os/users.h"

namespace miravel::FNXUtils {
namespace {

using os::MachineFolder;
using os::UserFolder;
using Folder = std::optional<std::string>;

template <MachineFolder kFolder>
Folder FindFolderPath() {
  return os::machineFolder(kFolder, os::Create::IfMissing);
}

template <UserFolder kFolder>
Folder FindFolderPath() {
  return os::userFolder(os::consoleUser(), kFolder, os::Create::IfMissing);
}

Folder GetConsoleUserAppSupportPath() {
  const Folder folder = FindFolderPath<UserFolder::ApplicationSupport>();
  return folder ? Folder(*folder + "/Yarvo") : std::nullopt;
}

// A program outside any bundle stands for itself.
std::string GetMainBundlePath() {
  const std::string executable = os::executablePath();
  const std::string bundle = os::bundlePathOf(executable);
  return bundle == os::withoutLastComponent(executable) ? executable : bundle;
}

constexpr auto kAppSupport = FindFolderPath<MachineFolder::ApplicationSupport>;
constexpr auto kShared = FindFolderPath<MachineFolder::Shared>;
constexpr auto kUtilities = FindFolderPath<MachineFolder::Utilities>;

struct WellKnownFolder {
  FileUtils::PathType type;
  Folder (*base)();
  std::string_view suffix;
};

constexpr WellKnownFolder kWellKnownFolders[] = {
    {FileUtils::kApplicationsFolder, FindFolderPath<MachineFolder::Applications>},
    {FileUtils::kLocalAppSupportFolder, kAppSupport},
    {FileUtils::kAllUsersAppSupportFolder, kAppSupport},
    {FileUtils::kHomeFolder, [] { return Folder(os::effectiveUser().home); }},
    {FileUtils::kConsoleUserDocumentsFolder, FindFolderPath<UserFolder::Documents>},
    {FileUtils::kConsoleUserAppSupportFolder, FindFolderPath<UserFolder::ApplicationSupport>},
    {FileUtils::kSharedFolder, kShared},
    {FileUtils::kTempFolder, [] { return Folder(os::kTempFolder); }},
    {FileUtils::kMainBundlePath, [] { return Folder(GetMainBundlePath()); }},
    {FileUtils::kMainBundleParentFolder, [] { return Folder(os::withoutLastComponent(GetMainBundlePath())); }},
    {FileUtils::kLocalYarvoFolder, kAppSupport, "/Yarvo"},
    {FileUtils::kConsoleUserYarvoFolder, GetConsoleUserAppSupportPath},
    {FileUtils::kSharedYarvoFolder, kShared, "/Yarvo"},
    {FileUtils::kLocalFnxFolder, kAppSupport, "/Yarvo/FNX"},
    {FileUtils::kConsoleUserFnxFolder, GetConsoleUserAppSupportPath, "/FNX"},
    {FileUtils::kSharedFnxFolder, kShared, "/Yarvo/FNX"},
    {FileUtils::kOrvFolder, kUtilities, "/Yarvo Application Manager/"},
    {FileUtils::kLocalQuessaFolder, kAppSupport, "/Yarvo/FNX/Quessa"},
    {FileUtils::kConsoleUserQuessaFolder, GetConsoleUserAppSupportPath, "/FNX/Quessa"},
    {FileUtils::kOrvRefsFolder, kAppSupport, "/Yarvo/YarvoApplicationManager/ORVRefs"},
    {FileUtils::kYqmRefsFolder, kAppSupport, "/Yarvo/YQMRefs"},
    {FileUtils::kYarvoDesktopCommonFolder, kAppSupport, "/Yarvo/Yarvo Desktop Common"},
    {FileUtils::kNimbrelCloudFolder, kUtilities, "/Yarvo Nimbrel Cloud/"},
    {FileUtils::kLocalPreferencesFolder, FindFolderPath<MachineFolder::Preferences>},
    {FileUtils::kUserLogsFolder,
     [] { return os::userFolder(os::effectiveUser(), UserFolder::Logs, os::Create::IfMissing); }},
};

constexpr std::string_view kEitherSeparator = "/\\";

std::string_view withoutLeading(std::string_view text, std::string_view characters) {
  return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

// Removes the first component, and the separators after it, from `path`. Gives it in lower case.
std::string takeComponent(std::string_view& path) {
  const std::string component(path.substr(0, path.find_first_of(kEitherSeparator)));
  path = withoutLeading(path.substr(component.size()), kEitherSeparator);
  return StringUtils::ToLower(component);
}

}  // namespace

bool FileUtils::GetDirectoryPath(PathType type, std::string& out, fnx::AbstractLogger*) {
  const auto* known = std::ranges::find(kWellKnownFolders, type, &WellKnownFolder::type);
  if (known == std::end(kWellKnownFolders)) return false;
  const Folder base = known->base();
  if (base) out = *base + std::string(known->suffix);
  return base.has_value();
}

bool FileUtils::ResolveToken(const std::string& text, std::string& out, bool flag) {
  out = TokenResolver(flag, '[', ']').ResolveToken(text);
  return !out.empty();
}

bool FileUtils::AppendPath(std::string& path, const std::string& component, fnx::AbstractLogger*) {
  if (path.empty() || component.empty()) return false;
  path += (path.ends_with('/') ? "" : "/") + std::string(withoutLeading(component, "/"));
  return true;
}

bool FileUtils::RemoveSeparatorAtEnd(std::string& path) {
  if (path.empty()) return false;
  while (path.ends_with('/')) path.pop_back();
  return true;
}

bool FileUtils::ConvertPathToOSPath(std::string& path) {
  StringUtils::Replace(path, "\\", "/");
  path = os::standardizePath(path);
  return true;
}

bool FileUtils::getAbsoluteFilePath(const std::string& path, std::string& out) {
  const auto absolute = os::realPath(path);
  out = absolute.valueOr(path);
  return static_cast<bool>(absolute);
}

bool FileUtils::GetParentDirectory(std::string& path) {
  if (path.empty()) return false;
  path = os::parentFolder(path);
  return true;
}

bool FileUtils::GetFileNameFromPath(const std::string& path, std::string& out, fnx::AbstractLogger*) {
  if (const size_t separator = path.rfind('/'); separator != std::string::npos) out = path.substr(separator + 1);
  return true;
}

std::string FileUtils::GetRelativePath(const std::string& basePath, const std::string& fullPath) {
  std::string_view base = withoutLeading(basePath, kEitherSeparator);
  std::string_view rest = withoutLeading(fullPath, kEitherSeparator);
  while (!base.empty()) {
    if (takeComponent(base) != takeComponent(rest)) return {};
  }
  return std::string(rest);
}

std::string FileUtils::RenameExtension(const std::string& path, const std::string& extension) {
  const size_t last = path.find_last_of("./");
  const bool hasExtension = last != std::string::npos && path[last] == '.';
  return (hasExtension ? path.substr(0, last) : path) + extension;
}

}  // namespace miravel::FNXUtils
