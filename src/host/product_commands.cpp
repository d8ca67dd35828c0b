// The host's questions about installed products. Each opens the databases that it needs and closes them before it
// replies, so it sees them as the installers last left them.
#include <algorithm>
#include <set>

#include "foundation/logging/shared_log.h"
#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "miravel/native_products.h"
#include "os/settings.h"
#include "payloaddb/media_db_wrapper.h"
#include "payloaddb/pdb_wrapper.h"

namespace miravel {
namespace {

// The steps with which these commands begin. Each logs its failure, which the command answers with the fatal error.
class Request {
 public:
  // Some commands put their name before the complaint about arguments that are not XML.
  enum class Complaint { Plain, Named };

  Request(const char* command, const char* logCode, const std::string& xml, Complaint complaint = Complaint::Plain)
      : command_(command), logCode_(logCode), complaint_(complaint), args_(xml) {}

  const Arguments& args() const { return args_; }

  bool isXml() const {
    if (args_.isXml()) return true;
    const std::string prefix = complaint_ == Complaint::Named ? std::string(command_) + ": " : "";
    sharedLog().error(logCode_, "%scould not create the xml from the arguments xml data", prefix.c_str());
    return false;
  }

  bool start(PdbWrapper& pdb) const {
    if (pdb.init()) return isXml();
    sharedLog().error(logCode_, "%s : Error in initiating PDB session", command_);
    return false;
  }

  bool require(const std::string& name, std::string& value) const {
    if (args_.parser().stringValueForXQuery("//vkmargs/" + name, value)) return true;
    sharedLog().error(logCode_, "%s : %s does not exist in args...", command_, name.c_str());
    return false;
  }

