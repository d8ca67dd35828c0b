// The engine's own log among the console user's logs.
#include "download/logger.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include "os/files.h"
#include "os/paths.h"
#include "os/users.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using test::kNobody;
using testing::HasSubstr;

constexpr const char* kLogFolder = "Library/Logs/NimbrelCloud/KNB/YarvoDownload";

std::vector<std::string> contentsOf(const std::string& folder) {
  std::vector<std::string> paths;
  os::walkTree(folder, [&](const os::WalkEntry& entry) {
    paths.push_back(entry.relativePath);
    return os::Walk::Continue;
  });
  return paths;
}

void writeToTheEngineLog(const char* text) {
  dle::createDLELogger();
  dle::getDLELogger().info("%s", text);
  dle::destroyDLELogger();
}

// The home belongs to its user, who may put a link among its folders to one that only root may write.
TEST(EngineLog, IsNotWrittenByRootThroughALinkInTheHome) {
  if (!os::isRoot()) GTEST_SKIP() << "an ordinary user may write only where it could anyway";
  const struct {
    const char* linked;    // Below the home.
    const char* prepared;  // Below the link's target, made before.
    std::vector<std::string> contents;
  } cases[] = {
      {"Library/Logs/NimbrelCloud/KNB/YarvoDownload", "", {}},
      {"Library/Logs/NimbrelCloud", "KNB/YarvoDownload", {"KNB", "KNB/YarvoDownload"}},
  };
  for (const auto& [linked, prepared, contents] : cases) {
    const std::string elsewhere = test::makeFolder(test::scratchPath("elsewhere"));
    test::makeFolder(os::joinPath(elsewhere, prepared));
    test::makeFolder(os::parentFolder(test::homePath(linked)));
    ASSERT_EQ(symlink(elsewhere.c_str(), test::homePath(linked).c_str()), 0);
    os::walkTree(test::homePath(), [](const os::WalkEntry& entry) {
      os::setOwner(entry.path, kNobody);
      return os::Walk::Continue;
    });

    writeToTheEngineLog("through the link");
    EXPECT_EQ(contentsOf(elsewhere), contents) << linked;
    EXPECT_EQ(os::fileInfo(elsewhere)->owner, (os::Owner{0, 0})) << linked;

    ASSERT_TRUE(os::removeTree(test::homePath("Library")) && os::removeTree(elsewhere));
  }
  writeToTheEngineLog("without a link");
  EXPECT_THAT(test::readFile(test::homePath(std::string(kLogFolder) + "/VKM.log")), HasSubstr("without a link"));
}

}  // namespace
}  // namespace miravel
