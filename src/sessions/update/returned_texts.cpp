#include "sessions/update/returned_texts.h"

#include "foundation/logging/shared_log.h"

namespace miravel {
namespace {

// False when the library returned no text.
bool take(const QuilletLibInterface::Use& library, char* returned, std::string& out) {
  if (!returned) return false;
  out = returned;
  if (library->QJFree(returned) == 0) sharedLog().error(kUpdaterLogCode, "QJFree FAILED");
  return true;
}

}  // namespace

bool QJGetAvailableUpdateStatus(const QuilletLibInterface::Use& library, std::string& xml, E_QJErrorCode& err,
                                ErrorInfoStruct& info) {
  err = kQJErr_Failed;
  char* returned = nullptr;
  const bool answered = library->QJGetAvailableUpdateStatus(&err, &returned) != 0;
  return take(library, returned, xml) && answered && !isQJGetAvailableUpdateInError(err, info);
}

bool QJGetUpdateInstallConflictInfo(E_QJErrorCode& err, std::string& text, ErrorInfoStruct& info) {
  err = kQJErr_Failed;
  if (const auto library = QuilletLibInterface::getInstance().use()) {
    char* returned = nullptr;
    library->QJGetUpdateInstallConflictInfo(&err, &returned);
    if (take(library, returned, text) && !isQJConflictInfoInError(err, info)) return true;
  }
  sharedLog().fatal(kUpdaterLogCode, "Could not fetch Conflict Process Info");
  return false;
}

}  // namespace miravel
