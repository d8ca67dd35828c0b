/* Whether the user has proved to be an administrator. */
#ifndef MIRAVEL_AUTHORIZATION_H
#define MIRAVEL_AUTHORIZATION_H

#include "miravel/api.h"

MIRAVEL_BEGIN_DECLS

typedef const struct MiravelAuthorization* MiravelAuthorizationRef;

/* Null until an administrator's rights were granted to the process; from then on the same until it ends. */
extern MIRAVEL_API MiravelAuthorizationRef _authRef;

MIRAVEL_END_DECLS

#endif
