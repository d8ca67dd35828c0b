#include "platform/privileges.h"

#include "foundation/logging/shared_log.h"
#include "miravel/authorization.h"
#include "os/administrators.h"
#include "os/users.h"

// The system keeps the grant with the process, so a reference has nothing to carry.
struct MiravelAuthorization {};

MiravelAuthorizationRef _authRef = nullptr;  // NOLINT(bugprone-reserved-identifier): the exported name.

namespace miravel {
namespace {

constexpr MiravelAuthorization kGrant;

}  // namespace

bool utilIsUserRoot() { return os::isRoot(); }

bool utilIsUserAdmin() { return os::isAdministrator(os::loginName()); }

OWXAuthorization& OWXAuthorization::getInstance() {
  static OWXAuthorization instance;
  return instance;
}

bool OWXAuthorization::askForAuthorization() {
  const std::lock_guard lock(mutex_);
  if (authorized_) return true;

  const auto verdict = os::askForAdministratorRights();
  if (!verdict) {
    sharedLog().error("", "Unable to create authorization (%d)", verdict.error());
  } else if (*verdict == os::kRightsCancelled) {
    sharedLog().error("", "Authorization cancelled by user");
  } else if (*verdict != os::kRightsGranted) {
    sharedLog().error("", "Unable to copy authorization rights (%d)", *verdict);
  } else {
    _authRef = &kGrant;
    authorized_ = true;
  }
  return authorized_;
}

}  // namespace miravel
