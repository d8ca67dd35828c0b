#include "messaging/reply.h"

#include "foundation/xml/xml_element.h"
#include "foundation/xml/xml_parser.h"

namespace miravel {

bool createOutputXml(std::string& out, const std::map<std::string, std::string>& fields,
                     const std::string& templateXml) {
  std::string xml = reply::extended(templateXml, {fields.begin(), fields.end()});
  if (xml.empty()) return false;
  out = std::move(xml);
  return true;
}

namespace reply {
namespace {

std::string written(FNXUtils::XMLElement root, const Fields& fields) {
  for (const auto& [name, text] : fields) root.add(name, text);
  return root.toXML();
}

std::string output(const char* result, const Fields& fields) {
  return written(FNXUtils::XMLElement("output").add("result", result), fields);
}

}  // namespace

std::string successWith(const Fields& fields) { return output("success", fields); }

std::string errorWith(const Fields& fields) { return output("error", fields); }

std::string answer(const Fields& fields) { return written(FNXUtils::XMLElement("result"), fields); }

std::string extended(const std::string& xml, const Fields& fields) {
  FNXUtils::XMLParser document(xml);
  FNXUtils::XMLNode* root = nullptr;
  if (!document.getRootNode(root)) return {};
  for (const auto& [name, text] : fields) document.addChildToNode(name, text, root);
  std::string result;
  document.getXMLString(result);
  return result;
}

}  // namespace reply
}  // namespace miravel
