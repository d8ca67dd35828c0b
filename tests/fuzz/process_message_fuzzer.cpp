// The host's commands. The first line of an input names a command or a session's operation, and the rest is its XML.
//
// This may run as root. Only what is listed here is ever sent: nothing that deletes, starts a program, mounts,
// downloads, broadcasts or takes the deployment lock. A path that is written to or searched is always the sandbox's.
#include <algorithm>
#include <functional>

#include "foundation/xml/xml_parser.h"
#include "fuzz/harness.h"
#include "miravel/host.h"
#include "plugin.h"
#include "support/databases.h"
#include "support/sandbox.h"

namespace miravel::fuzz {
namespace {

using FNXUtils::XMLParser;
using hosting::element;

enum class Receiver { Applet, InstallSession, UpdateSession };

// The receiver decides two things in tryInput: whether the command is sent under its own name or
// as an operation inside PerformSessionJob, and which session's key replaces $JOB.
struct Request {
  std::string_view name;
  Receiver receiver = Receiver::Applet;
};

// Whatever is listed can be reached by any input, since requestFor also maps unknown names to an
// entry. Adding or reordering entries changes which command such a name picks.
constexpr Request kHarmless[] = {
    {"readGlobalNBMPref"},
    {"setProxyCredentials"},
    {"sortLanguageListAccordingToOs"},
    {"getFreeDiskSpace"},
    {"getEulaLanguages"},
    {"checkErrorInInstallLoc"},
    {"getInstalledPayloads"},
    {"getMediaSignatureOfInstalledPayload"},
    {"getIfProdInstalled"},
    {"getIfProdPartiallyInstalled"},
    {"getIfProdInstalledInLang"},
    {"getIfNonKelpProdInstalled"},
    {"getProductInstalledDirectoryForProduct"},
    {"getLaunchPathForKELPProductCodes"},
    {"getApplicableYarvoCodes"},
    {"getChannelIDFromYarvoCode"},
    {"getYarvoCodesFromChannelID"},
    {"isPatchApplied"},
    {"fetchMediaInformation", Receiver::InstallSession},
    {"resetNativeSession", Receiver::InstallSession},
    {"pauseCurrentInstallation", Receiver::InstallSession},
    {"resumeCurrentInstallation", Receiver::InstallSession},
    {"abortCurrentInstallation", Receiver::InstallSession},
    // The sandbox has no updater library, so these end where they would call it.
    {"userAction", Receiver::UpdateSession},
    {"addNBMUpdatePreferences", Receiver::UpdateSession},
    {"setConflictingProcessData", Receiver::UpdateSession},
};

// The payload named "&<" and the signature with a byte that is not valid UTF-8 are there because
// replies built from these rows must still be well-formed XML. R is the one payload with a
// different install state.
constexpr const char* kPayloads = R"sql(
INSERT INTO payloads (PayloadID, installState) VALUES ('A', 2), ('B', 2), ('S', 2), ('P', 2), ('R', 0), ('&<', 2);
INSERT INTO dependencies VALUES ('A', 'S', 3), ('B', 'S', 4), ('P', 'A', 6), ('&<', 'A', 7);
INSERT INTO payload_data SELECT PayloadID, 0, 'INSTALLDIR', '/opt/' || PayloadID FROM payloads;
INSERT INTO payload_data VALUES ('A', 2, 'installLanguage', 'de_DE'), ('A', 0, 'installedLanguages', 'en_US,fr_FR'),
  ('A', 0, 'mediaSignature', 'zero'), ('R', 5, 'mediaSignature', CAST(x'01ff' AS TEXT));
)sql";

// The name "]]>" may not stand unescaped in XML text. Several payloads share the channel "a", so a
// lookup by channel has more than one match.
constexpr const char* kMedia = R"sql(
INSERT INTO Payloads (PayloadID, payload_name) VALUES ('A', 'Name of A'), ('S', ']]>');
INSERT INTO SuitePayloads VALUES ('A', 'A'), ('A', 'S'), ('B', 'B');
INSERT INTO Branding VALUES ('S', 'ProductIcon', 'c21hbGw='), ('S', 'ProductIcon64', 'bGFyZ2U=');
INSERT INTO PayloadData VALUES ('A', 0, 'ChannelID', 'a'), ('R', 0, 'ChannelID', 'a'), ('&<', 0, 'ChannelID', 'a'),
  ('S', 0, 'ChannelID', 's'), ('A', 0, 'HOSK', 'x'), ('B', 0, 'PayloadInfo', '<PayloadInfo/>'),
  ('A', 0, 'PayloadInfo', '<PayloadInfo><AppLaunch path="[INSTALLDIR]/run"/></PayloadInfo>');
)sql";

const char* receiveNotification(const MessageStruct* message, MiravelReleaseFunction* /*release*/) {
  require(isWellFormed(message->xmlData), "a notification is XML", message->xmlData);
  return nullptr;
}

// The reply is copied before it is released, as the pointer must not be used afterwards. A null
// reply becomes an empty string, which tryInput accepts in one case only.
std::string send(const std::string& command, const std::string& xml) {
  const MessageStruct record = hosting::commandRecord(command, xml);
  MiravelReleaseFunction release = nullptr;
  const char* const text = ::processMessage(&record, &release);
  std::string reply = text ? text : "";
  if (release) release(text);
  return reply;
}

