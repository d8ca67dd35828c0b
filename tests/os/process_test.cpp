/*
 * Starts real programs and checks what passes between them and this process: arguments,
 * descriptors, exit statuses and launch errors.
 */
#include "os/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "os/descriptor.h"
#include "os/files.h"
#include "support/sandbox.h"

namespace miravel::os {
namespace {

TEST(Process, PassesArgumentsUntouchedAndReportsTheEnd) {
  const auto output = capture({"printf", {"[%s]", "a b", "$HOME;'", ""}});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->text, "[a b][$HOME;'][]");
  EXPECT_EQ(run({"sh", {"-c", "exit 7"}}).valueOr(-1), 7);
  // A death by signal is reported as shells do it, 128 plus the signal: 137 for SIGKILL, which is
  // 9.
  EXPECT_EQ(run({"sh", {"-c", "kill -9 $$"}}).valueOr(-1), 128 + SIGKILL);
}

TEST(Process, AProgramThatCannotBeExecutedFailsInTheParent) {
  EXPECT_EQ(spawn({test::scratchPath("missing")}).error(), ENOENT);
  // The file exists but lacks execute permission, hence EACCES.
  EXPECT_EQ(spawn({test::writeFile(test::scratchPath("text"), "no program")}).error(), EACCES);
}

TEST(Process, AChildGetsOnlyTheDescriptorsItIsHanded) {
  constexpr int kHostsOwn = 77;
  // dup2 makes a copy without close-on-exec, so the child would inherit 77 unless spawn prevents
  // it. The handed descriptor arrives as 3.
  const Descriptor inheritable(dup2(STDERR_FILENO, kHostsOwn));
  const auto handed = Descriptor::open(test::writeFile(test::scratchPath("handed"), "hello"), O_RDONLY);
  const auto output = capture({.program = "sh",
                               .arguments = {"-c", "cat <&3; test ! -e /proc/self/fd/77"},
                               .extraDescriptors = {handed->get()}});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->text, "hello");
  EXPECT_EQ(output->exitStatus, 0);
}

TEST(Process, AChildThatNobodyWaitsForLeavesNoZombie) {
  auto pipe = makePipe();
  // Only the pid outlives this statement, so nobody is left to wait for cat, which ends when the
  // pipe's write end closes. A zombie would keep its entry in /proc.
  const pid_t pid = spawn({.program = "cat", .input = pipe->readEnd.get()})->pid();
  pipe->writeEnd.close();
  EXPECT_TRUE(test::eventually([&] { return !exists("/proc/" + std::to_string(pid)); }));
}

}  // namespace
}  // namespace miravel::os
