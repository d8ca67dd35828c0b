// The engine's working copy of a request: the client's preferences, clamped and completed, with the parts of the URL
// and the local names. A plain value; the threads of a download share it as a snapshot that nobody changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/records.h"
#include "download/url.h"
#include "os/http_message.h"

namespace miravel::dle {

using HTTPHeader = os::HttpHeader;

class DownloadPreferences : public DLEPrefStruct {
 public:
  DownloadPreferences();

  // False without a URL or a file name.
  bool initFromRequest(const DLEParamStruct& request);
  // Merges a client's record in, and corrects the values that are out of range.
  void apply(const DLEPrefStruct& prefs);
  bool splitURL(const std::string& text);

  // The extra headers in the order of their names, without those that cannot be sent.
  const std::vector<HTTPHeader>& getHeaderArray() const { return headerArray_; }
  void headersToArray();
  void appendHeader(HTTPHeader header);

  std::string temporaryPath() const { return folder + fileName + ".orvdownload"; }
  std::string resumePath() const { return temporaryPath() + ".orvd"; }

  std::string url;
  UrlParts server;
  std::string folder;  // Ends in "/" unless it is empty.
  std::string fileName;
  std::string userAgent;
  bool resumeEnabled = true;
  bool adaptiveThreadCount = true;

  // Set when the download starts.
  bool singleStreamInEffect = false;
  bool freshStart = true;
  bool noRetrialInEffect = false;
  uint32_t maxRetryAfterInEffect = kDefaultMaxRetryAfter;

 private:
  std::vector<HTTPHeader> headerArray_;
};

}  // namespace miravel::dle
