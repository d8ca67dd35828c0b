// The commands about installed products, launching and channels, on databases made with the sqlite3 tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "miravel/pdb.h"
#include "os/files.h"
#include "support/bundles.h"
#include "support/databases.h"
#include "support/sandbox.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using namespace test;
using Texts = std::vector<std::string>;

const Texts kError{"result=error"};
const Texts kFatal{"result=error", "errorType=GenericFatalError"};
const Texts kYes{"installed=true"};
const Texts kNo{"installed=false"};

std::string code(const std::string& text) { return element("yarvoCode", text); }

class ProductCommands : public testing::Test {
 protected:
  struct Case {
    std::string arguments;
    Texts reply;
  };

  void expectReplies(const std::string& command, const std::vector<Case>& cases) {
    for (const auto& [arguments, reply] : cases) {
      EXPECT_EQ(host.send(command, arguments).leaves(), reply) << command << ' ' << arguments;
    }
  }

  TestHost host;
};

constexpr const char* kPayloads = R"sql(
INSERT INTO payloads (PayloadID, installState, installTime)
  VALUES ('B', 2, 1), ('A', 2, 2), ('registered', 0, 3), ('odd', 3, 4), ('Q&''"<%s>', 2, 5);
INSERT INTO payload_data VALUES ('A', 2, 'installLanguage', 'de_DE'), ('A', 0, 'installedLanguages', 'en_US,fr_FR'),
  ('registered', 0, 'installLanguage', 'de_DE'), ('registered', 4, 'INSTALLDIR', '/opt/R&D'), ('B', 0, 'INSTALLDIR', NULL),
  ('A', 0, 'mediaSignature', 'zero'), ('A', 5, 'mediaSignature', 'five'), ('registered', 5, 'mediaSignature', 'five');
)sql";

constexpr const char* kHostileCode = "Q&'\"<%s>";

TEST_F(ProductCommands, TellWhatIsInstalled) {
  makePayloadDatabase(kPayloads);
  const std::string before = readFile(payloadDatabase());
  expectReplies("getIfProdInstalled", {{code("A"), kYes},
                                       {code(kHostileCode), kYes},
                                       {code("registered"), kNo},
                                       {code("odd"), kNo},
                                       {code(""), kNo},
                                       {code("' OR ''='"), kNo},
                                       {code("'; DROP TABLE payloads; --"), kNo},
                                       {"", kFatal}});
  expectReplies("getIfProdPartiallyInstalled",
                {{code("A"), kYes}, {code("registered"), kYes}, {code("odd"), kNo}, {code("unknown"), kNo}});
  expectReplies("getIfProdInstalledInLang", {{code("A") + element("langCode", "de_DE"), kYes},
                                             {code("A") + element("langCode", "fr"), kYes},
                                             {code("A") + element("langCode", "it_IT"), kNo},
                                             {code("registered") + element("langCode", "de_DE"), kNo},
                                             {code("A"), kFatal}});
  expectReplies("getProductInstalledDirectoryForProduct",
                {{code("registered"), {"installDir=/opt/R&D"}}, {code("B"), {"installDir="}}, {"", kFatal}});
  expectReplies("getMediaSignatureOfInstalledPayload", {{code("A"), {"result=success", "mediaSignature=zero"}},
                                                        {code("registered"), {"result=success", "mediaSignature=five"}},
                                                        {code("B"), kFatal}});
  EXPECT_EQ(host.send("getIfProdInstalled", code("A")).text("/result/installed"), "true");
  EXPECT_EQ(readFile(payloadDatabase()), before);
}

TEST_F(ProductCommands, ListInstalledPayloads) {
  makePayloadDatabase(kPayloads);
  const auto list = [&](const std::string& arguments) {
    return host.send("getInstalledPayloads", arguments).texts("/result/installedYarvoCode");
  };
  const std::string all = element("includeUninstallState", "true");
  EXPECT_EQ(list(element("includeUninstallState", "True")), (Texts{"A", "B", kHostileCode}));
  EXPECT_EQ(list(all), (Texts{"A", "B", kHostileCode, "odd", "registered"}));
  EXPECT_EQ(list(code("B") + code("registered") + code(kHostileCode) + code("B")), (Texts{"B", kHostileCode, "B"}));
  EXPECT_EQ(list(all + code("odd") + code("registered")), Texts{"registered"});
  expectReplies("getInstalledPayloads", {{code("unknown"), {"result="}}});
}