 private:
  const char* command_;
  const char* logCode_;
  Complaint complaint_;
  Arguments args_;
};

ProcessMessageOutput answerIfInstalled(const char* command, const std::string& xml, bool countRegistered) {
  const Request request(command, "", xml);
  PdbWrapper pdb;
  std::string code;
  if (!request.start(pdb) || !request.require("yarvoCode", code)) return reply::fatalError();

  const bool installed = pdb.isProductInstalled(code, countRegistered);
  sharedLog().debug("%s : product with yarvoCode : %s is %sinstalled", command, code.c_str(), installed ? "" : "not ");
  return reply::answer({{"installed", reply::boolean(installed)}});
}

// The viewer is looked for among the applications that open its documents.
std::string defaultExtensionFor(const std::string& bundleID) {
  const std::string viewer = os::settings::viewerId();
  return !viewer.empty() && bundleID.find(viewer) != std::string::npos ? "pdf" : "";
}

}  // namespace

ProcessMessageOutput MiravelManager::getInstalledPayloads(const std::string& xml) {
  const Request request("getInstalledPayloads", "", xml);
  PdbWrapper pdb;
  if (!request.start(pdb)) return reply::fatalError();

  const bool includeAll = request.args().is("//vkmargs/includeUninstallState", "true");
  std::vector<std::string> codes = request.args().texts("//vkmargs/yarvoCode");
  if (codes.empty()) {
    std::set<std::string> all;
    pdb.getInstalledYarvoCodeList(all, includeAll);
    codes.assign(all.begin(), all.end());
  } else {
    std::erase_if(codes, [&](const std::string& code) { return !pdb.isProductInstalled(code, includeAll); });
  }

  reply::Fields fields;
  for (const std::string& code : codes) fields.emplace_back("installedYarvoCode", code);
  return reply::answer(fields);
}

ProcessMessageOutput MiravelManager::isPatchApplied(const std::string& xml) {
  const Request request("isPatchApplied", "", xml, Request::Complaint::Named);
  MediaDbWrapper media;
  media.init();
  PdbWrapper pdb;
  std::string driver;
  if (!request.start(pdb) || !request.require("driverYarvoCode", driver)) return reply::fatalError();
  if (!pdb.isProductInstalled(driver, false)) return reply::fatalError();

  std::set<std::string> payloads;
  if (!media.getProductPayloads(driver, payloads)) {
    sharedLog().debug("isPatchApplied : could not retrieve payloads for the driver yarvo code %s from mediadb",
                      driver.c_str());
    return reply::fatalError();
  }
  const auto isPatched = [&](const std::string& payload) {
    std::set<std::string> patches;
    if (pdb.getPayloadDependencyReverse(payload, patches, PDB_LOAD_PATCH)) return true;
    sharedLog().debug(
        "isPatchApplied : could not retrieve dependent payloads for payload %s corresponding to the driver code %s "
        "from pdb",
        payload.c_str(), driver.c_str());
    return false;
  };
  return reply::answer({{"patchApplied", reply::boolean(std::ranges::any_of(payloads, isPatched))}});
}

ProcessMessageOutput MiravelManager::getMediaSignatureOfInstalledPayload(const std::string& xml) {
  const Request request("getMediaSignatureOfInstalledPayload", "", xml, Request::Complaint::Named);
  PdbWrapper pdb;
  std::string code;
  if (!request.start(pdb) || !request.require("yarvoCode", code)) return reply::fatalError();

  std::string signature;
  if (pdb.getMediaSignatureForPayload(code, signature)) return reply::successWith({{"mediaSignature", signature}});
  sharedLog().debug("getMediaSignatureOfInstalledPayload : error in getting MediaSignatureFor yarvoCode : %s ",
                    code.c_str());
  return reply::fatalError();
}

ProcessMessageOutput MiravelManager::getIfProdInstalled(const std::string& xml) {
  return answerIfInstalled("getIfProdInstalled", xml, false);
}

ProcessMessageOutput MiravelManager::getIfProdPartiallyInstalled(const std::string& xml) {
  return answerIfInstalled("getIfProdPartiallyInstalled", xml, true);
}

ProcessMessageOutput MiravelManager::getIfProdInstalledInLang(const std::string& xml) {
  const Request request("getIfProdInstalledInLang", kNativeCode, xml);
  PdbWrapper pdb;
  std::string code;
  std::string language;
  if (!request.start(pdb) || !request.require("yarvoCode", code) || !request.require("langCode", language)) {
    return reply::fatalError();
  }

  const bool installed = pdb.isProductInstalledInLang(code, language);
  sharedLog().info("getIfProdInstalledInLang : product with yarvoCode : %s is %sinstalled for language : %s",
                   code.c_str(), installed ? "" : "not ", language.c_str());
  return reply::answer({{"installed", reply::boolean(installed)}});
}

ProcessMessageOutput MiravelManager::getIfNonKelpProdInstalled(const std::string& xml) {
  const Request request("getIfNonKelpProdInstalled", kNativeCode, xml);
  std::string bundleID;
  std::string version;
  if (!request.isXml() || !request.require("bundleID", bundleID) || !request.require("bundleVersion", version)) {
    return reply::fatalError();
  }

  const std::string extension = request.args().text("//vkmargs/bundleExt").value_or(defaultExtensionFor(bundleID));
  NativeProductInfo product{bundleID.c_str(), version.c_str(), extension.c_str()};
  nrGetNative_InstallState(&product);
  return reply::answer({{"installed", reply::boolean(product.installed)},
                        {"installDir", product.installDir},
                        {"installLocation", product.installLocation}});
}

ProcessMessageOutput MiravelManager::getProductInstalledDirectoryForProduct(const std::string& xml) {
  const Request request("getProductInstalledDirectoryForProduct", kNativeCode, xml);
  PdbWrapper pdb;
  std::string code;
  if (!request.start(pdb) || !request.require("yarvoCode", code)) return reply::fatalError();

  std::string folder;
  if (pdb.getProductInstalledDirectory(code, folder)) {
    sharedLog().info("getProductInstalledDirectoryForProduct : product with yarvoCode : %s is installed at : %s",
                     code.c_str(), folder.c_str());
  } else {
    sharedLog().error(kNativeCode,
                      "getProductInstalledDirectoryForProduct : product with yarvoCode : %s is not installed",
                      code.c_str());
  }
  return reply::answer({{"installDir", folder}});
}

}  // namespace miravel
