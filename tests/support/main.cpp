#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace {

class SandboxPerTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { miravel::test::enterSandbox(); }
  void OnTestEnd(const testing::TestInfo&) override { miravel::test::leaveSandbox(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new SandboxPerTest);  // GoogleTest deletes it.
  return RUN_ALL_TESTS();
}
