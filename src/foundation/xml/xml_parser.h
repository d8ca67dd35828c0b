// One XML document: loading it, XPath queries, editing and writing it. A parser is made for one task and used by one
// thread at a time. It owns every node and list that it hands out, and they stay valid for as long as it lives, in a
// tree or not. A failure is a false, null or empty result and a log record; it leaves the outputs untouched.
#pragma once

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/logging/logger.h"
#include "os/xml.h"

namespace miravel::FNXUtils {

using XMLNode = os::xml::Node;
using XMLNodeList = const std::vector<XMLNode*>;

class XMLParser {
 public:
  // Without a logger, records go through the log hook.
  explicit XMLParser(fnx::AbstractLogger* logger = nullptr) : logger_(logger) {}
  // Loads `text` at once; isInitialized() tells whether that worked.
  explicit XMLParser(const std::string& text) { initWithXMLString(text); }

  void setLogger(fnx::AbstractLogger* logger) { logger_ = logger; }

  // A parser loads only once. A text must be well-formed; a file is repaired where that is possible.
  bool initWithXMLString(const std::string& text);
  bool initWithXMLPath(const std::string& path);
  bool isInitialized() const { return document_ != nullptr; }
  // Logs when there is no document.
  bool isInvalidAccess() const;

  // Queries.
  bool nodeExistsXQuery(const std::string& query) const;
  bool stringValueForXQuery(const std::string& query, std::string& out) const;
  // Appends to `out`. True also when nothing is selected.
  bool stringValueListForXQuery(const std::string& query, std::vector<std::string>& out, int* count = nullptr) const;
  XMLNode* getNodeForXQuery(const std::string& query) const;
  // Null when nothing is selected.
  XMLNodeList* getNodeListForXQuery(const std::string& query, int* count = nullptr) const;
  XMLNode* getNodeAtIndexFromNodeList(XMLNodeList* list, int index) const;
  bool getNodeValueAtIndexFromNodeList(XMLNodeList* list, int index, std::string& out) const;

  // Short forms of stringValueForXQuery, stringValueListForXQuery and getNodeListForXQuery, with the same records.
  std::optional<std::string> text(const std::string& query) const;
  std::vector<std::string> texts(const std::string& query) const;
  std::vector<XMLNode*> nodes(const std::string& query) const;

  // Nodes.
  bool getRootNode(XMLNode*& node) const;
  // Leaves comments out. `count` is required.
  XMLNodeList* getChildrenNodeList(XMLNode* node, int* count) const;
  bool getNodeTag(XMLNode* node, std::string& out) const;
  // The compact XML of the node itself, of its first child that is no comment, and of its very first child.
  bool getXMLStringOfNode(XMLNode* node, std::string& out) const;
  bool getNodeXMLString(XMLNode* node, std::string& out) const;
  bool getNodeFirstChildString(XMLNode* node, std::string& out) const;
  // Name to text: of the children (the first of a name counts), of the node itself, and of its attributes.
  std::map<std::string, std::string> getMapFromNode(XMLNode* node) const;
  std::map<std::string, std::string> getMapOfNode(XMLNode* node) const;
  std::map<std::string, std::string> getAttrsMapOfNode(XMLNode* node) const;

  // Editing. A name that XML does not allow is refused.
  bool createNodeWithNameAndValue(const std::string& name, const std::string& value, XMLNode*& node);
  bool addChildToNode(const std::string& name, const std::string& value, XMLNode* parent);
  bool addChildToNode(const std::string& name, const std::string& value, XMLNode* parent, XMLNode*& node);
  // Moves `node`, also out of another parser's document; it then lives as long as either parser.
  bool addChildToNode(XMLNode* node, XMLNode* parent);
  bool addAttributeToNode(XMLNode* node, const std::string& name, const std::string& value);
  // True when there are entries and all were added.
  bool addMapToNode(XMLNode* node, const std::map<std::string, std::string>& entries);
  bool deleteNode(XMLNode* node);
  bool setValueForXQuery(const std::string& query, const std::string& value);

  // The whole document, indented. The file is replaced atomically.
  bool getXMLString(std::string& out) const;
  bool writeXMLToFilePathInUTF8(const std::string& path) const;

 private:
  void debug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void warn(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Logs the reason, and is always false.
  bool fail(const char* reason) const;
  XMLNode* firstMatch(const char* operation, const std::string& query) const;
  bool canInspect(XMLNode* node, const char* withoutDocument, const char* withoutNode) const;

  fnx::AbstractLogger* logger_ = nullptr;
  os::xml::Store store_;
  XMLNode* document_ = nullptr;
  mutable std::list<std::vector<XMLNode*>> lists_;
};

}  // namespace miravel::FNXUtils
