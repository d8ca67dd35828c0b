#include "payloaddb/media_db_wrapper.h"

#include <algorithm>
#include <cstring>

#include "foundation/xml/xml_parser.h"
#include "os/text.h"
#include "payloaddb/payload_keys.h"
#include "payloaddb/text.h"
#include "platform/file_data.h"

namespace miravel {
namespace {

using namespace payloaddb;

constexpr const char* kDigits = "0123456789";
constexpr const char* kIconTypes[] = {"ProductIcon", "ProductIcon16", "ProductIcon24", "ProductIcon48",
                                      "ProductIcon64"};

bool isInteger(std::string_view text) {
  if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of(kDigits) == std::string_view::npos;
}

}  // namespace

bool MediaDbWrapper::init() { return session_.open(kMediaDatabase, LORN_OPEN_READ_WRITE) == LORN_OK; }

bool MediaDbWrapper::getYarvosCodeForKeyValue(const std::string& key, const std::string& value,
                                              std::set<std::string>& codes, mdbDomain domain) const {
  codes.clear();
  lornList list = nullptr;
  const int code = mdbGetPayloadIDList(session_.get(), domain, key.c_str(), value.c_str(), &list);
  insertNormalized(list, codes);
  return code == LORN_OK;
}

bool MediaDbWrapper::getYarvosCodeFromChannelID(const std::string& channelID, std::set<std::string>& codes) const {
  return getYarvosCodeForKeyValue(kChannelKey, channelID, codes, MDB_DOMAIN_DEFAULT);
}

bool MediaDbWrapper::getProductPayloads(const std::string& productID, std::set<std::string>& payloadIDs) const {
  lornList list = nullptr;
  const int code = mdbGetProductPayloads(session_.get(), productID.c_str(), &list);
  insertNormalized(list, payloadIDs);
  return code == LORN_OK;
}

bool MediaDbWrapper::getPayloadData(const std::string& payloadID, std::string& value, const std::string& key,
                                    mdbDomain domain) const {
  const char* text = nullptr;
  const bool found = mdbGetPayloadData(session_.get(), payloadID.c_str(), domain, key.c_str(), &text) == LORN_OK;
  value = found ? os::toNfc(text) : "";
  return found;
}

bool MediaDbWrapper::getHOSK(const std::string& productID, std::string& value) const {
  return getPayloadData(productID, value, "HOSK", MDB_DOMAIN_DEFAULT);
}

bool MediaDbWrapper::productHasHOSK(const std::string& productID) const {
  std::string value;
  return getHOSK(productID, value) && !value.empty();
}

bool MediaDbWrapper::readDescription(const std::string& payloadID, const char* key, const char* query,
                                     std::string& out) const {
  std::string description;
  FNXUtils::XMLParser parser;
  return getPayloadData(payloadID, description, key, MDB_DOMAIN_DEFAULT) && parser.initWithXMLString(description) &&
         parser.stringValueForXQuery(query, out);
}

bool MediaDbWrapper::getDisplayName(const std::string& payloadID, std::string& name) const {
  if (readDescription(payloadID, "ChannelInfo", "//Channel/DisplayName", name) ||
      readDescription(payloadID, kPayloadInfoKey, "/PayloadInfo/InstallerProperties/Property[@name='ProductName']",
                      name)) {
    return true;
  }
  mdbPayloadRecord record{};
  if (mdbGetPayload(session_.get(), payloadID.c_str(), &record) != LORN_OK || !record.payload_name) return false;
  name = os::toNfc(record.payload_name);
  return true;
}

bool MediaDbWrapper::productHasBranding(const std::string& productID, const std::string& resourceType) const {
  const char* data = nullptr;
  if (mdbGetBrandingData(session_.get(), productID.c_str(), resourceType.c_str(), &data) != LORN_OK) return false;
  return isInteger(data) ? leadingNumber(data) > 0 : *data != '\0';
}

bool MediaDbWrapper::productHasIcon(const std::string& productID) const {
  return std::ranges::any_of(kIconTypes, [&](const char* type) { return productHasBranding(productID, type); });
}

bool MediaDbWrapper::getBrandingData(const std::string& productID, const std::string& filePath,
                                     const std::string& resourceType) const {
  const char* data = nullptr;
  return mdbGetBrandingData(session_.get(), productID.c_str(), resourceType.c_str(), &data) == LORN_OK &&
         utilDecodeBase64AndCreateFileWithData(data, static_cast<int>(std::strlen(data)), filePath);
}

bool MediaDbWrapper::getProductIcon(const std::string& productID, const std::string& filePath, bool sized,
                                    const char* type) const {
  const std::string asked = type;
  const std::string large = asked.substr(0, asked.find_last_not_of(kDigits) + 1) + "64";
  return (sized && getBrandingData(productID, filePath, large)) || getBrandingData(productID, filePath, asked);
}

}  // namespace miravel
