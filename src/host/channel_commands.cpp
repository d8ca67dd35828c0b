// The host names products by channel, the databases by code; these commands translate. A database that does not open
// reads as one that holds nothing.
#include <optional>
#include <set>

#include "foundation/logging/shared_log.h"
#include "foundation/xml/xml_element.h"
#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "payloaddb/media_db_wrapper.h"
#include "payloaddb/payload_keys.h"
#include "payloaddb/pdb_wrapper.h"

namespace miravel {
namespace {

using FNXUtils::XMLElement;
using PayloadType = PdbWrapper::PayloadType;

struct InstalledChannel {
  std::set<std::string> topCodes;
  // The first shared component or, without one, the first product.
  std::string bestCode;
  PayloadType bestType = PayloadType::Unknown;
};

InstalledChannel findInstalled(const MediaDbWrapper& media, const std::string& channel) {
  std::set<std::string> codes;
  media.getYarvosCodeFromChannelID(channel, codes);
  PdbWrapper pdb;
  pdb.init();

  InstalledChannel installed;
  for (const std::string& code : codes) {
    if (!pdb.isProductInstalled(code, false)) continue;
    const PayloadType type = pdb.getPayloadType(code);
    if (type == PayloadType::LangPack || type == PayloadType::Patch) continue;
    std::set<std::string> topCodes;
    pdb.getToplevelYarvoCodes(code, topCodes);
    installed.topCodes.merge(topCodes);
    if (type > installed.bestType) {
      installed.bestCode = code;
      installed.bestType = type;
    }
  }
  return installed;
}

XMLElement topLevelCodes(const MediaDbWrapper& media, const std::set<std::string>& codes) {
  XMLElement list("topLevelYarvoCodes");
  for (const std::string& code : codes) {
    std::string channel;
    media.getPayloadData(code, channel, payloaddb::kChannelKey, MDB_DOMAIN_DEFAULT);
    list.add(XMLElement("yarvoCode", code).addAttribute("ChannelID", channel));
  }
  return list;
}

std::optional<std::string> writeIcon(const MediaDbWrapper& media, const std::string& code, const Arguments& args) {
  const std::string folder = args.text("/vkmargs/tempPath").value_or("");
  // The code comes from a medium, and must not choose where the file goes.
  if (folder.empty() || code.find('/') != std::string::npos) return std::nullopt;
  std::string path = folder + "/" + code + ".png";
  if (!media.getProductIcon(code, path, args.is("/vkmargs/hiDPI", "true"), "ProductIcon")) return std::nullopt;
  return path;
}

ProcessMessageOutput notXml() {
  sharedLog().error(kNativeCode, "could not create the xml from the arguments xml data");
  return reply::fatalError();
}

std::string loggedReply(const char* command, const std::string& channel, const XMLElement& output) {
  std::string text = output.toXML();
  sharedLog().debug("%s(%s)->%s", command, channel.c_str(), text.c_str());
  return text;
}

}  // namespace

ProcessMessageOutput MiravelManager::getApplicableYarvoCodes(const std::string& xml) {
  const Arguments args(xml);
  if (!args.isXml()) return notXml();
  const std::string channel = args.text("/vkmargs/recommendingChannel").value_or("");
  if (channel.empty()) return reply::error();

  MediaDbWrapper media;
  media.init();
  const auto [topCodes, bestCode, bestType] = findInstalled(media, channel);
  if (topCodes.empty()) {
    sharedLog().debug("channel id %s not installed: ", channel.c_str());
    return reply::error();
  }

  std::string displayName;
  media.getDisplayName(bestCode, displayName);
  XMLElement output("output", {{"result", "success"},
                               topLevelCodes(media, topCodes),
                               {"payloadType", PdbWrapper::getPayloadTypeString(bestType)},
                               {"payloadDisplayName", displayName},
                               {"hasHOSKorIcon", media.productHasHOSK(bestCode) || media.productHasIcon(bestCode)}});
  if (bestType == PayloadType::STI) {
    if (const auto icon = writeIcon(media, bestCode, args)) output.add("productIconPath", *icon);
  }
  return loggedReply("getApplicableYarvoCodes", channel, output);
}

ProcessMessageOutput MiravelManager::getChannelIDFromYarvoCode(const std::string& xml) {
  const Arguments args(xml);
  if (!args.isXml()) return notXml();
  const std::string code = args.text("/vkmargs/yarvoCode").value_or("");
  if (code.empty()) return reply::error();

  MediaDbWrapper media;
  std::string channel;
  if (media.init() && media.getPayloadData(code, channel, payloaddb::kChannelKey, MDB_DOMAIN_DEFAULT)) {
    return reply::successWith({{"ChannelID", channel}});
  }
  sharedLog().debug("getChannelIDFromYarvoCode: yarvo code %s not found in mediadb", code.c_str());
  return reply::error();
}

ProcessMessageOutput MiravelManager::getYarvoCodesFromChannelID(const std::string& xml) {
  const Arguments args(xml);
  if (!args.isXml()) return notXml();
  const std::string channel = args.text("/vkmargs/ChannelID").value_or("");
  if (channel.empty()) return reply::error();

  MediaDbWrapper media;
  std::set<std::string> codes;
  if (media.init()) media.getYarvosCodeFromChannelID(channel, codes);
  XMLElement list("yarvoCodes");
  for (const std::string& code : codes) list.add("yarvoCode", code);
  return loggedReply("getYarvoCodesFromChannelID", channel, XMLElement("output", {{"result", "success"}, list}));
}

}  // namespace miravel
