#include "platform/install_location.h"

#include <optional>

#include "os/bundles.h"
#include "os/files.h"
#include "os/folder_chooser.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/text.h"
#include "os/users.h"
#include "os/volumes.h"
#include "platform/volumes.h"

namespace miravel {
namespace {

bool isPackage(const std::string& folder) { return os::extensionOf(folder) == "app" || os::Bundle::open(folder); }

// A link may lead out of the home folder, and the home folder may itself lie behind one.
bool isInsideHome(const std::string& path, const std::string& realPath) {
  const std::string home = os::effectiveUser().home;
  return !home.empty() && (os::isWithin(path, home) || os::isWithin(realPath, os::realPath(home).valueOr(home)));
}

bool isSystemDriveCaseSensitive() {
  return os::isCaseSensitive(os::nearestExistingPath(os::machineFolder(os::MachineFolder::Applications))).valueOr(true);
}

std::optional<InstallFolderFacts> factsOf(const std::string& folder) {
  const auto real = os::realPath(folder);
  if (!real) return std::nullopt;
  const auto volume = os::volumeOf(*real);
  if (!volume) return std::nullopt;
  // Nothing else matters then, and a server is slow to ask.
  if (volume->isNetwork()) return InstallFolderFacts{.onNetwork = true};

  const auto info = os::fileInfo(*real);
  if (!info) return std::nullopt;
  InstallFolderFacts facts{.onRemovableVolume = volume->isRemovable(),
                           .onReadOnlyVolume = volume->readOnly,
                           .insideHome = isInsideHome(folder, *real),
                           .locked = info->immutable,
                           .systemDriveCaseSensitive = isSystemDriveCaseSensitive()};
  if (!utilIsDriveCaseSensitive(*real, facts.caseSensitive)) return std::nullopt;
  utilIsRootVolumeFolder(real->c_str(), facts.volumeRoot);
  return facts;
}

}  // namespace

const char* InstallFolderFacts::code() const {
  if (onNetwork) return install_code::kNetworkVolume;
  if ((onRemovableVolume || onReadOnlyVolume) && !insideHome) return install_code::kRemovableOrReadOnly;
  if (locked || onReadOnlyVolume) return install_code::kLocked;
  // Products are made for the rules of the system drive: where that tells case apart, they cope with it.
  if (caseSensitive && !systemDriveCaseSensitive) return install_code::kCaseSensitive;
  if (volumeRoot) return install_code::kVolumeRoot;
  return install_code::kUsable;
}

const NBMOpenPanelDelegate& NBMOpenPanelDelegate::sharedDelegate() {
  static constexpr NBMOpenPanelDelegate kShared;
  return kShared;
}

bool NBMOpenPanelDelegate::restrictFileOrPackage(const std::string& path) const {
  return os::isValidUtf8(path) && os::isFolder(path) && !isPackage(os::realPath(path).valueOr(path));
}

bool NBMOpenPanelDelegate::isInstallableFile(const std::string& path, std::string& errorCode) const {
  const auto facts = restrictFileOrPackage(path) ? factsOf(path) : std::nullopt;
  const std::string code = facts ? facts->code() : install_code::kInvalid;
  if (code != install_code::kUsable) errorCode = code;
  return facts.has_value();
}

void BrowseObject::browseCall(const std::string& startFolder) {
  outInstallPath_ = outDisplayPath_ = startFolder;
  outErrNumStr_ = install_code::kUsable;

  const auto answer =
      os::chooseFolder(os::exists(startFolder) ? startFolder : os::machineFolder(os::MachineFolder::Applications));
  succeeded_ = static_cast<bool>(answer);
  const auto chosen = answer.valueOr(std::nullopt);
  if (!chosen) return;
  outInstallPath_ = *chosen;
  outDisplayPath_ = os::toNfc(*chosen);
  NBMOpenPanelDelegate::sharedDelegate().isInstallableFile(*chosen, outErrNumStr_);
}

bool nbm_UtilGetInstallSourcePath(const std::string& startFolder, std::string& installPath, std::string& displayPath,
                                  std::string& errorCode) {
  BrowseObject browser;
  browser.browseCall(startFolder);
  if (!browser.succeeded()) return false;
  installPath = browser.outInstallPath();
  displayPath = browser.outDisplayPath();
  errorCode = browser.outErrNumStr();
  return true;
}

void nbm_UtilGetInstallPathError(const std::string& path, std::string& errorCode) {
  errorCode = install_code::kUsable;
  NBMOpenPanelDelegate::sharedDelegate().isInstallableFile(path, errorCode);
}

}  // namespace miravel