// Without a key in the reply, value() throws and the setup ends there, before any input runs
// against a session that does not exist.
std::string createSession(const std::string& type) {
  const std::string reply = send("createSession", "<vkmargs>" + element("sessionType", type) + "</vkmargs>");
  return XMLParser(reply).text("/output/SessionKey").value();
}

// Holds the one running library and the sandbox content it works on. The variable, files and
// databases are put in place before initialize, the applet is started before the sessions are
// created, and the list of installed payloads is taken last as the baseline for later comparison.
// The folder path is ready in the constructor's body because member initialisers run first.
struct Applet {
  Applet() {
    test::setVariable("LANGUAGE", "de_CH:fr:zh_TW:en_GB");
    test::makeFolder(folder + "/medium/payloads");
    test::writeFile(test::rootPath("Applications/Viewer.app/Contents/Info.plist"),
                    "<plist><dict><key>CFBundleIdentifier</key><string>viewer</string>"
                    "<key>CFBundleVersion</key><string>2.1</string></dict></plist>");
    test::makePayloadDatabase(kPayloads);
    test::makeMediaDatabase(kMedia);

    InitializationStructure host{.sendCallback = receiveNotification};
    require(::initialize("<CommandLineArguments/>", &host) == 0, "the library initialises");
    send("startApplet", "<vkmargs/>");
    installKey = createSession("InstallSession");
    updateKey = createSession("UpdateSession");
    installed = listInstalled();
  }
  // As a static object this is destroyed at exit, before leaveSandbox runs: exit handlers go in
  // reverse order, and that one was registered before the first input. The applet therefore closes
  // while its files still exist.
  ~Applet() { send("closeApplet", ""); }

  static std::string listInstalled() { return send("getInstalledPayloads", "<vkmargs/>"); }

  const std::string folder = test::scratchPath("folder");
  std::string installed;
  std::string installKey;
  std::string updateKey;
};

// Any other name picks one too, so that the arguments of one seed reach every command.
const Request& requestFor(std::string_view name) {
  // A listed name picks itself; any other, even an empty line, is hashed to an index. The result
  // of std::hash depends on the standard library, so the same unknown name may reach a different
  // command elsewhere.
  const Request* const named = std::ranges::find(kHarmless, name, &Request::name);
  return named != std::end(kHarmless) ? *named : kHarmless[std::hash<std::string_view>()(name) % std::size(kHarmless)];
}

// An input can spell out its own operation or path instead of using the placeholders, so the
// finished XML is checked, wherever in it these elements stand. A missing element passes, because
// all_of holds for an empty list.
bool isHarmless(const XMLParser& arguments, const Request& request, const std::string& folder) {
  const auto allAre = [&](const char* query, std::string_view allowed) {
    return std::ranges::all_of(arguments.texts(query), [&](const std::string& text) { return text == allowed; });
  };
  return allAre("//operation", request.name) && allAre("//tempPath | //mediaPath", folder);
}

// The deployment document and the updater's preferences are cut out of the arguments and handed on.
void checkCuttings(const XMLParser& arguments) {
  for (FNXUtils::XMLNode* node : arguments.nodes("//Deployment | //NBMChannels")) {
    std::string markup;
    arguments.getXMLStringOfNode(node, markup);
    require(isWellFormed(markup), "an element of a document is a document", markup);
  }
}

}  // namespace

void tryInput(std::string_view input) {
  // Built on the first input and kept for the rest of the process. State that a command leaves
  // behind is seen by later inputs, so a finding may depend on more than the last one.
  static const Applet applet;
  input = input.substr(0, input.find('\0'));
  const std::string_view firstLine = input.substr(0, input.find('\n'));
  const Request& request = requestFor(firstLine);
  const std::string name(request.name);
  const std::string& key = request.receiver == Receiver::UpdateSession ? applet.updateKey : applet.installKey;

  // The extra 1 skips the line break. An input without one, such as "abc", has just 3 characters
  // to remove, and min keeps the count from running past the end.
  input.remove_prefix(std::min(firstLine.size() + 1, input.size()));
  const std::string job = element("SessionKey", key) + element("operation", name);
  // The folder is filled in first, so the text that replaces $JOB is not searched for $FOLDER.
  const std::string xml = filledIn(filledIn(input, "$FOLDER", applet.folder), "$JOB", job);
  const XMLParser arguments(xml);
  if (!isHarmless(arguments, request, applet.folder)) return;

  checkCuttings(arguments);
  const std::string reply = send(request.receiver == Receiver::Applet ? name : "PerformSessionJob", xml);
  // A session has no reply to an operation of the other kind of session.
  const bool isMisdirected = request.receiver != Receiver::Applet && arguments.text("/vkmargs/SessionKey") != key;
  require(isWellFormed(reply) || (isMisdirected && reply.empty()), "a reply is XML", reply);
  // Asked again after each input that is sent, and compared with the reply from before the first
  // one. This catches a query that writes to the payload database as a side effect.
  require(Applet::listInstalled() == applet.installed, "no question changes what is installed");
}

}  // namespace miravel::fuzz