TEST_F(ProductCommands, TellWhetherAPatchIsApplied) {
  makePayloadDatabase(std::string(kPayloads) + "INSERT INTO dependencies VALUES ('patch', 'a2', 6), ('pack', 'b1', 7)");
  const auto driver = [](const char* text) { return element("driverYarvoCode", text); };
  expectReplies("isPatchApplied", {{driver("A"), kFatal}});
  makeMediaDatabase("INSERT INTO SuitePayloads VALUES ('A', 'a1'), ('A', 'a2'), ('B', 'b1'), ('registered', 'a2')");
  expectReplies("isPatchApplied", {{driver("A"), {"patchApplied=true"}},
                                   {driver("B"), {"patchApplied=false"}},
                                   {driver("registered"), kFatal},
                                   {driver(kHostileCode), kFatal},
                                   {"", kFatal}});
}

TEST_F(ProductCommands, AnswerAnErrorForADatabaseTheyCannotReadAndLeaveItAlone) {
  const std::string arguments = code("A") + element("langCode", "de") + element("driverYarvoCode", "A") +
                                element("productCode", "A") + element("recommendingChannel", "ch");
  const auto expectErrors = [&] {
    for (const char* command :
         {"getInstalledPayloads", "isPatchApplied", "getMediaSignatureOfInstalledPayload", "getIfProdInstalled",
          "getIfProdPartiallyInstalled", "getIfProdInstalledInLang", "getProductInstalledDirectoryForProduct"}) {
      expectReplies(command, {{arguments, kFatal}});
    }
    for (const char* command :
         {"getLaunchPathForKELPProductCodes", "getApplicableYarvoCodes", "getChannelIDFromYarvoCode"}) {
      expectReplies(command, {{arguments, kError}});
    }
  };
  expectErrors();
  EXPECT_FALSE(os::exists(databasePath("")));

  makePayloadDatabase(kPayloads);
  {
    const OtherProgram installer(payloadDatabase(), "BEGIN EXCLUSIVE");
    expectReplies("getIfProdInstalled", {{arguments, kFatal}});
  }
  sql(payloadDatabase(), "UPDATE rvt_meta SET value = 9");
  for (const std::string& content : {readFile(payloadDatabase()), std::string("no database at all")}) {
    writeFile(payloadDatabase(), content);
    writeFile(mediaDatabase(), content);
    expectErrors();
    EXPECT_EQ(readFile(payloadDatabase()), content);
    EXPECT_EQ(readFile(mediaDatabase()), content);
  }
}

TEST_F(ProductCommands, AnswerAtOnceWhileAnotherProgramHoldsTheBackedUpDatabase) {
  makePayloadDatabase(kPayloads);
  const std::string lorn = databasePath("lorn/lorn.db");
  const std::string backup = databasePath("backup/lorn.db");
  sql(lorn, "CREATE TABLE t (a)");
  const std::string kept = readFile(writeFile(backup, readFile(lorn)));
  {
    // It lets go, with a changed database, well within the time that a wait for its lock would last.
    const OtherProgram installer(lorn, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)", ".system sleep 1.5\nCOMMIT;");
    expectReplies("getIfProdInstalled", {{code("A"), kYes}});
    EXPECT_TRUE(readFile(backup) == kept);
  }
  ASSERT_TRUE(readFile(lorn) != kept);
  expectReplies("getIfProdInstalled", {{code("A"), kYes}});
  EXPECT_TRUE(readFile(backup) == readFile(lorn));
}

TEST_F(ProductCommands, RefuseArgumentsThatAreNotXml) {
  makePayloadDatabase();
  for (const char* command : {"getInstalledPayloads", "getIfProdInstalled", "getIfNonKelpProdInstalled",
                              "launchApplication", "getLaunchPathForKELPProductCodes", "getApplicableYarvoCodes",
                              "getChannelIDFromYarvoCode", "getYarvoCodesFromChannelID"}) {
    EXPECT_EQ(host.sendRaw(command, "<vkmargs>").leaves(), kFatal) << command;
  }
}

TEST_F(ProductCommands, FindApplicationsOutsideTheInstaller) {
  const std::string id = "example.yarvo.Viewer.Pro";
  const std::string plain =
      makeBundle(rootPath("Applications/A.app"), {{"CFBundleIdentifier", id}, {"CFBundleVersion", "2"}});
  const std::string viewer =
      makeBundle(rootPath("Applications/B.app"), {{"CFBundleIdentifier", id}, {"CFBundleVersion", "2.1"}}, {"pdf"});
  const auto foundAt = [](const std::string& bundle) {
    return Texts{"installed=true", "installDir=" + rootPath("Applications"), "installLocation=" + bundle};
  };
  const std::string two = element("bundleID", id) + element("bundleVersion", "2");
  expectReplies("getIfNonKelpProdInstalled",
                {{two, foundAt(viewer)},
                 {two + "<bundleExt/>", foundAt(plain)},
                 {two + element("bundleExt", "txt"), {"installed=false", "installDir=", "installLocation="}},
                 {element("bundleID", id), kFatal}});
  setVariable("MIRAVEL_VIEWER_ID", "");
  expectReplies("getIfNonKelpProdInstalled", {{two, foundAt(plain)}});
}

