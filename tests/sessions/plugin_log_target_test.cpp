// The plug-in's log in the folder that the host makes in /tmp.
#include "sessions/plugin_log_target.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include "foundation/logging/logger.h"
#include "os/files.h"
#include "os/users.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using test::kNobody;

constexpr const char* kRootsFolder = "/tmp/root-only";

// Any user may make /tmp/NimbrelCloud before the host does. Here "nobody" has, with KNB in it as given.
int writeWithKnbMadeBy(const std::function<bool()>& makeKnb) {
  return test::withOwnTempFolder([&] {
    if (!os::createFolder(kRootsFolder, {.mode = 0755}) || !os::createFolder("/tmp/NimbrelCloud", {.mode = 0755}) ||
        !os::setOwner("/tmp/NimbrelCloud", kNobody) || !makeKnb()) {
      return 2;
    }
    {
      const PluginLogTarget target("plugin");
      fnx::Logger("plugin").info("%s", "a record");
    }
    const auto made = os::listFolder(kRootsFolder);
    const auto log = os::readFile("/tmp/NimbrelCloud/KNB/KNB.log", 4096);
    return (made && made->empty() ? 0 : 1) | (log && log->find("a record") != std::string::npos ? 4 : 0);
  });
}

TEST(PluginLog, IsNotWrittenByRootThroughALinkInItsFolder) {
  if (!os::isRoot()) GTEST_SKIP() << "an ordinary user may write only where it could anyway";
  const int linked = writeWithKnbMadeBy([] { return symlink(kRootsFolder, "/tmp/NimbrelCloud/KNB") == 0; });
  if (linked == test::kNotAllowedHere) GTEST_SKIP() << "the machine does not let a test have a /tmp of its own";
  EXPECT_EQ(linked, 0) << "1: a file in root's folder, 4: a log written through the link";

  const int real = writeWithKnbMadeBy([] {
    return os::createFolder("/tmp/NimbrelCloud/KNB", {.mode = 0755}) && os::setOwner("/tmp/NimbrelCloud/KNB", kNobody);
  });
  EXPECT_EQ(real, 4) << "a real folder of another user's is written to as before";
}

}  // namespace
}  // namespace miravel
