#include "platform/orv_os_utilities.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <span>

#include "os/files.h"
#include "os/process.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

namespace orv = orvOSUtilities;
using test::scratchPath;
using test::writeFile;

TEST(OrvUtilities, CopyAppReplacesAnotherFolderButNeverHarmsItsSource) {
  const std::string source = scratchPath("apps/New.app");
  const std::string content = writeFile(source + "/Contents/file", "new");
  std::filesystem::create_symlink(scratchPath("apps"), scratchPath("link"));
  for (const char* overlapping : {"apps/New.app/", "apps", "apps/New.app/Contents", "link/New.app", "link/New.app/x"}) {
    EXPECT_FALSE(orv::utilCopyApp(source, scratchPath(overlapping), false)) << overlapping;
  }
  EXPECT_FALSE(orv::utilCopyApp(source, "", false));
  ASSERT_EQ(test::readFile(content), "new");

  const std::string stale = writeFile(scratchPath("Old.app/stale"), "");
  EXPECT_FALSE(orv::utilCopyApp(source, scratchPath("Old.app"), true));
  EXPECT_FALSE(orv::utilCopyApp(content, scratchPath("Old.app"), false));
  EXPECT_FALSE(orv::utilCopySrcFolderToDestFolder(source, scratchPath("Old.app")));
  ASSERT_TRUE(os::exists(stale));
  EXPECT_TRUE(orv::utilCopyApp(source, scratchPath("Old.app"), false));
  EXPECT_FALSE(os::exists(stale));
  EXPECT_EQ(test::readFile(scratchPath("Old.app/Contents/file")), "new");
}

TEST(OrvUtilities, DeleteFileReportsWhyAnItemStays) {
  const std::string file = writeFile(scratchPath("locked/file"), "");
  os::setMode(scratchPath("locked"), 0555);
  const auto check = [&] {
    unsigned int error = 0;
    EXPECT_TRUE(orv::utilDeleteFile(scratchPath("missing"), error));
    EXPECT_EQ(error, 0U);
    EXPECT_TRUE(orv::utilDeleteFile("", error));
    EXPECT_EQ(static_cast<int>(error), -80);
    EXPECT_FALSE(orv::utilDeleteFile(file, error));
    EXPECT_EQ(error, 513U);
    return testing::Test::HasFailure();
  };
  EXPECT_EQ(test::asOrdinaryUser(check), 0);
}

TEST(OrvUtilities, DescribesARunningProcessAndDoesNotStartItTwice) {
  const std::string shell = scratchPath("own shell");
  ASSERT_TRUE(os::copyFile("/bin/sh", shell));
  os::Pipe input = std::move(*os::makePipe());
  auto child = os::spawn({.program = shell, .arguments = {"-c", "read line"}, .input = input.readEnd.get()});
  ASSERT_TRUE(child);
  const auto pid = static_cast<unsigned long>(child->pid());
  EXPECT_TRUE(test::eventually([&] { return orv::utilGetProcessCommandLine(pid) == shell + " -c read line "; }));
  EXPECT_EQ(orv::utilGetParentProcessId(pid), static_cast<unsigned long>(getpid()));

  os::ProcessRecord* list = nullptr;
  unsigned long count = 0;
  ASSERT_EQ(orv::utilGetAllProcessList(&list, &count), 0);
  EXPECT_TRUE(std::ranges::any_of(std::span(list, count), [&](const os::ProcessRecord& record) {
    return record.pid == child->pid() && record.user == geteuid() && record.name == std::string("own shell");
  }));
  EXPECT_EQ(orv::utilGetAllProcessList(&list, &count), -1);
  std::free(list);

  // From here on every start fails, so success means that there was none.
  os::setMode(shell, 0644);
  EXPECT_TRUE(orv::utilCreateProcess(shell, {}, true, false, nullptr));
  EXPECT_FALSE(orv::utilCreateProcess(shell, {}, true, true, nullptr));
  input.writeEnd.close();
  child->wait();
  EXPECT_FALSE(orv::utilCreateProcess(shell, {}, true, false, nullptr));
  EXPECT_EQ(orv::utilGetProcessCommandLine(pid), "");
  EXPECT_EQ(orv::utilGetParentProcessId(pid), 0U);
}

}  // namespace
}  // namespace miravel
