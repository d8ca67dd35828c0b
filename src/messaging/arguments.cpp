#include "messaging/arguments.h"

namespace miravel {

std::optional<std::string> Arguments::markup(const std::string& path) const {
  std::string xml;
  FNXUtils::XMLNode* node = parser_.getNodeForXQuery(path);
  if (!node || !parser_.getXMLStringOfNode(node, xml)) return std::nullopt;
  return xml;
}

}  // namespace miravel
