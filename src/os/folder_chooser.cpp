#include "os/folder_chooser.h"

#include <sys/mman.h>

#include "os/descriptor.h"
#include "os/process.h"
#include "os/settings.h"

namespace miravel::os {
namespace {

constexpr int kCancelled = 1;

// Without a display the chooser ends with the status of a cancel. Only its complaint, never translated, tells them
// apart.
bool complainsOfDisplay(const Descriptor& errors) {
  std::string text(errors.size().valueOr(0), '\0');
  return errors.readAt(0, text.data(), text.size()) && text.find("open display") != text.npos;
}

}  // namespace

Result<std::optional<std::string>> chooseFolder(const std::string& startFolder) {
  const Descriptor errors(memfd_create("chooser-errors", MFD_CLOEXEC));
  if (!errors.isOpen()) return lastError();

  // With the trailing "/" the chooser opens inside the folder, not beside it.
  const std::string start = startFolder.ends_with('/') ? startFolder : startFolder + "/";
  auto answer = capture({.program = settings::folderChooser(),
                         .arguments = {"--file-selection", "--directory", "--title=", "--filename=" + start},
                         .errors = errors.get()});
  if (!answer) return Error{answer.error()};
  if (answer->exitStatus == kCancelled && !complainsOfDisplay(errors)) return {std::nullopt};
  if (answer->exitStatus != 0) return Error{EIO};

  if (answer->text.ends_with('\n')) answer->text.pop_back();
  if (answer->text.empty()) return {std::nullopt};
  return {std::move(answer->text)};
}

}  // namespace miravel::os
