// Whether the user is an administrator, and asking for an administrator's rights. Any thread may call these.
#pragma once

#include <mutex>

namespace miravel {

bool utilIsUserRoot();
// Whether the user who logged in belongs to an administrators' group.
bool utilIsUserAdmin();

class OWXAuthorization {
 public:
  static OWXAuthorization& getInstance();

  // May have the system ask for an administrator's password. A grant lasts until the process ends, and is published in
  // `_authRef`; after a refusal the next call asks again.
  bool askForAuthorization();

 private:
  OWXAuthorization() = default;

  std::mutex mutex_;         // Held while the user is asked, so that they are asked once.
  bool authorized_ = false;  // Guarded by mutex_.
};

}  // namespace miravel
