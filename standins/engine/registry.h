// Records in the machine's databases what is installed, so that the product queries find it. Failures are thrown.
#pragma once

#include <string>
#include <vector>

#include "deployment.h"

namespace miravel::standin {

void registerPayloads(const Deployment& deployment, const std::vector<std::string>& codes);
void unregisterPayloads(const std::vector<std::string>& codes);

}  // namespace miravel::standin
