#include <gmock/gmock.h>

#include "install_host.h"
#include "os/files.h"
#include "support/disk_image.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using test::element;
using test::scratchPath;
using testing::ElementsAre;
using testing::IsEmpty;

class Actions : public testing::Test {
 protected:
  std::string perform(const std::string& action, const std::string& arguments) {
    return host.job(session, "performPostDownloadAction", element("actionType", action) + arguments).xml;
  }
  std::string mount(const std::string& image, const std::string& folder) {
    return perform("dmgMount", element("filePath", image) + element("outputPath", folder));
  }

  test::InstallHost host;
  const test::SessionPtr session = host.open();
};

TEST_F(Actions, MountsAnImageInPlaceOfTheOneBefore) {
  if (const auto obstacle = test::DiskImage::obstacle()) GTEST_SKIP() << *obstacle;
  const test::DiskImage first(scratchPath("first.dmg"), {{"name", "first"}});
  const test::DiskImage second(scratchPath("second.dmg"), {{"name", "second"}});
  const std::string folder = scratchPath("volume");
  for (const test::DiskImage* image : {&first, &second}) {
    EXPECT_EQ(mount(image->path(), folder), reply::kSuccess);
    EXPECT_THAT(host.waitFor("ExtractionProgress").leaves(),
                ElementsAre("isComplete=true", "SessionKey=" + session->key(), "extractedPath=" + folder));
    EXPECT_EQ(test::readFile(folder + "/name"), image == &first ? "first" : "second");
  }
}

TEST_F(Actions, AFailedMountIsReportedAndDeletesNothing) {
  const std::string kept = test::writeFile(scratchPath("volume/kept"), "mine");
  EXPECT_EQ(mount(test::writeFile(scratchPath("broken.dmg"), "no image"), scratchPath("volume")), reply::kSuccess);
  EXPECT_THAT(host.waitFor("ExtractionError").leaves(),
              ElementsAre("result=error", "SessionKey=" + session->key(), "description=Extraction process failed",
                          "errorCode=2", "errorType=UnknownError"));
  EXPECT_EQ(test::readFile(kept), "mine");
}

TEST_F(Actions, AMountWithAnEmptyPathRunsNothing) {
  const std::string trace = scratchPath("ran");
  test::setVariable("MIRAVEL_IMAGE_TOOL", test::writeScript(scratchPath("tool"), "touch '" + trace + "'"));
  mount("", test::makeFolder(scratchPath("volume")));
  mount(test::writeFile(scratchPath("a.dmg"), ""), "");
  EXPECT_THAT(host.names(), ElementsAre("ExtractionError", "ExtractionError"));
  EXPECT_FALSE(os::exists(trace));
}

TEST_F(Actions, AnUnknownActionAndAFailedLaunchReplyError) {
  EXPECT_EQ(host.job(session, "performPostDownloadAction").xml, reply::kError);
  EXPECT_EQ(perform("DmgMount", ""), reply::kError);
  const std::string media = element("mediaPath", test::makeFolder(scratchPath("media")));
  EXPECT_EQ(perform("launchDeploymentWorkflow", media), reply::kError) << "no payloads";
  test::makeFolder(scratchPath("media/payloads"));
  EXPECT_EQ(perform("launchDeploymentWorkflow", media), reply::kError) << "no application manager";
  EXPECT_THAT(host.names(), IsEmpty());
}

}  // namespace
}  // namespace miravel
