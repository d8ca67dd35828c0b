#include <gmock/gmock.h>

#include "support/sandbox.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using test::element;
using test::makeFolder;
using test::scratchPath;
using testing::ElementsAre;
using testing::StartsWith;

class InstallLocationCommands : public testing::Test {
 protected:
  // The chooser leaves its arguments in the file "arguments".
  std::vector<std::string> browse(const std::string& start, const std::string& chooserDoes) {
    const std::string script = "echo \"$@\" > '" + scratchPath("arguments") + "'; " + chooserDoes;
    test::setVariable("MIRAVEL_FOLDER_CHOOSER", test::writeScript(scratchPath("chooser"), script));
    return host.send("browseForPreferenceInstallLocation", element("path", start)).leaves();
  }

  static auto describesUsable(const std::string& path, const std::string& displayPath, const std::string& isSystem) {
    return ElementsAre("install_path=" + path, "display_install_path=" + displayPath, "browseErrorCode=0",
                       "is_system_path=" + isSystem, StartsWith("volumename="));
  }

  test::TestHost host;
};

TEST_F(InstallLocationCommands, ReportTheChosenFolder) {
  const std::string chosen = makeFolder(scratchPath("R&D Cafe\u0301"));
  EXPECT_THAT(browse(test::homePath(), "echo '" + chosen + "'"),
              describesUsable(chosen, scratchPath("R&D Caf\u00e9"), "true"));
  EXPECT_EQ(test::readFile(scratchPath("arguments")),
            "--file-selection --directory --title= --filename=" + test::homePath() + "/\n");

  EXPECT_THAT(browse("/", "echo /proc"),
              ElementsAre("install_path=/proc", "display_install_path=/proc", "browseErrorCode=1"));
}

TEST_F(InstallLocationCommands, KeepTheStartFolderWhenNothingIsChosen) {
  EXPECT_THAT(browse("/proc/missing", "exit 1"), describesUsable("/proc/missing", "/proc/missing", "false"));
  EXPECT_THAT(test::readFile(scratchPath("arguments")), testing::EndsWith(test::rootPath("Applications/\n")));

  test::setVariable("MIRAVEL_FOLDER_CHOOSER", scratchPath("missing"));
  EXPECT_THAT(host.send("browseForPreferenceInstallLocation", "<path/>").leaves(), describesUsable("", "", "true"));
}

TEST_F(InstallLocationCommands, CheckAFolderWithoutAChooser) {
  const std::pair<std::string, std::string> cases[] = {
      {test::homePath(), "0"}, {"/proc/", "1"}, {"", "7"}, {makeFolder(scratchPath("Product.app")), "7"}};
  for (const auto& [path, code] : cases) {
    EXPECT_THAT(host.send("checkErrorInInstallLoc", element("path", path)).leaves(),
                ElementsAre("browseErrorCode=" + code))
        << path;
  }
}

}  // namespace
}  // namespace miravel
