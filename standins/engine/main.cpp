// A stand-in for the maker's deployment engine. The plug-in has it started as
//
//   Setup --deploymentFile=FILE [--pace=MILLISECONDS]
//
// where the pace is a pause after every step, for those who want to watch; other arguments are ignored. FILE says:
//
//   <Deployment>
//     <action>install</action>          or uninstall
//     <media>FOLDER</media>             the "mediaPayloadPath" that the session has found
//     <installDir>FOLDER</installDir>
//   </Deployment>
//
// A medium (standins/medium makes one) is laid out like this:
//
//   payloads/Media_db.db    the catalogue: a row of Payloads for each code, and its "PayloadInfo" with the launch path
//   payloads/CODE/...       the files of the payload with this code, as they are to lie in the install folder
//
// Installing copies every payload, merges the catalogue into the machine's and registers the payloads. Uninstalling
// takes the same medium, and removes and unregisters what it lists. The engine talks to the plug-in, and writes the
// databases, through the exports of libmiravel.so.
#include <chrono>
#include <iostream>
#include <optional>
#include <span>
#include <string_view>

#include "deployment.h"
#include "foundation/utils/string_utils.h"
#include "foundation/xml/xml_parser.h"
#include "payload_files.h"
#include "plugin_link.h"
#include "registry.h"

namespace miravel::standin {
namespace {

std::string option(std::span<char*> arguments, std::string_view prefix) {
  for (const std::string_view argument : arguments) {
    if (argument.starts_with(prefix)) return std::string(argument.substr(prefix.size()));
  }
  return "";
}

Deployment readDeployment(const std::string& file) {
  FNXUtils::XMLParser document;
  document.initWithXMLPath(file);
  const auto field = [&](const std::string& name) {
    std::string text = document.text("/Deployment/" + name).value_or("");
    if (text.empty()) throw Failure{ExitCode::BadDeployment, "the deployment document has no " + name};
    return text;
  };
  const std::string action = field("action");
  if (action != "install" && action != "uninstall") throw Failure{ExitCode::BadDeployment, "no such action: " + action};
  return {
      .uninstall = action == "uninstall", .payloads = field("media") + "/payloads", .installDir = field("installDir")};
}

void deploy(const Deployment& deployment, PluginLink& plugin) {
  const PayloadFiles files(deployment.payloads);
  const auto step = [&](double percent) { plugin.step(percent); };
  if (deployment.uninstall) {
    files.removeFrom(deployment.installDir, step);
    unregisterPayloads(files.codes());
  } else {
    files.copyTo(deployment.installDir, step);
    registerPayloads(deployment, files.codes());
  }
}

ExitCode run(std::span<char*> arguments) {
  PluginLink plugin(std::chrono::milliseconds(StringUtils::NativeStringToInt(option(arguments, "--pace="))));
  ExitCode code = ExitCode::Success;
  try {
    plugin.step(0);
    deploy(readDeployment(option(arguments, "--deploymentFile=")), plugin);
  } catch (const Failure& failure) {
    std::cerr << "Setup: " << failure.reason << '\n';
    code = failure.code;
    if (code != ExitCode::Aborted) plugin.reportError(failure);
  }
  plugin.reportDone(code);
  return code;
}

}  // namespace
}  // namespace miravel::standin

int main(int argc, char** argv) { return static_cast<int>(miravel::standin::run({argv, static_cast<size_t>(argc)})); }
