// What an install session's commands have asked of a download. An argument that a command leaves out keeps the value
// of an earlier command; only the switches and the validation file count for one command alone, and the headers go
// only to the server that they were given for. A plain value.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "download/records.h"
#include "messaging/arguments.h"
#include "sessions/install/validator.h"

namespace miravel {

struct downloadRelatedData {
  // Everything, from the arguments. False when they name a validation file that cannot be used.
  bool constructDLEParamaters(const Arguments& args);
  // For a file that the session fetches for itself; only the preferences come from the arguments.
  void constructOwnRequest(const Arguments& args, std::string url, std::string folder, std::string name);
  void constructSessionPreferences(const Arguments& args, DLEPrefStruct* prefs);
  bool initValidator(const std::string& validationFilePath);

  DLEParamStruct request;
  // Applied on top of the request's own.
  DLEPrefStruct sessionPreferences;
  std::string cookieURL;
  // Null when the segments are not to be checked.
  std::shared_ptr<const ValidatorBase> validator;
  bool wantsEntityTag = false;
  // The last headerData, and the scheme, host and port of the request that came with it.
  std::map<std::string, std::string> givenHeaders;
  std::string headersOrigin;
};

// What the engine has told about a download.
struct DownloadFigures {
  uint64_t fileSize = 0;
  uint64_t bytesDownloaded = 0;
  float speed = 0;
  std::string entityTag;
};

}  // namespace miravel
