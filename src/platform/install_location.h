// Choosing the folder into which products are installed, and judging whether it is fit for that. Any thread may call;
// nothing here keeps state or logs.
#pragma once

#include <string>

namespace miravel {

// The verdicts on a folder, as the host receives them.
namespace install_code {
inline constexpr const char* kUsable = "0";
inline constexpr const char* kVolumeRoot = "1";
inline constexpr const char* kRemovableOrReadOnly = "3";
inline constexpr const char* kNetworkVolume = "4";
inline constexpr const char* kCaseSensitive = "5";
inline constexpr const char* kLocked = "6";
inline constexpr const char* kInvalid = "7";
}  // namespace install_code

// Waits until the user closes the chooser. After a cancel both paths are `startFolder` and the code is kUsable. False,
// with the outputs unchanged, when the chooser cannot be shown.
bool nbm_UtilGetInstallSourcePath(const std::string& startFolder, std::string& installPath, std::string& displayPath,
                                  std::string& errorCode);
void nbm_UtilGetInstallPathError(const std::string& path, std::string& errorCode);

// What the verdict on an existing folder rests on.
struct InstallFolderFacts {
  bool onNetwork = false;
  bool onRemovableVolume = false;
  bool onReadOnlyVolume = false;
  bool insideHome = false;
  bool locked = false;
  bool caseSensitive = false;
  bool systemDriveCaseSensitive = false;
  bool volumeRoot = false;

  // The gravest objection.
  const char* code() const;
};

// The chooser's rules.
class NBMOpenPanelDelegate {
 public:
  static const NBMOpenPanelDelegate& sharedDelegate();
  // There is no state to give up.
  static void finalize() {}

  // Whether the path is an existing folder and no package.
  bool restrictFileOrPackage(const std::string& path) const;
  bool shouldShowFilename(const std::string& path) const { return restrictFileOrPackage(path); }
  bool isValidFilename(const std::string& path) const { return restrictFileOrPackage(path); }
  // Sets `errorCode` when there is an objection. False exactly when that is kInvalid.
  bool isInstallableFile(const std::string& path, std::string& errorCode) const;
};

// One run of the chooser, and its outcome.
class BrowseObject {
 public:
  void browseCall(const std::string& startFolder);

  bool succeeded() const { return succeeded_; }
  const std::string& outInstallPath() const { return outInstallPath_; }
  // The same path in Unicode normalization form C.
  const std::string& outDisplayPath() const { return outDisplayPath_; }
  const std::string& outErrNumStr() const { return outErrNumStr_; }

 private:
  bool succeeded_ = false;
  std::string outInstallPath_;
  std::string outDisplayPath_;
  std::string outErrNumStr_;
};

}  // namespace miravel
