#include "sessions/install/download_documents.h"

#include "foundation/xml/xml_element.h"
#include "platform/volumes.h"
#include "sessions/install/decimal.h"

namespace miravel {
namespace {

using FNXUtils::XMLElement;

constexpr int kSpeedDecimals = 2;

// What the host needs to explain an error to the user.
enum class Detail { None, Folder, File, Server, Disk };

struct ErrorName {
  int type;
  const char* name;
  Detail detail;
};

constexpr ErrorName kErrorNames[] = {
    {DLEErrorType::kLongPath, "LongPathError", Detail::Folder},
    {DLEErrorType::kBadPath, "BadPath", Detail::Folder},
    {DLEErrorType::kFileSystem, "GenericFileError", Detail::Folder},
    {DLEErrorType::kInvalidContent, "InvalidDownloadFile", Detail::File},
    {DLEErrorType::kServerUnreachable, "networkDisconnect", Detail::None},
    {DLEErrorType::kServerUnresponsive, "ServerUnresponsive", Detail::Server},
    {DLEErrorType::kHttpFailure, "GenericHttpFailure", Detail::None},
    {DLEErrorType::kDiskFull, "DiskFullError", Detail::Disk},
    {DLEErrorType::kAccessDenied, "writePermissionFailure", Detail::Folder},
    {DLEErrorType::kUnknown, "UnknownError", Detail::None},
    {DLEErrorType::kProxyAuthentication, "ProxyAuthenticationFailure", Detail::None},
    {DLEErrorType::kNotFound, "InvalidUrl", Detail::Server},
};

void addDetail(XMLElement& output, Detail detail, const DLEParamStruct& request, uint64_t fileSize) {
  switch (detail) {
    case Detail::None:
      break;
    case Detail::Folder:
      output.add("filePath", request.localFilePath);
      break;
    case Detail::File:
      output.add("fullFilePath", request.localFilePath + "/" + request.localFileName);
      break;
    case Detail::Server:
      output.add("serverUrl", request.serverFilePath);
      break;
    case Detail::Disk: {
      std::string drive;
      utilGetVolumeNameOfPath(request.localFilePath, drive);
      output.add("diskPath", request.localFilePath).add("driveName", drive).add("spaceRequired", fileSize);
      break;
    }
  }
}

}  // namespace

bool isRecoverable(const ErrorStruct& error) {
  return error.errorCategory == ErrorAction::PauseAndReport || error.errorCategory == ErrorAction::RetryAtOnce ||
         error.errorCategory == ErrorAction::RetryAfterWait;
}

std::string downloadErrorXml(const std::string& sessionKey, const ErrorStruct& error, const DLEParamStruct& request,
                             uint64_t fileSize) {
  XMLElement output("output", {{"result", "error"},
                               {"SessionKey", sessionKey},
                               {"qvrErrorType", error.errorType},
                               {"qvrErrorCode", error.errorCode},
                               {"isRecoverable", isRecoverable(error)}});
  for (const auto& [type, name, detail] : kErrorNames) {
    if (type == error.errorType) addDetail(output.add("errorType", name), detail, request, fileSize);
  }
  return output.toXML();
}

std::string downloadPreparedXml(const std::string& sessionKey, const DLEParamStruct& request, uint64_t fileSize) {
  const XMLElement output("output", {{"result", "success"},
                                     {"fileSize", fileSize},
                                     {"localFileName", request.localFileName},
                                     {"SessionKey", sessionKey}});
  return output.toXML();
}

std::string downloadProgressXml(const std::string& sessionKey, const DownloadFigures& figures, bool complete,
                                bool withEntityTag) {
  XMLElement output("output", {{"bytesDownloaded", figures.bytesDownloaded},
                               {"downloadSpeed", decimal(figures.speed, kSpeedDecimals)},
                               {"SessionKey", sessionKey}});
  if (complete) output.add("isComplete", true);
  if (complete && withEntityTag) output.add("ETAG", figures.entityTag);
  return output.toXML();
}

}  // namespace miravel
