#include "sessions/install/download_request.h"

#include <algorithm>

#include "download/url.h"
#include "foundation/logging/shared_log.h"
#include "foundation/utils/string_utils.h"
#include "os/http_message.h"
#include "sessions/vkm_global_data.h"

namespace miravel {
namespace {

// The digests can only match when the engine cuts the file where the validation file does.
bool engineCutsAlike(const ValidatorBase& validator) {
  const uint32_t wanted = validator.getSegmentSize();
  const uint32_t used = std::clamp(wanted, DLEPrefStruct::kMinSegmentSize, DLEPrefStruct::kMaxSegmentSize);
  return used == wanted || validator.getFileSize() <= std::min(used, wanted);
}

// Scheme, host and port, as the engine addresses them; empty for a URL that it cannot use.
std::string originOf(const std::string& url) {
  const std::optional<os::HttpUrl> parsed = os::parseHttpUrl(dle::UrlParts::split(url).compose());
  if (!parsed) return {};
  return (parsed->secure ? "https://" : "http://") + parsed->host + ":" + std::to_string(parsed->port);
}

}  // namespace

bool downloadRelatedData::constructDLEParamaters(const Arguments& args) {
  const FNXUtils::XMLParser& parser = args.parser();
  parser.stringValueForXQuery("/vkmargs/serverFilePath", request.serverFilePath);
  parser.stringValueForXQuery("/vkmargs/localFilePath", request.localFilePath);
  parser.stringValueForXQuery("/vkmargs/localFileName", request.localFileName);
  parser.stringValueForXQuery("/vkmargs/cookieURL", cookieURL);

  validator.reset();
  const std::string validationFile = args.text("/vkmargs/validationFilePath").value_or("");
  const bool usable = validationFile.empty() || initValidator(validationFile);

  constructSessionPreferences(args, &request.prefs);
  constructSessionPreferences(args, &sessionPreferences);
  return usable;
}

void downloadRelatedData::constructOwnRequest(const Arguments& args, std::string url, std::string folder,
                                              std::string name) {
  request.serverFilePath = std::move(url);
  request.localFilePath = std::move(folder);
  request.localFileName = std::move(name);
  validator.reset();
  constructSessionPreferences(args, &request.prefs);
  constructSessionPreferences(args, &sessionPreferences);
}

void downloadRelatedData::constructSessionPreferences(const Arguments& args, DLEPrefStruct* prefs) {
  prefs->singleStream = args.is("/vkmargs/skipHeadCall", "true");
  prefs->noRetrial = args.is("/vkmargs/noRetryRequired", "true");
  prefs->maxRetryAfter =
      static_cast<uint32_t>(StringUtils::NativeStringToInt(args.text("/vkmargs/maxRetryVal").value_or("")));

  GlobalPrefData proxy = VKMGlobalData::getInstance()->proxyCredentials();
  prefs->proxyUserName = std::move(proxy.proxyUserName);
  prefs->proxyPassword = std::move(proxy.proxyPassword);

  const std::string origin = originOf(request.serverFilePath);
  if (FNXUtils::XMLNode* headers = args.parser().getNodeForXQuery("/vkmargs/headerData")) {
    givenHeaders = args.parser().getMapFromNode(headers);
    headersOrigin = origin;
  }
  // Headers often carry a login, which is for the server that it was given for alone.
  prefs->extraHeaders = origin == headersOrigin ? givenHeaders : std::map<std::string, std::string>{};
  wantsEntityTag = prefs->extraHeaders.contains("If-None-Match");

  // The digests are those of the plain bytes.
  prefs->requestGzip = !validator;
  prefs->segmentSize = validator ? validator->getSegmentSize() : DLEPrefStruct().segmentSize;
}

bool downloadRelatedData::initValidator(const std::string& validationFilePath) {
  validator = ValidatorFactory::createFromPath(validationFilePath);
  if (validator && engineCutsAlike(*validator)) return true;
  validator.reset();
  sharedLog().error(kNativeCode, "could not create validator instance!");
  return false;
}

}  // namespace miravel
