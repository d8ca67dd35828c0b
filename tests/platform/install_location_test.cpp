#include "platform/install_location.h"

#include <gmock/gmock.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <filesystem>

#include "foundation/utils/string_utils.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using test::homePath;
using test::makeFolder;
using test::scratchPath;

std::string codeOf(const std::string& path) {
  std::string code;
  nbm_UtilGetInstallPathError(path, code);
  return code;
}

// The mounts of these tests are seen by one child process alone, and go with it.
class InstallVolumes : public testing::Test {
 protected:
  void SetUp() override {
    if (test::inChildProcess(leaveSharedMounts) != 1) GTEST_SKIP() << "needs the right to mount";
  }

  static bool leaveSharedMounts() {
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0;
  }

  static void withPrivateMounts(const std::function<void()>& body) {
    const auto child = [&] {
      if (!leaveSharedMounts()) return true;
      body();
      return HasFailure();
    };
    EXPECT_EQ(test::inChildProcess(child), 0);
  }

  static std::string mountVolume(const std::string& path, unsigned long flags = 0, const char* source = "test") {
    EXPECT_EQ(mount(source, makeFolder(path).c_str(), "tmpfs", flags, nullptr), 0);
    return path;
  }

  // Mounts a volume that the mount table gives out as one of another type. Nothing can be mounted afterwards.
  static std::string mountDisguised(const std::string& path, const std::string& type) {
    mountVolume(path, 0, "disguised");
    std::string table = test::readFile("/proc/self/mountinfo");
    StringUtils::Replace(table, "tmpfs disguised", type + " disguised");
    test::writeFile(mountVolume("/proc") + "/self/mountinfo", table);
    return path;
  }
};

TEST_F(InstallVolumes, ARootIsRecognisedHoweverItIsSpelled) {
  withPrivateMounts([] {
    const std::string volume = mountVolume(scratchPath("volume"));
    std::filesystem::create_symlink(volume, scratchPath("link"));
    EXPECT_EQ(codeOf(makeFolder(volume + "/folder")), "0");
    for (const std::string& root : {volume, volume + "/", volume + "/folder/..", scratchPath("link")}) {
      EXPECT_EQ(codeOf(root), "1") << root;
    }
  });
}

TEST_F(InstallVolumes, AReadOnlyVolumeCountsAsLockedOnlyInsideTheHome) {
  withPrivateMounts([] {
    EXPECT_EQ(codeOf(mountVolume(homePath() + "-of-another", MS_RDONLY)), "3");
    EXPECT_EQ(codeOf(mountVolume(homePath("volume"), MS_RDONLY)), "6");
  });
}

TEST_F(InstallVolumes, AnImmutableFolderIsLocked) {
  const std::string folder = scratchPath("volume/folder");
  const auto makeImmutable = [&] {
    mountVolume(scratchPath("volume"));
    long flags = FS_IMMUTABLE_FL;
    return ioctl(os::Descriptor::open(makeFolder(folder), O_RDONLY)->get(), FS_IOC_SETFLAGS, &flags) == 0;
  };
  if (test::inChildProcess([&] { return leaveSharedMounts() && makeImmutable(); }) != 1) {
    GTEST_SKIP() << "tmpfs has no immutable flag here";
  }
  withPrivateMounts([&] {
    makeImmutable();
    EXPECT_EQ(codeOf(folder), "6");
  });
}

TEST_F(InstallVolumes, ANetworkVolumeIsRefusedEvenInsideTheHome) {
  withPrivateMounts([] { EXPECT_EQ(codeOf(mountDisguised(homePath("share"), "nfs4")), "4"); });
}

TEST_F(InstallVolumes, CaseMattersOnlyWhenTheSystemDriveIgnoresIt) {
  withPrivateMounts([] {
    const std::string folder = makeFolder(scratchPath("folder"));
    EXPECT_EQ(codeOf(folder), "0");
    const std::string systemDrive = mountDisguised(test::rootPath(), "vfat");
    EXPECT_EQ(codeOf(folder), "5");
    EXPECT_EQ(codeOf(makeFolder(systemDrive + "/folder")), "0");
  });
}

TEST(InstallLocation, TheGravestObjectionCounts) {
  const std::pair<InstallFolderFacts, const char*> cases[] = {
      {{.onNetwork = true, .onRemovableVolume = true}, "4"},
      {{.onRemovableVolume = true, .locked = true}, "3"},
      {{.onRemovableVolume = true, .insideHome = true}, "0"},
      {{.locked = true, .caseSensitive = true}, "6"},
      {{.caseSensitive = true, .volumeRoot = true}, "5"},
      {{.caseSensitive = true, .systemDriveCaseSensitive = true, .volumeRoot = true}, "1"},
  };
  for (const auto& [facts, code] : cases) EXPECT_STREQ(facts.code(), code);
}

TEST(InstallLocation, OnlyAPlainFolderIsValid) {
  const std::string paths[] = {"", scratchPath("missing"), test::writeFile(scratchPath("file"), ""),
                               makeFolder(scratchPath("Product.app/")), makeFolder(scratchPath("latin-\xe9"))};
  for (const std::string& path : paths) EXPECT_EQ(codeOf(path), "7") << path;
}

TEST(InstallLocation, AChooserThatCannotBeShownIsNoCancel) {
  const std::pair<const char*, bool> cases[] = {
      {"exit 1", true},
      {"echo 'Gtk-WARNING **: cannot open display: ' >&2; exit 1", false},
      {"kill -9 $$", false},
  };
  for (const auto& [script, cancelled] : cases) {
    test::setVariable("MIRAVEL_FOLDER_CHOOSER", test::writeScript(scratchPath("chooser"), script));
    std::string path;
    std::string display;
    std::string code;
    EXPECT_EQ(nbm_UtilGetInstallSourcePath("/start", path, display, code), cancelled) << script;
    EXPECT_EQ(path + display + code, cancelled ? "/start/start0" : "");
  }
}

}  // namespace
}  // namespace miravel
