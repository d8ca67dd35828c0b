// miravel-image, run directly and through the library's functions.
#include <gmock/gmock.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <future>

#include "foundation/utils/file_utils.h"
#include "os/disk_images.h"
#include "os/files.h"
#include "os/process.h"
#include "os/property_list.h"
#include "support/disk_image.h"
#include "support/recording_logger.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using FNXUtils::FileUtils;
using os::Browse;
using test::scratchPath;
using testing::ElementsAre;

os::Output runTool(std::vector<std::string> arguments) {
  return *os::capture({test::builtPath("miravel-image"), std::move(arguments)});
}

class ImageTool : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto obstacle = test::DiskImage::obstacle()) GTEST_SKIP() << *obstacle;
  }

  void attachFindAndDetach() {
    std::string mounted;
    bool mountedHere = false;
    ASSERT_TRUE(FileUtils::MountDmgAtPath(image.path(), mountPoint, mounted, false, mountedHere));
    EXPECT_TRUE(mountedHere);
    EXPECT_EQ(test::readFile(mounted + "/hello.txt"), "hello");
    struct statvfs volume {};
    statvfs(mounted.c_str(), &volume);
    EXPECT_EQ(~volume.f_flag & (ST_RDONLY | ST_NOSUID | ST_NODEV), 0);

    std::filesystem::create_symlink(image.path(), scratchPath("alias"));
    ASSERT_TRUE(FileUtils::MountDmgAtPath(scratchPath("alias"), scratchPath("second"), mounted, false, mountedHere));
    EXPECT_FALSE(mountedHere);
    EXPECT_EQ(mounted, mountPoint);
    EXPECT_FALSE(os::exists(scratchPath("second")));

    // A new download under the same name is not what is attached.
    const test::DiskImage newer(scratchPath("newer"));
    os::move(newer.path(), image.path());
    EXPECT_EQ(os::findAttachedImage(image.path()).valueOr("failed"), "");

    EXPECT_TRUE(FileUtils::UnmountDmgAtPath(mountPoint + "/"));
    EXPECT_TRUE(FileUtils::isDirectoryEmpty(mountPoint));
  }

  const test::DiskImage image{scratchPath(R"(an image, <a&b>\.dmg)")};
  const std::string mountPoint = scratchPath("mounted/right here");
  test::RecordingLogger log;
};

TEST_F(ImageTool, AttachesFindsAgainAndDetaches) { attachFindAndDetach(); }

TEST_F(ImageTool, UsesFuseWhereLoopMountsFail) {
  if (!os::mayAccess("/dev/fuse", R_OK | W_OK)) GTEST_SKIP() << "this user may not use FUSE here";
  test::writeScript(scratchPath("bin/mount"), "exit 1");
  test::setVariable("PATH", scratchPath("bin:") + getenv("PATH"));
  attachFindAndDetach();
}

TEST_F(ImageTool, AttachesAnImageOnceWhenCallersRace) {
  std::vector<std::future<os::Attach>> callers;
  for (const char* name : {"a", "b", "c", "d"}) {
    callers.push_back(std::async(std::launch::async, os::attachImage, image.path(), scratchPath(name), Browse::Yes));
  }
  EXPECT_EQ(std::ranges::count_if(callers, [](auto& caller) { return caller.get() == os::Attach::Mounted; }), 1);
}

TEST_F(ImageTool, ChoosesAMountPointAndTakesItAwayAgain) {
  const os::Output first = runTool({"attach", "-plist", image.path()});
  ASSERT_EQ(first.exitStatus, 0);
  EXPECT_EQ(runTool({"attach", "-plist", image.path()}).text, first.text);
  const auto folder =
      os::PropertyList::parse(first.text).value()["system-entities"].items().at(0)["mount-point"].text();
  EXPECT_TRUE(os::exists(folder.value() + "/hello.txt"));
  EXPECT_TRUE(os::detachImage(*folder));
  EXPECT_FALSE(os::exists(*folder));
}

TEST_F(ImageTool, RefusesWhatIsNoImageAndAMountPointInUse) {
  for (const std::string& path :
       {test::writeFile(scratchPath("text"), "no image"), scratchPath(), scratchPath("none")}) {
    std::string mounted = "old";
    bool mountedHere = false;
    EXPECT_FALSE(FileUtils::MountDmgAtPath(path, mountPoint, mounted, false, mountedHere, &log));
    EXPECT_EQ(mounted, "");
    EXPECT_THAT(log.take(),
                ElementsAre("50 FileUtils: NOTE Failed to mount the package dmg. checking if already mounted..."));
    EXPECT_FALSE(os::exists(mountPoint));
  }
  const test::DiskImage other(scratchPath("other.dmg"), {{"other.txt", ""}});
  ASSERT_EQ(os::attachImage(image.path(), mountPoint, Browse::No), os::Attach::Mounted);
  EXPECT_EQ(os::attachImage(other.path(), mountPoint, Browse::No), os::Attach::Refused);
  EXPECT_TRUE(os::exists(mountPoint + "/hello.txt"));
}

