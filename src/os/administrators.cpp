#include "os/administrators.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "os/process.h"
#include "os/users.h"

namespace miravel::os {
namespace {

constexpr gid_t kRootGroup = 0;
constexpr const char* kAdministratorGroups[] = {"sudo", "admin"};

std::vector<gid_t> groupsOf(const std::string& userName) {
  std::vector<gid_t> groups(NGROUPS_MAX + 1);
  int count = static_cast<int>(groups.size());
  if (getgrouplist(userName.c_str(), getegid(), groups.data(), &count) == -1) return {};
  groups.resize(static_cast<size_t>(count));
  return groups;
}

std::optional<gid_t> groupId(const char* name) {
  constexpr size_t kUsualSize = 1024;
  std::vector<char> texts(kUsualSize);
  group entry{};
  group* found = nullptr;
  while (getgrnam_r(name, &entry, texts.data(), texts.size(), &found) == ERANGE) texts.resize(texts.size() * 2);
  return found != nullptr ? std::optional(found->gr_gid) : std::nullopt;
}

}  // namespace

std::string loginName() {
  char name[LOGIN_NAME_MAX];
  return getlogin_r(name, sizeof name) == 0 ? name : effectiveUser().name;
}

bool isAdministrator(const std::string& userName) {
  const std::vector<gid_t> groups = groupsOf(userName);
  const auto isMember = [&](std::optional<gid_t> id) { return std::ranges::find(groups, id) != groups.end(); };
  return isMember(kRootGroup) || std::ranges::any_of(kAdministratorGroups, isMember, groupId);
}

Result<int> askForAdministratorRights() {
  if (isRoot()) return kRightsGranted;
  // "pid,start time,user". Naming the user closes a race with set-user-id programs; polkit looks up a start time of 0.
  const std::string subject = std::to_string(processId()) + ",0," + std::to_string(getuid());
  return run({.program = "pkcheck",
              .arguments = {"--action-id", "org.freedesktop.policykit.exec", "--process", subject,
                            "--allow-user-interaction"}});
}

}  // namespace miravel::os
