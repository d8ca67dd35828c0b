// Finding the program that starts an installed product, and starting programs.
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "foundation/logging/shared_log.h"
#include "foundation/utils/os_utils.h"
#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "payloaddb/media_db_wrapper.h"
#include "payloaddb/payload_keys.h"
#include "payloaddb/text.h"
#include "platform/programs.h"

namespace miravel {
namespace {

using FNXUtils::OSUtils;

struct PayloadLaunchInfo {
  std::string payloadCode;
  std::string launchPath;  // As the payload's description has it.
  std::string installDir;
  std::string processorFamily = "All";
};

// Where the payload is now; empty when it is not installed.
std::string installFolderOf(const std::string& code) {
  const payloaddb::ScopedSession pdb(payloaddb::kPayloadDatabase, LORN_OPEN_READ_WRITE);
  if (!pdb.get()) return {};
  int detected = PDB_DETECTED_UNKNOWN;
  const char* folder = nullptr;
  pdbGetInstalledPayloadState(pdb.get(), code.c_str(), &detected, &folder);
  if (folder) return folder;
  sharedLog().error(
      kNativeCode,
      "Could not find InstallDir from pdb so leaving %s payload for processing getLaunchPathFromPayloadsForKELP...",
      code.c_str());
  return {};
}

std::optional<PayloadLaunchInfo> launchCandidate(const MediaDbWrapper& media, const std::string& code) {
  std::string xml;
  FNXUtils::XMLParser description;
  PayloadLaunchInfo candidate{code};
  if (!media.getPayloadData(code, xml, payloaddb::kPayloadInfoKey, MDB_DOMAIN_DEFAULT) ||
      !description.initWithXMLString(xml) ||
      !description.stringValueForXQuery("/PayloadInfo/AppLaunch/@path", candidate.launchPath)) {
    return std::nullopt;
  }
  candidate.installDir = installFolderOf(code);
  if (!description.stringValueForXQuery("/PayloadInfo/BuildInfo/Property[@name = 'ProcessorFamily']",
                                        candidate.processorFamily)) {
    sharedLog().error(kNativeCode,
                      "No App ProcessorFamily in PayloadInfo for %s payload but ignoring the value and considering it "
                      "as All for processing getLaunchPathFromPayloadsForKELP...",
                      code.c_str());
  }
  return candidate;
}

bool suitsProcessor(const PayloadLaunchInfo& candidate) {
  OSUtils::OSBitness bitness{};
  return OSUtils::GetCurrentOSBitness(bitness) && (candidate.processorFamily == "x64") == (bitness == OSUtils::k64Bit);
}

bool getLaunchablePathForKELPPayloads(const std::vector<std::string>& codes, PayloadLaunchInfo& out) {
  if (codes.empty()) return false;
  MediaDbWrapper media;
  media.init();
  std::vector<PayloadLaunchInfo> candidates;
  for (const std::string& code : codes) {
    if (auto candidate = launchCandidate(media, code)) candidates.push_back(std::move(*candidate));
  }
  if (candidates.empty()) return false;

  // An installed payload goes before one that only suits the processor; of equals, the first wins.
  out = *std::ranges::max_element(candidates, {}, [](const PayloadLaunchInfo& candidate) {
    return std::pair(!candidate.installDir.empty(), suitsProcessor(candidate));
  });
  return true;
}

bool resolveAppLaunchPath(const std::string& prodInstallDir, const std::string& appLaunchPath, std::string& out) {
  sharedLog().trace("resolveAppLaunchPath : prodInstallDir : %s , appLaunchPath :%s ", prodInstallDir.c_str(),
                    appLaunchPath.c_str());
  if (prodInstallDir.empty() || !appLaunchPath.starts_with(payloaddb::kInstallDirMarker)) return false;
  out = prodInstallDir + appLaunchPath.substr(payloaddb::kInstallDirMarker.size());
  return true;
}

std::vector<std::string> additionalCodes(const Arguments& args) {
  std::vector<std::string> codes;
  for (std::string& code : args.texts("/vkmargs/additionalProductCodes/productCode")) {
    if (code.empty()) {
      sharedLog().error(kNativeCode,
                        "Failed to get payload code from vkmargs xml for  getLaunchPathFromPayloadsForKELP...");
    } else {
      codes.push_back(std::move(code));
    }
  }
  return codes;
}

std::string buildSuccessOutputXml(const std::map<std::string, std::string>& fields) {
  return reply::successWith(reply::Fields(fields.begin(), fields.end()));
}

ProcessMessageOutput refuse(const char* reason) {
  sharedLog().error(kNativeCode, "%s", reason);
  return reply::fatalError();
}

}  // namespace

ProcessMessageOutput MiravelManager::getLaunchPathForKELPProductCodes(const std::string& xml) {
  const Arguments args(xml);
  if (!args.isXml()) {
    return refuse("could not init the xml for getLaunchPathFromPayloadsForKELP from the arguments xml data");
  }
  const auto product = args.text("/vkmargs/productCode");
  if (!product) return refuse("Error in fetching //vkmargs/productCode for  getLaunchPathFromPayloadsForKELP...");

  PayloadLaunchInfo chosen;
  if (!getLaunchablePathForKELPPayloads({*product}, chosen) &&
      !getLaunchablePathForKELPPayloads(additionalCodes(args), chosen)) {
    return reply::error();
  }
  std::string launchPath;
  resolveAppLaunchPath(chosen.installDir, chosen.launchPath, launchPath);
  return buildSuccessOutputXml({{"launchPath", launchPath}, {"launchPayloadCode", chosen.payloadCode}});
}

ProcessMessageOutput MiravelManager::launchApplication(const std::string& xml) {
  const Arguments args(xml);
  if (!args.isXml()) return refuse("could not create the xml from the arguments xml data");
  const auto path = args.text("//vkmargs/application_path");
  if (!path) return refuse("Error in fetching kXQ_ApplicationPath ...");
  std::vector<std::string> arguments;
  if (!args.parser().stringValueListForXQuery("//vkmargs/application_args/arg", arguments)) {
    return refuse("Error in fetching kXQ_ApplicationArgs ...");
  }

  if (utilCreateProcess(*path, arguments, true)) return reply::bareSuccess();
  sharedLog().error(kNativeCode, "Failed to launch the process %s\n", path->c_str());
  return reply::fatalError();
}

}  // namespace miravel