TEST_F(ProductCommands, ChooseThePayloadToLaunch) {
  makePayloadDatabase(R"sql(
    INSERT INTO payloads (PayloadID, installState) VALUES ('any', 2), ('R&D', 2), ('wide', 2), ('fixed', 2), ('absent', 0);
    INSERT INTO payload_data SELECT PayloadID, 0, 'INSTALLDIR', '/opt/' || PayloadID FROM payloads)sql");
  makeMediaDatabase(R"sql(
    INSERT INTO PayloadData SELECT column1, 0, 'PayloadInfo', '<PayloadInfo><AppLaunch path="' || column2 ||
        '"/><BuildInfo><Property name="ProcessorFamily">' || column3 || '</Property></BuildInfo></PayloadInfo>'
      FROM (VALUES ('any', '[INSTALLDIR]/run', 'All'), ('wide', '[INSTALLDIR]/run', 'x64'),
                   ('absent', '[INSTALLDIR]/run', 'x64'), ('fixed', '/usr/[INSTALLDIR]', 'All'));
    INSERT INTO PayloadData VALUES ('suite', 0, 'PayloadInfo', '<PayloadInfo/>'),
      ('R&D', 0, 'PayloadInfo', '<PayloadInfo><AppLaunch path="[INSTALLDIR]/run"/></PayloadInfo>'))sql");
  const auto ask = [](const std::string& product, const Texts& additional = {}) {
    std::string list;
    for (const std::string& other : additional) list += element("productCode", other);
    return element("productCode", product) + "<additionalProductCodes>" + list + "</additionalProductCodes>";
  };
  const auto chosen = [](const std::string& payload, const std::string& path) {
    return Texts{"result=success", "launchPath=" + path, "launchPayloadCode=" + payload};
  };
  expectReplies("getLaunchPathForKELPProductCodes",
                {{ask("any", {"wide"}), chosen("any", "/opt/any/run")},
                 {ask("suite", {"", "any", "wide"}), chosen("wide", "/opt/wide/run")},
                 {ask("suite", {"absent", "R&D", "any"}), chosen("R&D", "/opt/R&D/run")},
                 {ask("absent"), chosen("absent", "")},
                 {ask("fixed"), chosen("fixed", "")},
                 {ask("suite"), kError},
                 {ask("suite", {"unknown"}), kError},
                 {"", kFatal}});
}

TEST_F(ProductCommands, GiveNoLaunchPathForAnExecutableOutsideItsBundle) {
  const hosting::EntryPoints library(builtPath("libmiravel.so"));
  const auto getAppLaunchPath =
      reinterpret_cast<decltype(&::pdbGetAppLaunchPath)>(library.symbol("pdbGetAppLaunchPath"));
  const auto launchPath = [&] {
    char buffer[1024];
    size_t size = sizeof buffer;
    const int result = getAppLaunchPath("example.Tool", buffer, &size);
    return result == LORN_OK ? std::string(buffer, size) : "#" + std::to_string(result);
  };
  const std::string bundle = rootPath("Applications/Tool.app");
  const std::string programs = makeFolder(bundle + "/Contents/MacOS");
  // Each name leads to something that is there, so that only the rule for names can refuse it.
  const struct {
    const char* name;
    std::string file;
    std::string answer;
  } cases[] = {
      {"run", programs + "/run", programs + "/run"},
      {"../../../../usr/bin/env", rootPath("usr/bin/env"), "#8"},
      {"a/b", programs + "/a/b", "#8"},
      {".", "", "#8"},
      {"..", "", "#8"},
  };
  for (const auto& [name, file, answer] : cases) {
    makeBundle(bundle, {{"CFBundleIdentifier", "example.Tool"}, {"CFBundleExecutable", name}});
    if (!file.empty()) writeFile(file, "");
    EXPECT_EQ(launchPath(), answer) << name;
  }
}

TEST_F(ProductCommands, LaunchAProgramWithItsArguments) {
  const std::string program = writeScript(scratchPath("tool"), R"(printf '[%s]' "$@" > "$0.out")");
  const std::string arguments =
      "<application_args>" + element("arg", "a b") + element("arg", "$(x) & y") + "</application_args>";
  EXPECT_EQ(host.send("launchApplication", element("application_path", program) + arguments).xml, "<success/>");
  EXPECT_TRUE(eventually([&] { return os::readFile(program + ".out").valueOr("") == "[a b][$(x) & y]"; }));
  expectReplies("launchApplication",
                {{element("application_path", scratchPath("missing")), kFatal}, {arguments, kFatal}});
}

