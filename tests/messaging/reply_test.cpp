/*
 * Checks how replies reach the host and how arguments are read from XML. A literal is handed out
 * as it is, while an owned text is copied and comes with a function to release it.
 */
#include "messaging/reply.h"

#include <gmock/gmock.h>

#include "messaging/arguments.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using test::Document;
using testing::ElementsAre;

TEST(Reply, IsCopiedForTheHostOnlyWhenItIsOwned) {
  // Set beforehand, so that a null afterwards shows that GetOutput cleared it.
  MiravelReleaseFunction release = ProcessMessageOutput::freeOutputBuffer;
  const char* literal = "";
  EXPECT_EQ(newAppletString(literal).GetOutput(&release), literal);
  EXPECT_EQ(release, nullptr);
  EXPECT_STREQ(ProcessMessageOutput().GetOutput(&release), "");
  EXPECT_EQ(release, nullptr);
  EXPECT_FALSE(newAppletString(literal).HasOutputData());

  // The temporary reply is gone after this statement, so the copy has to live on by itself until
  // it is released.
  const char* copy = newAppletString(std::string("abc")).GetOutput(&release);
  EXPECT_STREQ(copy, "abc");
  ASSERT_NE(release, nullptr);
  EXPECT_TRUE(release(copy));
}

TEST(Reply, AppendsAMapInByteOrderAndRefusesABrokenTemplate) {
  std::string out = "untouched";
  EXPECT_FALSE(createOutputXml(out, {{"a", "1"}}, "<output>"));
  EXPECT_EQ(out, "untouched");
  // Upper case sorts before lower case in byte order, so "C" comes before "a". The template's own
  // result stays in front.
  ASSERT_TRUE(createOutputXml(out, {{"b", "<&>"}, {"a", "1"}, {"C", ""}}, reply::kSuccess));
  EXPECT_THAT(Document{out}.leaves(), ElementsAre("result=success", "C=", "a=1", "b=<&>"));
}

TEST(Arguments, TellsAnEmptyElementFromAMissingOne) {
  const Arguments args("<vkmargs><empty/><list><i>1</i><i>2</i></list></vkmargs>");
  EXPECT_EQ(args.text("/vkmargs/empty"), "");
  EXPECT_EQ(args.text("/vkmargs/missing"), std::nullopt);
  // A missing element is not equal to an empty text.
  EXPECT_FALSE(args.is("/vkmargs/missing", ""));
  EXPECT_EQ(args.markup("//list"), "<list><i>1</i><i>2</i></list>");
  EXPECT_EQ(args.markup("//missing"), std::nullopt);
  EXPECT_FALSE(Arguments("<vkmargs><empty/>").has("//empty"));
}

}  // namespace
}  // namespace miravel
