#include "sessions/update/update_op_data.h"

namespace miravel {
namespace {

constexpr int kInstallFlag = 1;

}  // namespace

RefIDList::RefIDList(const std::vector<std::string>& ids) : ids_(ids.begin(), ids.end()) {
  for (const std::string& id : ids_) pointers_.push_back(id.c_str());
  pointers_.push_back(nullptr);
}

DownloadData::DownloadData(const std::vector<std::string>& ids, QJLaunchCallback launcher, int flag)
    : UpdateOpData(ids, kProcess_DownloadUpdates, "Download", kStatus_DownloadUpdatesSuccess,
                   kStatus_DownloadUpdatesError),
      launcher_(launcher),
      flag_(flag) {}

int DownloadData::run(const QuilletLibInterface::Use& library, E_QJErrorCode* err) const {
  if (!launcher_) return library->QJDownloadUpdates(err, ids(), flag_);
  return library->QJDownloadUpdatesGivenORVlauncher(err, ids(), flag_, launcher_);
}

bool DownloadData::isInError(E_QJErrorCode code, ErrorInfoStruct& info) const {
  return isQJDownloadUpdatesInError(code, info);
}

InstallData::InstallData(const std::vector<std::string>& ids)
    : UpdateOpData(ids, kProcess_InstallUpdates, "Install", kStatus_InstallUpdatesSuccess,
                   kStatus_InstallUpdatesError) {}

int InstallData::run(const QuilletLibInterface::Use& library, E_QJErrorCode* err) const {
  return library->QJInstallUpdates(err, ids(), kInstallFlag);
}

bool InstallData::isInError(E_QJErrorCode code, ErrorInfoStruct& info) const {
  return isQJInstallUpdatesInError(code, info);
}

}  // namespace miravel
