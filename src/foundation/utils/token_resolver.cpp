#include "foundation/utils/token_resolver.h"

#include <optional>
#include <string_view>

#include "os/files.h"
#include "os/folders.h"
#include "os/users.h"

namespace miravel::FNXUtils {
namespace {

using os::MachineFolder;
using os::UserFolder;

constexpr int kStepBudget = 30;
// A stray close character renews the budget, so the budget alone would never stop a token that holds itself.
constexpr int kMostExpansions = 1000;

// Only a folder that is there stands for its token.
template <MachineFolder kFolder>
std::optional<std::string> machineFolder() {
  std::string folder = os::machineFolder(kFolder);
  return os::isFolder(folder) ? std::optional(std::move(folder)) : std::nullopt;
}

template <UserFolder kFolder>
std::optional<std::string> consoleUserFolder() {
  return os::userFolder(os::consoleUser(), kFolder);
}

// The value is the folder, where there is one, followed by the text.
struct Token {
  std::string_view name;
  std::optional<std::string> (*folder)();
  std::string_view text;
};

constexpr Token kTokens[] = {
    {"YarvoCommon", nullptr, "[Common]/Yarvo"},
    {"YarvoProgramFiles", nullptr, "[ProgramFiles]"},
    {"Utilities", nullptr, "[ProgramFiles]/Utilities"},
    {"FontsFolder", nullptr, "[Library]/Fonts"},
    {"Common", nullptr, "[Library]/Application Support"},
    {"ProgramFiles", machineFolder<MachineFolder::Applications>, ""},
    {"SharedApplicationData", nullptr, "[Common]"},
    {"SharedDocuments", machineFolder<MachineFolder::Users>, ""},
    {"Library", machineFolder<MachineFolder::Library>, ""},
    {"LibraryPreferences", nullptr, "[Library]/Preferences"},
    {"ScriptingAdditions", nullptr, "[Library]/ScriptingAdditions"},
    {"InternetPlugins", nullptr, "[Library]/Internet Plug-Ins"},
    {"ColorSyncProfiles", nullptr, "[Library]/ColorSync"},
    {"UserInternetPlugins", consoleUserFolder<UserFolder::Home>, "/Library/Internet Plug-Ins"},
    {"UserPreferences", consoleUserFolder<UserFolder::Home>, "/Library/Preferences"},
    {"UserCommon", consoleUserFolder<UserFolder::ApplicationSupport>, ""},
    {"UserDocuments", consoleUserFolder<UserFolder::Documents>, ""},
    {"UserHome", consoleUserFolder<UserFolder::Home>, ""},
    {"Temp", nullptr, os::kTempFolder},
};

}  // namespace

std::string TokenResolver::ResolveToken(const std::string& text) {
  std::string result = text;
  size_t close = result.find(close_);
  int expansions = 0;
  for (int budget = kStepBudget; budget > 0 && expansions < kMostExpansions && close != std::string::npos; --budget) {
    const size_t open = result.rfind(open_, close);
    size_t searchFrom = close + 1;
    std::string value;
    if (open == std::string::npos) {
      budget = kStepBudget;
    } else if (GetTokenValue(result.substr(open + 1, close - open - 1), value)) {
      result.replace(open, close - open + 1, value);
      searchFrom = 0;
      ++expansions;
    }
    close = result.find(close_, searchFrom);
  }
  return result;
}

bool TokenResolver::GetTokenValue(const std::string& token, std::string& value) {
  if (const auto cached = cache_.find(token); cached != cache_.end()) {
    value = cached->second;
    return true;
  }
  if (!ComputeTokenValue(token, value)) return false;
  AddTokenValue(token, value);
  return true;
}

void TokenResolver::AddTokenValue(const std::string& token, const std::string& value) {
  // A folder's own name may hold the token that stands for it. With an entry in place, that cannot recurse.
  cache_.try_emplace(token, open_ + token + close_);
  cache_[token] = ResolveToken(value);
}

bool TokenResolver::ComputeTokenValue(const std::string& token, std::string& value) const {
  value.clear();
  for (const Token& known : kTokens) {
    if (known.name != token) continue;
    const std::optional<std::string> folder = known.folder ? known.folder() : std::string();
    if (folder) value = *folder + std::string(known.text);
    return folder.has_value();
  }
  return false;
}

}  // namespace miravel::FNXUtils
