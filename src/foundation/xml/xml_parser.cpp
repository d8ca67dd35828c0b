#include "foundation/xml/xml_parser.h"

#include <algorithm>
#include <cstdarg>
#include <exception>

#include "foundation/logging/log_hook.h"
#include "os/files.h"

namespace miravel::FNXUtils {
namespace {

namespace xml = os::xml;

constexpr const char* kCategory = "XMLParser";

std::map<std::string, std::string> textsByName(const std::vector<XMLNode*>& nodes) {
  std::map<std::string, std::string> texts;
  for (XMLNode* node : nodes) {
    std::string name = xml::nameOf(node);
    if (!name.empty()) texts.emplace(std::move(name), xml::textOf(node).value_or(""));
  }
  return texts;
}

}  // namespace

bool XMLParser::initWithXMLString(const std::string& text) {
  if (document_) {
    warn("Error Description : XML is already initialized, tring to initilize again.");
    return false;
  }
  try {
    std::string error;
    document_ = store_.parse(text, xml::Source::Text, error);
    if (!document_) debug("Error in initWithXMLString, error description - %s", error.c_str());
  } catch (const std::exception& exception) {
    debug("Exception in initWithXMLString, error description - %s", exception.what());
  }
  return isInitialized();
}

bool XMLParser::initWithXMLPath(const std::string& path) {
  if (document_) {
    warn("Error Description : XML is already initialized, trying to initilize again.");
    return false;
  }
  const auto bytes = os::readFile(path);
  if (!bytes) {
    warn("ERROR invalid xml file path. Could not read data from path %s", path.c_str());
    warn("Error Description %s", bytes.message().c_str());
    return false;
  }
  std::string error;
  document_ = store_.parse(*bytes, xml::Source::File, error);
  if (!document_) {
    warn("Error in initWithXMLPath %s", path.c_str());
    warn("Error Description %s", error.c_str());
  }
  return isInitialized();
}

bool XMLParser::isInvalidAccess() const {
  if (!document_) debug("XML Not initialized");
  return !document_;
}

XMLNode* XMLParser::firstMatch(const char* operation, const std::string& query) const {
  if (isInvalidAccess()) {
    debug("Error in %s for query - %s", operation, query.c_str());
    return nullptr;
  }
  std::string error;
  const auto selected = xml::select(document_, query, error);
  if (selected && !selected->empty()) return selected->front();
  debug("Node count < 0 in %s for query - %s", operation, query.c_str());
  return nullptr;
}

bool XMLParser::nodeExistsXQuery(const std::string& query) const {
  return firstMatch("nodeExistsXQuery", query) != nullptr;
}

XMLNode* XMLParser::getNodeForXQuery(const std::string& query) const { return firstMatch("getNodeForXQuery", query); }

std::optional<std::string> XMLParser::text(const std::string& query) const {
  XMLNode* node = firstMatch("stringValueForXQuery", query);
  if (!node) return std::nullopt;
  auto value = xml::textOf(node);
  if (!value) debug("Error is accessing property value in stringValueForXQuery for query - %s", query.c_str());
  return value;
}

bool XMLParser::stringValueForXQuery(const std::string& query, std::string& out) const {
  auto value = text(query);
  if (!value) return false;
  out = std::move(*value);
  return true;
}

bool XMLParser::stringValueListForXQuery(const std::string& query, std::vector<std::string>& out, int* count) const {
  if (isInvalidAccess()) {
    debug("Error in stringValueListForXQuery - %s", query.c_str());
    return false;
  }
  std::string error;
  const auto selected = xml::select(document_, query, error);
  if (!selected) {
    warn("Node count < 0 in getNodeForXQuery for query - %s. or got error %s", query.c_str(), error.c_str());
    return false;
  }
  const size_t before = out.size();
  for (size_t i = 0; i < selected->size(); ++i) {
    if (auto value = xml::textOf((*selected)[i])) {
      out.push_back(std::move(*value));
    } else {
      warn("stringValueListForXQuery - %s - NULL at %zu", query.c_str(), i);
    }
  }
  if (count) *count = static_cast<int>(out.size() - before);
  return true;
}

std::vector<std::string> XMLParser::texts(const std::string& query) const {
  std::vector<std::string> values;
  stringValueListForXQuery(query, values);
  return values;
}

std::vector<XMLNode*> XMLParser::nodes(const std::string& query) const {
  if (isInvalidAccess()) {
    debug("Error in getNodeListForXQuery for query - %s", query.c_str());
    return {};
  }
  std::string error;
  if (auto selected = xml::select(document_, query, error)) return std::move(*selected);
  debug("Node Not found in getNodeListForXQuery for query - %s - err( %s )", query.c_str(), error.c_str());
  return {};
}

XMLNodeList* XMLParser::getNodeListForXQuery(const std::string& query, int* count) const {
  std::vector<XMLNode*> selected = nodes(query);
  if (count) *count = static_cast<int>(selected.size());
  return selected.empty() ? nullptr : &lists_.emplace_back(std::move(selected));
}

XMLNode* XMLParser::getNodeAtIndexFromNodeList(XMLNodeList* list, int index) const {
  if (isInvalidAccess()) {
    debug("Error in getNodeAtIndexFromNodeList");
  } else if (!list) {
    debug("Error in getNodeAtIndexFromNodeList, KvNodeList is NULL");
  } else if (index < 0 || index >= std::ssize(*list)) {
    debug("Error in getNodeAtIndexFromNodeList, invalid index - %d ", index);
  } else {
    return (*list)[index];
  }
  return nullptr;
}

bool XMLParser::getNodeValueAtIndexFromNodeList(XMLNodeList* list, int index, std::string& out) const {
  XMLNode* node = getNodeAtIndexFromNodeList(list, index);
  if (!node) return false;
  if (auto value = xml::textOf(node)) out = std::move(*value);
  return true;
}

bool XMLParser::getRootNode(XMLNode*& node) const {
  XMLNode* root = document_ ? xml::rootOf(document_) : nullptr;
  if (!root) return fail("Error in getRootNode");
  node = root;
  return true;
}

XMLNodeList* XMLParser::getChildrenNodeList(XMLNode* node, int* count) const {
  if (!count) return nullptr;
  *count = 0;
  if (!node) return nullptr;
  auto& children = lists_.emplace_back(xml::childrenOf(node));
  std::erase_if(children, xml::isComment);
  *count = static_cast<int>(children.size());
  return &children;
}

bool XMLParser::getNodeTag(XMLNode* node, std::string& out) const {
  if (isInvalidAccess() || !node) return false;
  out = xml::nameOf(node);
  return true;
}

bool XMLParser::canInspect(XMLNode* node, const char* withoutDocument, const char* withoutNode) const {
  if (isInvalidAccess()) return fail(withoutDocument);
  return node || fail(withoutNode);
}

bool XMLParser::getXMLStringOfNode(XMLNode* node, std::string& out) const {
  if (!canInspect(node, "Error invalid access in getNodeXMLStringOfNode", "Error in getNodeXMLString, node is null")) {
    return false;
  }
  out = xml::serialize(node, xml::Layout::Compact);
  return true;
}

bool XMLParser::getNodeXMLString(XMLNode* node, std::string& out) const {
  if (!canInspect(node, "Error in getNodeXMLString", "Error in getNodeXMLString, node is null")) return false;
  const auto children = xml::childrenOf(node);
  if (children.empty()) return fail("Error in getNodeXMLString, current node is null");
  const auto child = std::ranges::find_if_not(children, xml::isComment);
  return child != children.end() && getXMLStringOfNode(*child, out);
}

bool XMLParser::getNodeFirstChildString(XMLNode* node, std::string& out) const {
  if (!canInspect(node, "Error in getNodeFirstChildString", "Error in getNodeFirstChildString, node is null!")) {
    return false;
  }
  const auto children = xml::childrenOf(node);
  if (children.empty()) return fail("Error in getNodeFirstChildString, curNode is null!");
  return getXMLStringOfNode(children.front(), out);
}

std::map<std::string, std::string> XMLParser::getMapFromNode(XMLNode* node) const {
  if (!canInspect(node, "Error in getMapFromNode", "getMapFromNode ... node is null")) return {};
  return textsByName(xml::childrenOf(node));
}

std::map<std::string, std::string> XMLParser::getMapOfNode(XMLNode* node) const {
  if (!canInspect(node, "Error in getMapOfNode", "getMapFromNode ... node is null")) return {};
  return textsByName({node});
}

std::map<std::string, std::string> XMLParser::getAttrsMapOfNode(XMLNode* node) const {
  if (!canInspect(node, "Error in getMapFromNode", "getMapFromNode ... node is null")) return {};
  return textsByName(xml::attributesOf(node));
}

bool XMLParser::createNodeWithNameAndValue(const std::string& name, const std::string& value, XMLNode*& node) {
  XMLNode* element = store_.createElement(name, value);
  if (!element) return fail("Error in createNodeWithNameAndValue, XML Not initialized.");
  node = element;
  return true;
}

bool XMLParser::addChildToNode(const std::string& name, const std::string& value, XMLNode* parent) {
  XMLNode* child = nullptr;
  return addChildToNode(name, value, parent, child);
}

bool XMLParser::addChildToNode(const std::string& name, const std::string& value, XMLNode* parent, XMLNode*& node) {
  if (!parent) return fail("Error in createNodeWithNameAndValue, node is null!");
  XMLNode* child = nullptr;
  if (!createNodeWithNameAndValue(name, value, child) || !xml::append(parent, child)) {
    return fail("createNodeWithNameAndValue fails inside addChildToNode!");
  }
  node = child;
  return true;
}

bool XMLParser::addChildToNode(XMLNode* node, XMLNode* parent) {
  if (!node || !parent) return fail("Error in addChildToNode, newNode or node is null!");
  return xml::append(parent, node);
}

bool XMLParser::addAttributeToNode(XMLNode* node, const std::string& name, const std::string& value) {
  if (!node) return fail("Error in addAttributeToNode, node is null!");
  return xml::setAttribute(node, name, value);
}

bool XMLParser::addMapToNode(XMLNode* node, const std::map<std::string, std::string>& entries) {
  bool addedAll = !entries.empty();
  for (const auto& [name, value] : entries) {
    if (!addChildToNode(name, value, node)) addedAll = false;
  }
  return addedAll;
}

bool XMLParser::deleteNode(XMLNode* node) {
  if (!node) return fail("Error in deleteNode, node is null!");
  xml::detach(node);
  return true;
}

bool XMLParser::setValueForXQuery(const std::string& query, const std::string& value) {
  if (!document_) {
    warn("setValueForXQuery...XMLParser not initialized");
  } else if (query.empty()) {
    warn("setValueForXQuery...invalid arguments");
  } else if (XMLNode* node = getNodeForXQuery(query)) {
    return xml::setText(node, value);
  } else {
    warn("setValueForXQuery...no node for XQuery");
  }
  return false;
}

bool XMLParser::getXMLString(std::string& out) const {
  if (!document_) return fail("Error in getXMLString");
  out = xml::serialize(document_, xml::Layout::Indented);
  return true;
}

bool XMLParser::writeXMLToFilePathInUTF8(const std::string& path) const {
  return !path.empty() && document_ &&
         os::writeFileAtomically(path, xml::serialize(document_, xml::Layout::Indented) + '\n');
}

bool XMLParser::fail(const char* reason) const {
  debug("%s", reason);
  return false;
}

void XMLParser::debug(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  logRecordV(logger_, fnx::DEBUG, kCategory, format, args);
  va_end(args);
}

void XMLParser::warn(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  logRecordV(logger_, fnx::WARN, kCategory, format, args);
  va_end(args);
}

}  // namespace miravel::FNXUtils
