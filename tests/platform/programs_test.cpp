#include "platform/programs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "os/files.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using test::scratchPath;

// A program that leaves its arguments, one a line, in the file "arguments".
std::string writeRecorder(const std::string& path) {
  return test::writeScript(path, "cd '" + scratchPath() + "'; printf '[%s]\\n' \"$@\" > new; mv new arguments");
}

TEST(Programs, StartsAProgramAndABundleWithAwkwardArgumentsIntact) {
  const std::string bundle = scratchPath("My Product.app");
  writeRecorder(bundle + "/Contents/MacOS/product");
  test::writeFile(bundle + "/Contents/Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                  "<key>CFBundleExecutable</key><string>product</string></dict></plist>");

  for (const std::string& path : {writeRecorder(scratchPath("a $plain; program")), bundle}) {
    ASSERT_TRUE(utilCreateProcess(path, {"two words", "", "$(id) `id` *", "-x", "\"'\\", "é\n"}, true));
    ASSERT_TRUE(test::eventually([] { return os::exists(scratchPath("arguments")); }));
    EXPECT_EQ(test::readFile(scratchPath("arguments")), "[two words]\n[]\n[$(id) `id` *]\n[-x]\n[\"'\\]\n[é\n]\n");
    os::removeItem(scratchPath("arguments"));
  }
}

TEST(Programs, WhatCannotBeStartedIsFalse) {
  const std::string paths[] = {"", "sh", scratchPath("missing"), test::makeFolder(scratchPath("Empty.app")),
                               test::writeFile(scratchPath("text"), "")};
  for (const std::string& path : paths) {
    unsigned long word = 0;
    unsigned long exitCode = 0;
    EXPECT_FALSE(utilCreateProcess(path, {}, true)) << path;
    EXPECT_FALSE(utilLaunchApplication(path)) << path;
    EXPECT_FALSE(utilCreateProcessWithReturnCode(path, {}, word, true, exitCode)) << path;
  }
}

TEST(Programs, TheWatcherGetsTheProcessIdAndNoZombieStays) {
  static std::atomic<pid_t> watched;
  const auto watcher = [](void* pid) -> void* {
    watched = static_cast<pid_t>(reinterpret_cast<intptr_t>(pid));
    return nullptr;
  };
  ASSERT_TRUE(utilCreateProcess("/bin/sh", {"-c", "printf $$ > \"$0\"", scratchPath("pid")}, false, watcher));
  ASSERT_TRUE(test::eventually([] { return watched != 0 && kill(watched, 0) == -1; }));
  EXPECT_EQ(test::readFile(scratchPath("pid")), std::to_string(watched));
}

TEST(Programs, RunsAProgramInItsFolderWithoutTheHostsDescriptors) {
  const os::Descriptor inheritable(fcntl(STDIN_FILENO, F_DUPFD, 50));
  const std::string leaked = "/proc/self/fd/" + std::to_string(inheritable.get());
  const std::string program = test::writeScript(scratchPath("bin/tool"), "test -e tool && ! test -e $1 && exit 42");
  unsigned long word = 7;
  unsigned long exitCode = 0;
  ASSERT_TRUE(utilCreateProcessWithReturnCode(program, {leaked}, word, true, exitCode));
  EXPECT_EQ(exitCode, 42U);
  EXPECT_EQ(word, 7U);

  ASSERT_TRUE(utilCreateProcessWithReturnCode("/bin/false", {}, word, false, exitCode));
  EXPECT_EQ(exitCode + word, 0U);
}

}  // namespace
}  // namespace miravel
