#include "payloaddb/fixture.h"
#include "payloaddb/media_db_wrapper.h"
#include "payloaddb/pdb_wrapper.h"

namespace miravel {
namespace {

using namespace test;
using Codes = std::set<std::string>;

TEST(PdbWrapper, ClassifiesPayloadsAndClimbsToTheirProducts) {
  makePayloadDatabase(R"sql(
    INSERT INTO payloads (PayloadID) VALUES ('P');
    INSERT INTO dependencies VALUES ('P', 'shared', 3), ('Q', 'shared', 5), ('shared', 'inner', 4), ('P', 'inner', 4),
      ('pack', 'shared', 7), ('pack', 'P', 6), ('patch', 'P', 6), ('Q', 'patch', 3), ('P', 'rival', 0),
      ('ring1', 'ring2', 3), ('ring2', 'ring1', 3), ('loop1', 'loop2', 3), ('loop2', 'loop1', 3), ('Q', 'loop2', 3))sql");
  PdbWrapper pdb;
  ASSERT_TRUE(pdb.init());

  const std::tuple<const char*, const char*, Codes> cases[] = {
      {"P", "TopLevel", {"P"}},         {"shared", "STI", {"P", "Q"}}, {"inner", "STI", {"P", "Q"}},
      {"pack", "LangPack", {"P", "Q"}}, {"patch", "Patch", {"P"}},     {"rival", "Unknown", {"rival"}},
      {"ring1", "STI", {"ring1"}},      {"loop1", "STI", {"Q"}},
  };
  for (const auto& [code, type, products] : cases) {
    Codes found{"stale"};
    EXPECT_TRUE(pdb.getToplevelYarvoCodes(code, found));
    EXPECT_EQ(found, products) << code;
    EXPECT_STREQ(PdbWrapper::getPayloadTypeString(pdb.getPayloadType(code)), type) << code;
  }
}

TEST(MediaDbWrapper, TellsBrandingFromPlaceholders) {
  makeMediaDatabase(R"sql(
    INSERT INTO Branding VALUES ('count', 'ProductIcon', '12'), ('image', 'ProductIcon48', 'iVBORw0K'),
      ('digit first', 'ProductIcon', '0M8R4KGx'), ('zero', 'ProductIcon', '0'), ('negative', 'ProductIcon', '-3'),
      ('empty', 'ProductIcon', ''), ('other size', 'ProductIcon32', 'iVBORw0K'))sql");
  MediaDbWrapper media;
  ASSERT_TRUE(media.init());
  for (const char* code : {"count", "image", "digit first"}) EXPECT_TRUE(media.productHasIcon(code)) << code;
  for (const char* code : {"zero", "negative", "empty", "other size", "no row"})
    EXPECT_FALSE(media.productHasIcon(code)) << code;
}

TEST(MediaDbWrapper, TakesTheDisplayNameFromTheFirstSourceThatHasOne) {
  makeMediaDatabase(R"sql(
    INSERT INTO Payloads (PayloadID, payload_name) VALUES ('A', 'row'), ('B', 'row'), ('C', 'e' || char(769));
    INSERT INTO PayloadData VALUES ('A', 0, 'ChannelInfo', '<Channel><DisplayName>channel</DisplayName></Channel>'),
      ('B', 0, 'ChannelInfo', 'not XML'), ('C', 0, 'PayloadInfo', '<PayloadInfo/>');
    INSERT INTO PayloadData SELECT PayloadID, 0, 'PayloadInfo', '<PayloadInfo><InstallerProperties>
      <Property name="Other">x</Property><Property name="ProductName">property</Property>
      </InstallerProperties></PayloadInfo>' FROM Payloads WHERE PayloadID < 'C')sql");
  MediaDbWrapper media;
  ASSERT_TRUE(media.init());
  for (const auto& [code, expected] :
       {std::pair("A", "channel"), {"B", "property"}, {"C", "\u00e9"}, {"D", "unchanged"}}) {
    std::string name = "unchanged";
    EXPECT_EQ(media.getDisplayName(code, name), *code != 'D');
    EXPECT_EQ(name, expected);
  }
}

TEST(Wrappers, FindNothingWithoutASessionOrWhenQueriesFail) {
  for (const bool opens : {false, true}) {
    if (opens) {
      makePayloadDatabase("INSERT INTO payloads (PayloadID, installState) VALUES ('P', 2); DROP TABLE payload_data");
      makeMediaDatabase("DROP TABLE PayloadData; DROP TABLE Branding");
    }
    PdbWrapper pdb;
    MediaDbWrapper media;
    ASSERT_EQ(pdb.init(), opens);
    ASSERT_EQ(media.init(), opens);

    std::string text;
    Codes codes;
    EXPECT_FALSE(pdb.isProductInstalledInLang("P", ""));
    EXPECT_FALSE(pdb.getMediaSignatureForPayload("P", text));
    EXPECT_EQ(pdb.getPayloadType("Q"), PdbWrapper::PayloadType::Unknown);
    EXPECT_EQ(pdb.getToplevelYarvoCodes("P", codes), opens);
    EXPECT_FALSE(media.getPayloadData("P", text, "ChannelID", 0));
    EXPECT_FALSE(media.getYarvosCodeFromChannelID("ch", codes));
    EXPECT_FALSE(media.getProductIcon("P", scratchPath("icon.png"), true, "ProductIcon"));
    EXPECT_FALSE(os::exists(scratchPath("icon.png")));
  }
}

}  // namespace
}  // namespace miravel
