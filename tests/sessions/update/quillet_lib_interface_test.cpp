#include "sessions/update/quillet_lib_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "support/sandbox.h"
#include "support/scripted_updater.h"

namespace miravel {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

E_QJErrorCode initialize(QuilletLibInterface& library) {
  return library.QJInitialize(test::managerPath("ZUP/updater").c_str(), "setup", nullptr, nullptr, nullptr, 7, nullptr);
}

TEST(UpdaterLibrary, IsUnusableWhenMissingOrLackingAnEntryPoint) {
  EXPECT_FALSE(QuilletLibInterface(test::scratchPath("missing")).isUsable());

  const std::string whole = test::installUpdater("");
  EXPECT_TRUE(QuilletLibInterface(whole).isUsable());
  for (const std::string name : {"QJInitialize", "RegisterAlertUI", "QJFree"}) {
    std::string image = test::readFile(whole);
    image.at(image.find(name)) = 'X';  // The first mention is the one in the table of exported names.
    EXPECT_FALSE(QuilletLibInterface(test::writeFile(test::scratchPath(name), image)).isUsable()) << name;
  }
}

TEST(UpdaterLibrary, IsInitialisedAndTerminatedOnceHoweverManyAsk) {
  QuilletLibInterface library(test::installUpdater("QJInitialize error=26\nQJInitialize error=40"));
  EXPECT_TRUE(library.QJTerminate());
  EXPECT_EQ(initialize(library), 26);
  EXPECT_FALSE(library.use());

  std::vector<std::future<E_QJErrorCode>> threads(4);
  for (auto& thread : threads) thread = std::async(std::launch::async, initialize, std::ref(library));
  std::multiset<E_QJErrorCode> codes;
  for (auto& thread : threads) codes.insert(thread.get());
  EXPECT_THAT(codes, ElementsAre(0, 0, 0, 40));

  EXPECT_TRUE(library.QJTerminate());
  EXPECT_TRUE(library.QJTerminate());
  EXPECT_THAT(test::updaterCalls(), ElementsAre(StartsWith("QJInitialize"), StartsWith("QJInitialize"), "QJTerminate"));
}

TEST(UpdaterLibrary, TerminatesOnlyWhenNoOtherThreadUsesIt) {
  QuilletLibInterface library(test::installUpdater(""));
  ASSERT_EQ(initialize(library), 0);
  std::future<bool> terminated;
  {
    const auto use = library.use();
    terminated = std::async(std::launch::async, [&] { return library.QJTerminate(); });
    ASSERT_TRUE(test::eventually([&] { return !library.use(); }));
    EXPECT_THAT(test::updaterCalls("QJTerminate"), IsEmpty());
  }
  EXPECT_TRUE(terminated.get());
  EXPECT_THAT(test::updaterCalls("QJTerminate"), SizeIs(1));
}

}  // namespace
}  // namespace miravel