class ChannelCommands : public ProductCommands {
 protected:
  void SetUp() override {
    makePayloadDatabase(R"sql(
      INSERT INTO payloads (PayloadID, installState)
        VALUES ('A', 2), ('B', 2), ('S', 2), ('../S', 2), ('Top', 2), ('pack', 2), ('0 registered', 0);
      INSERT INTO dependencies VALUES ('Top', 'S', 3), ('Other', 'S', 4), ('Top', '../S', 3), ('pack', 'A', 7))sql");
    makeMediaDatabase(R"sql(
      INSERT INTO PayloadData SELECT column1, 0, 'ChannelID', column2 FROM (VALUES ('B', 'plain'), ('A', 'plain'),
        ('0 registered', 'plain'), ('S', 'shared'), ('Top', 'shared'), ('../S', 'hostile'), ('pack', 'packs'), ('bare', ''));
      INSERT INTO PayloadData VALUES ('A', 0, 'HOSK', 'x'), ('S', 0, 'HOSK', '');
      INSERT INTO Payloads (PayloadID, payload_name) VALUES ('A', 'Name of A'), ('S', 'Name of S');
      INSERT INTO Branding VALUES ('S', 'ProductIcon', 'c21hbGw='), ('S', 'ProductIcon64', 'bGFyZ2U='),
        ('A', 'ProductIcon', 'c21hbGw='), ('../S', 'ProductIcon', 'c21hbGw='))sql");
  }

  static std::string channel(const std::string& name) { return element("recommendingChannel", name); }

  const std::string icons = makeFolder(scratchPath("temp/icons"));
};

TEST_F(ChannelCommands, MapBetweenChannelsAndCodes) {
  expectReplies("getChannelIDFromYarvoCode", {{code("A"), {"result=success", "ChannelID=plain"}},
                                              {code("bare"), {"result=success", "ChannelID="}},
                                              {code("unknown"), kError},
                                              {code(""), kError}});
  EXPECT_EQ(
      host.send("getYarvoCodesFromChannelID", element("ChannelID", "plain")).texts("/output/yarvoCodes/yarvoCode"),
      (Texts{"0 registered", "A", "B"}));
  expectReplies("getYarvoCodesFromChannelID",
                {{element("ChannelID", "unknown"), {"result=success", "yarvoCodes="}}, {"<ChannelID/>", kError}});
}

TEST_F(ChannelCommands, DescribeTheInstalledProductsOfAChannel) {
  expectReplies("getApplicableYarvoCodes", {{channel("plain") + element("tempPath", icons),
                                             {"result=success", "yarvoCode=A", "yarvoCode=B", "payloadType=TopLevel",
                                              "payloadDisplayName=Name of A", "hasHOSKorIcon=true"}},
                                            {channel("shared"),
                                             {"result=success", "yarvoCode=Other", "yarvoCode=Top", "payloadType=STI",
                                              "payloadDisplayName=Name of S", "hasHOSKorIcon=true"}},
                                            {channel("packs"), kError},
                                            {channel(""), kError}});
  sql(mediaDatabase(), "DELETE FROM Branding");
  const Document reply = host.send("getApplicableYarvoCodes", channel("shared"));
  EXPECT_EQ(reply.texts("/output/topLevelYarvoCodes/yarvoCode/@ChannelID"), (Texts{"", "shared"}));
  EXPECT_EQ(reply.text("/output/hasHOSKorIcon"), "false");
}

TEST_F(ChannelCommands, WriteTheIconOfASharedComponentOnlyIntoTheGivenFolder) {
  const auto iconPath = [&](const std::string& arguments) {
    const Document reply = host.send("getApplicableYarvoCodes", arguments);
    EXPECT_FALSE(reply.isError());
    return reply.find("/output/productIconPath");
  };
  const std::string shared = channel("shared") + element("tempPath", icons);
  EXPECT_EQ(iconPath(shared + element("hiDPI", "true")), icons + "/S.png");
  EXPECT_EQ(readFile(icons + "/S.png"), "large");
  iconPath(shared);
  EXPECT_EQ(readFile(icons + "/S.png"), "small");
  sql(mediaDatabase(),
      "UPDATE Branding SET resource_data = 'b25seQ=='; DELETE FROM Branding WHERE resource_type LIKE '%64'");
  iconPath(shared + element("hiDPI", "true"));
  EXPECT_EQ(readFile(icons + "/S.png"), "only");

  EXPECT_EQ(iconPath(channel("shared") + "<tempPath/>"), std::nullopt);
  EXPECT_EQ(iconPath(channel("hostile") + element("tempPath", icons)), std::nullopt);
  EXPECT_FALSE(os::exists(scratchPath("temp/S.png")));
}

}  // namespace
}  // namespace miravel
