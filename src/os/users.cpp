#include "os/users.h"

#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/paths.h"
#include "os/settings.h"

namespace miravel::os {
namespace {

std::string asHome(std::string_view path) { return path.starts_with('/') ? standardizePath(path) : std::string(); }

}  // namespace

User userWithId(uid_t id, gid_t groupIfUnknown) {
  std::vector<char> buffer(1024);
  passwd record{};
  passwd* found = nullptr;
  while (getpwuid_r(id, &record, buffer.data(), buffer.size(), &found) == ERANGE) buffer.resize(buffer.size() * 2);
  if (found == nullptr) return {.id = id, .group = groupIfUnknown};
  return {id, record.pw_gid, record.pw_name, asHome(record.pw_dir)};
}

bool isRoot() { return geteuid() == 0; }

bool mayPassFilePermissions() {
  if (geteuid() == 0) return true;
  __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  // A process whose rights cannot be read is taken to have them: the careful way costs it only its user's links.
  if (syscall(SYS_capget, &header, data) != 0) return true;
  constexpr uint32_t kPassing = CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_FOWNER) | CAP_TO_MASK(CAP_CHOWN);
  static_assert(CAP_TO_INDEX(CAP_DAC_OVERRIDE) == 0 && CAP_TO_INDEX(CAP_FOWNER) == 0 && CAP_TO_INDEX(CAP_CHOWN) == 0);
  return (data[0].effective & kPassing) != 0;
}

bool hasRootId() { return geteuid() == 0 || getuid() == 0; }

bool processIsInGroup(gid_t group) { return getegid() == group || group_member(group) != 0; }

User effectiveUser() {
  User user = userWithId(geteuid(), getegid());
  if (std::string home = asHome(settings::variable("HOME").value_or("")); !home.empty()) user.home = std::move(home);
  return user;
}

std::optional<User> userAtSeat() {
  uid_t id = 0;
  if (sd_seat_get_active("seat0", nullptr, &id) < 0) return std::nullopt;
  return id == geteuid() ? effectiveUser() : userWithId(id, id);
}

User consoleUser() {
  auto seated = userAtSeat();
  return seated ? *std::move(seated) : effectiveUser();
}

}  // namespace miravel::os
