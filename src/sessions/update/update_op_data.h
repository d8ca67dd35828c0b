// A download or installation that waits to be started. The bridge owns these records and uses them under its lock.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sessions/update/error_classification.h"
#include "sessions/update/quillet_lib_interface.h"

namespace miravel {

// Reference ids as the library takes them: sorted, without duplicates, ended by a null pointer.
class RefIDList {
 public:
  explicit RefIDList(const std::vector<std::string>& ids);
  RefIDList(const RefIDList&) = delete;
  RefIDList& operator=(const RefIDList&) = delete;
  virtual ~RefIDList() = default;

  const char* const* ids() const { return pointers_.data(); }

 private:
  const std::set<std::string> ids_;
  std::vector<const char*> pointers_;
};

class UpdateOpData : public RefIDList {
 public:
  virtual int run(const QuilletLibInterface::Use& library, E_QJErrorCode* err) const = 0;
  virtual bool isInError(E_QJErrorCode code, ErrorInfoStruct& info) const = 0;

  E_QJOperation type() const { return type_; }
  const char* name() const { return name_; }
  // The status that stands for a refused start. An update that is applied already counts as done.
  E_QJStatus failureStatus(const ErrorInfoStruct& why) const {
    return why.errorType == kAlreadyApplied ? done_ : failed_;
  }

 protected:
  UpdateOpData(const std::vector<std::string>& ids, E_QJOperation type, const char* name, E_QJStatus done,
               E_QJStatus failed)
      : RefIDList(ids), type_(type), name_(name), done_(done), failed_(failed) {}

 private:
  const E_QJOperation type_;
  const char* const name_;
  const E_QJStatus done_;
  const E_QJStatus failed_;
};

class DownloadData final : public UpdateOpData {
 public:
  // `launcher` may be null.
  DownloadData(const std::vector<std::string>& ids, QJLaunchCallback launcher, int flag);

  int run(const QuilletLibInterface::Use& library, E_QJErrorCode* err) const override;
  bool isInError(E_QJErrorCode code, ErrorInfoStruct& info) const override;

 private:
  const QJLaunchCallback launcher_;
  const int flag_;
};

class InstallData final : public UpdateOpData {
 public:
  explicit InstallData(const std::vector<std::string>& ids);

  int run(const QuilletLibInterface::Use& library, E_QJErrorCode* err) const override;
  bool isInError(E_QJErrorCode code, ErrorInfoStruct& info) const override;
};

}  // namespace miravel
