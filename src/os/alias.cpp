#include "os/alias.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <vector>

#include "os/files.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/users.h"

namespace miravel::os {
namespace {

// A record is the signature, the device, the inode and the birth time on one line, and then the path.
constexpr std::string_view kSignature = "miravel-alias-1";

// How far above the old place the search climbs, and how much it looks at below each folder that it starts from.
constexpr int kLevelsUp = 3;
constexpr int kEntriesPerStart = 20'000;

struct Alias {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t bornNs = 0;
  std::string path;

  // Inodes are reused and device numbers can change with a restart; the birth time, where there is one, does neither.
  bool names(const FileInfo& info) const {
    return info.inode == inode && (bornNs != 0 && info.bornNs != 0 ? info.bornNs == bornNs : info.device == device);
  }
};

std::optional<Alias> parse(std::string_view record) {
  const size_t lineEnd = record.find('\n');
  if (lineEnd == std::string_view::npos) return std::nullopt;
  Alias alias{.path = std::string(record.substr(lineEnd + 1))};
  std::istringstream line{std::string(record.substr(0, lineEnd))};
  line.imbue(std::locale::classic());
  std::string signature;
  line >> signature >> alias.device >> alias.inode >> alias.bornNs;
  if (!line || signature != kSignature || !alias.path.starts_with('/')) return std::nullopt;
  return alias;
}

// Nearest first.
std::vector<std::string> startingFolders(const std::string& oldPath) {
  std::vector<std::string> starts{nearestExistingPath(parentFolder(oldPath))};
  for (int level = 0; level < kLevelsUp; ++level) starts.push_back(parentFolder(starts.back()));
  starts.push_back(machineFolder(MachineFolder::Applications));
  starts.push_back(effectiveUser().home);
  return starts;
}

std::optional<std::string> search(const Alias& alias) {
  const auto starts = startingFolders(alias.path);
  const auto volume = fileInfo(starts.front());
  if (!volume) return std::nullopt;

  std::optional<std::string> found;
  std::vector<std::string> searched;
  const auto isWorthEntering = [&](const std::string& folder, const FileInfo& info) {
    return info.device == volume->device && std::ranges::find(searched, folder) == searched.end();
  };
  for (const std::string& start : starts) {
    if (const auto info = fileInfo(start); !info || !isWorthEntering(start, *info)) continue;
    int budget = kEntriesPerStart;
    const auto visit = [&](const WalkEntry& entry) {
      const auto info = fileInfo(entry.path, Links::NoFollow);
      if (info && alias.names(*info)) found = entry.path;
      if (found || --budget == 0) return Walk::Stop;
      return info && isWorthEntering(entry.path, *info) ? Walk::Continue : Walk::SkipContents;
    };
    walkTree(start, visit, WalkOrder::BreadthFirst);
    if (found) break;
    searched.push_back(start);
  }
  return found;
}

}  // namespace

std::optional<std::string> makeAlias(const std::string& path) {
  // An absolute path keeps its spelling, so that an item which has not moved resolves to the path that was recorded.
  const std::string absolute = path.starts_with('/') ? path : realPath(path).valueOr("");
  const auto info = fileInfo(absolute);
  if (!info) return std::nullopt;
  return std::string(kSignature) + ' ' + std::to_string(info->device) + ' ' + std::to_string(info->inode) + ' ' +
         std::to_string(info->bornNs) + '\n' + absolute;
}

std::optional<std::string> resolveAlias(std::string_view record) {
  const auto alias = parse(record);
  if (!alias) return std::nullopt;
  const auto atOldPlace = fileInfo(alias->path);
  if (atOldPlace && alias->names(*atOldPlace)) return alias->path;
  if (auto moved = search(*alias)) return moved;
  return atOldPlace ? std::optional(alias->path) : std::nullopt;
}

}  // namespace miravel::os