TEST_F(ImageTool, DetachesNothingButTheMountPointOfAnImage) {
  const test::DiskImage nested(scratchPath("nested.dmg"), {{"inner/file", ""}});
  ASSERT_EQ(os::attachImage(nested.path(), mountPoint, Browse::No), os::Attach::Mounted);
  for (const std::string& path :
       {scratchPath("mounted"), mountPoint + "/inner", nested.path(), std::string("-quiet")}) {
    EXPECT_FALSE(FileUtils::UnmountDmgAtPath(path, &log)) << path;
    EXPECT_THAT(log.take(), ElementsAre("50 FileUtils: Error Failed to unmount"));
  }
  EXPECT_TRUE(os::exists(mountPoint + "/inner/file"));
}

TEST_F(ImageTool, LeavesAnotherVolumeMountedEvenOnTopOfAnImage) {
  ASSERT_EQ(os::attachImage(image.path(), mountPoint, Browse::No), os::Attach::Mounted);
  if (!os::succeeds({"mount", {"-t", "tmpfs", "-o", "ro", "other", mountPoint}})) GTEST_SKIP() << "mounting needs root";
  EXPECT_FALSE(os::detachImage(mountPoint));
  EXPECT_EQ(os::findAttachedImage(image.path()).valueOr("failed"), "");
  EXPECT_TRUE(os::succeeds({"umount", {mountPoint}}));
  EXPECT_TRUE(os::exists(mountPoint + "/hello.txt"));
}

TEST(ImageToolArguments, AreChecked) {
  const std::vector<std::string> cases[] = {
      {}, {"attach"}, {"attach", "a", "b"}, {"attach", "a", "-mountpoint"}, {"detach", "a", "-force"}, {"eject", "a"}};
  for (const auto& arguments : cases) EXPECT_EQ(runTool(arguments).exitStatus, 2) << testing::PrintToString(arguments);
}

TEST(ImageToolArguments, AreNeverEmptyOrMistakenForOptions) {
  const std::string calls = scratchPath("calls");
  test::setVariable("MIRAVEL_IMAGE_TOOL",
                    test::writeScript(scratchPath("tool"), "echo \"$*\" >> " + calls + "; exit 1"));
  EXPECT_EQ(os::attachImage("", "b", Browse::No), os::Attach::Refused);
  EXPECT_EQ(os::attachImage("a", "", Browse::No), os::Attach::Refused);
  EXPECT_FALSE(os::detachImage(""));

  test::RecordingLogger log;
  std::string mounted;
  bool mountedHere = false;
  EXPECT_FALSE(FileUtils::MountDmgAtPath("-a", "-b", mounted, false, mountedHere, &log));
  EXPECT_EQ(log.take().at(1), "50 FileUtils: Error Failed to find the already mounted location ....");
  EXPECT_FALSE(os::detachImage("-c"));
  EXPECT_EQ(test::readFile(calls),
            "attach ./-a -noverify -noautoopen -noautofsck -readonly -quiet -mountpoint ./-b -nobrowse\n"
            "info -plist\n"
            "detach ./-c -quiet\n");
}

TEST(ImageToolClient, HasNoToolOnlyWhereNoneIsThere) {
  const std::string image = test::writeFile(scratchPath("image.dmg"), "no image");
  test::setVariable("MIRAVEL_IMAGE_TOOL", scratchPath("missing"));
  EXPECT_EQ(os::attachImage(image, scratchPath("mounted"), Browse::No), os::Attach::NoTool);
  test::setVariable("MIRAVEL_IMAGE_TOOL", "miravel-image-that-is-nowhere");
  EXPECT_EQ(os::attachImage(image, scratchPath("mounted"), Browse::No), os::Attach::NoTool);
  test::setVariable("MIRAVEL_IMAGE_TOOL", test::writeFile(scratchPath("not executable"), "#!/bin/sh\nexit 0\n"));
  EXPECT_EQ(os::attachImage(image, scratchPath("mounted"), Browse::No), os::Attach::Refused);
}

}  // namespace
}  // namespace miravel
