// XML trees: parsing, path queries, editing and writing. All text is UTF-8; what XML cannot hold is stored as U+FFFD.
// Parsing never fetches a DTD or an external entity, refuses a document that defines an entity or the default of an
// attribute, and prints nothing.
//
// A store owns its nodes and frees none before it is destroyed, so a node stays valid when it is detached or its
// parent's text is replaced. A store and its nodes are used by one thread at a time. Stores between which a node has
// moved share their nodes from then on, and count as one in this.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace miravel::os::xml {

// A document, an element, an attribute, a text, a comment or a processing instruction.
struct Node;

enum class Source {
  Text,  // UTF-8 whatever it declares, and must be well-formed.
  File,  // In the encoding that it declares; broken markup is repaired where that is possible.
};

class Store {
 public:
  Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The document, without the white space between its elements; or null, and the reason in `error`.
  Node* parse(std::string_view bytes, Source source, std::string& error);
  // An element that is in no tree yet; null when `name` is not an XML name.
  Node* createElement(const std::string& name, std::string_view text);

  class Pool;

 private:
  std::shared_ptr<Pool> pool_;
};

// The nodes that an XPath expression selects, in document order; or none, and the reason in `error`.
std::optional<std::vector<Node*>> select(Node* document, const std::string& path, std::string& error);

Node* rootOf(Node* document);
std::vector<Node*> childrenOf(Node* node);
std::vector<Node*> attributesOf(Node* node);
bool isComment(Node* node);
// Empty for a text and a comment.
std::string nameOf(Node* node);
// The XPath string value: for an element, all the text inside it.
std::optional<std::string> textOf(Node* node);

// Takes `node` from wherever it is. False when `parent` cannot hold it or lies inside it.
bool append(Node* parent, Node* node);
void detach(Node* node);
// Replaces an attribute of the same name. False when `element` is none or `name` is not an XML name.
bool setAttribute(Node* element, const std::string& name, std::string_view value);
// Replaces the children of an element, or the value of any other node. False for a document.
bool setText(Node* node, std::string_view text);

// Indenting adds white space only between elements, never to a value.
enum class Layout { Compact, Indented };
// A document that was parsed with a declaration is written with one, which says UTF-8.
std::string serialize(Node* node, Layout layout);

}  // namespace miravel::os::xml
