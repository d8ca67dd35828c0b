#include "os/xml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <utf8proc.h>

#include <climits>
#include <new>
#include <unordered_set>
#include <utility>

namespace miravel::os::xml {
namespace {

template <auto Free>
struct Freer {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, Freer<Free>>;

void freeText(xmlChar* text) { xmlFree(text); }

using Document = Owned<xmlDoc, xmlFreeDoc>;

// libxml2 reports a failed allocation with a null pointer.
template <typename T>
T* allocated(T* object) {
  if (!object) throw std::bad_alloc();
  return object;
}

// Documents and attributes begin with the same fields as xmlNode, and libxml2 passes them as one.
xmlNode* native(Node* node) { return reinterpret_cast<xmlNode*>(node); }
Node* handle(void* node) { return static_cast<Node*>(node); }
const xmlChar* chars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
std::string toString(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// Keeps libxml2's messages off the standard error, and leaves the thread's handlers as the host had them.
class QuietErrors {
 public:
  QuietErrors() {
    xmlSetStructuredErrorFunc(this, [](void* self, auto* error) {
      std::string& first = static_cast<QuietErrors*>(self)->first_;
      if (first.empty() && error->level >= XML_ERR_ERROR && error->message) first = error->message;
    });
    xmlSetGenericErrorFunc(nullptr, ignore);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
  ~QuietErrors() {
    xmlSetStructuredErrorFunc(structuredContext_, structured_);
    xmlSetGenericErrorFunc(genericContext_, generic_);
  }

  std::string firstOr(const char* fallback) const {
    return first_.empty() ? fallback : first_.substr(0, first_.find('\n'));
  }

 private:
  static void ignore(void*, const char*, ...) {}

  xmlStructuredErrorFunc structured_ = xmlStructuredError;
  void* structuredContext_ = xmlStructuredErrorContext;
  xmlGenericErrorFunc generic_ = xmlGenericError;
  void* genericContext_ = xmlGenericErrorContext;
  std::string first_;
};

bool isXmlCharacter(int32_t code) {
  return code >= ' ' ? code != 0xFFFE && code != 0xFFFF : code == '\t' || code == '\n' || code == '\r';
}

std::string storable(std::string_view text) {
  constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    int32_t code = 0;
    const auto length = utf8proc_iterate(reinterpret_cast<const uint8_t*>(text.data()), std::ssize(text), &code);
    result += length > 0 && isXmlCharacter(code) ? text.substr(0, length) : kReplacementCharacter;
    text.remove_prefix(length > 0 ? length : 1);
  }
  return result;
}

bool isName(const std::string& name) { return name == storable(name) && xmlValidateName(chars(name), 0) == 0; }

// Once it has met an error, libxml2 drops every "&amp;" and its kin, and a bare "&" too. Character references survive.
std::string withCharacterReferences(std::string_view bytes) {
  constexpr std::pair<std::string_view, std::string_view> kSpellings[] = {
      {"&amp;", "&#38;"},  {"&lt;", "&#60;"}, {"&gt;", "&#62;"}, {"&quot;", "&#34;"},
      {"&apos;", "&#39;"}, {"&#", "&#"},      {"&", "&#38;"},
  };
  std::string result;
  while (!bytes.empty()) {
    std::string_view read = bytes.substr(0, bytes.starts_with("<![CDATA[") ? bytes.find("]]>") : 1);
    std::string_view written = read;
    for (const auto& spelling : kSpellings) {
      if (!bytes.starts_with(spelling.first)) continue;
      std::tie(read, written) = spelling;
      break;
    }
    result += written;
    bytes.remove_prefix(read.size());
  }
  return result;
}

// What a document declares for itself, libxml2 repeats at every use, so that a small one can fill all memory; and an
// element that is written out alone would refer to declarations that stay behind.
class DeclarationGuard {
 public:
  explicit DeclarationGuard(xmlParserCtxt& parser) {
    parser._private = this;
    parser.sax->entityDecl = [](void* context, const xmlChar* name, int type, const xmlChar* publicId,
                                const xmlChar* systemId, xmlChar* content) {
      // An external entity has no content, and is never loaded.
      content ? refuse(context) : xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
    };
    parser.sax->attributeDecl = [](void* context, const xmlChar*, const xmlChar*, int, int, const xmlChar* defaultValue,
                                   xmlEnumeration* choices) {
      xmlFreeEnumeration(choices);
      if (defaultValue) refuse(context);
    };
    // The references that remain stand for nothing.
    parser.sax->reference = nullptr;
  }

  bool hasRefused() const { return refused_; }

 private:
  static void refuse(void* context) {
    auto* parser = static_cast<xmlParserCtxt*>(context);
    static_cast<DeclarationGuard*>(parser->_private)->refused_ = true;
    xmlStopParser(parser);
  }

  bool refused_ = false;
};

// `refusal` is set only for what libxml2 itself does not complain about.
Document read(std::string_view bytes, const char* encoding, int options, std::string& refusal) {
  if (bytes.size() > INT_MAX) return nullptr;
  // Without a dictionary a node owns its name, and so can move to another document.
  options |= XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOCDATA;
  const Owned<xmlParserCtxt, xmlFreeParserCtxt> parser(allocated(xmlNewParserCtxt()));
  DeclarationGuard guard(*parser);
  Document document(
      xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding, options));
  if (guard.hasRefused()) {
    refusal = "The document declares an entity or the default of an attribute";
    return nullptr;
  }
  return document && xmlDocGetRootElement(document.get()) ? std::move(document) : nullptr;
}

// White space that is all an element holds is its value, and stays.
void dropLayout(xmlNode* element) {
  const bool holdsMarkup = xmlFirstElementChild(element) != nullptr;
  for (xmlNode* next = element->children; next;) {
    xmlNode* child = std::exchange(next, next->next);
    const auto besideComment = [](xmlNode* sibling) { return sibling && sibling->type == XML_COMMENT_NODE; };
    if (child->type == XML_ELEMENT_NODE) {
      dropLayout(child);
    } else if (xmlIsBlankNode(child) && (holdsMarkup || besideComment(child->prev) || besideComment(child->next))) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
  }
}

// xmlAddChild would merge a text into its neighbour and free it.
void link(xmlNode* parent, xmlNode* child) {
  child->parent = parent;
  child->prev = parent->last;
  (parent->last ? parent->last->next : parent->children) = child;
  parent->last = child;
}

std::vector<Node*> siblingsFrom(xmlNode* first) {
  std::vector<Node*> nodes;
  for (xmlNode* node = first; node; node = node->next) nodes.push_back(handle(node));
  return nodes;
}

}  // namespace

// The documents of one or more stores, and the nodes that may be outside them. A document points to its pool.
class Store::Pool : public std::enable_shared_from_this<Pool> {
 public:
  static Pool& of(xmlNode* node) { return *static_cast<Pool*>(node->doc->_private); }

  ~Pool() {
    // Sorted out first: freeing a node frees those that were put into it later.
    std::erase_if(loose_, [](xmlNode* node) { return node->parent != nullptr; });
    for (xmlNode* node : loose_) xmlFreeNode(node);
  }

  Pool& current() { return successor_ ? successor_->current() : *this; }

  xmlDoc* adopt(Document document) {
    document->_private = this;
    // Otherwise libxml2 writes what is not ASCII in an attribute as character references.
    freeText(const_cast<xmlChar*>(std::exchange(document->encoding, xmlCharStrdup("UTF-8"))));
    return documents_.emplace_back(std::move(document)).get();
  }

  xmlDoc* anyDocument() {
    return documents_.empty() ? adopt(Document(allocated(xmlNewDoc(nullptr)))) : documents_[0].get();
  }

  void keep(xmlNode* node) { loose_.insert(node); }

  // Ownership runs one way only, to the successor, so that moves back and forth make no cycle.
  void mergeInto(Pool& other) {
    if (&other == this) return;
    for (Document& document : std::exchange(documents_, {})) other.adopt(std::move(document));
    other.loose_.insert(loose_.begin(), loose_.end());
    loose_.clear();
    successor_ = other.shared_from_this();
  }

 private:
  std::vector<Document> documents_;
  std::unordered_set<xmlNode*> loose_;
  std::shared_ptr<Pool> successor_;
};

Store::Store() : pool_(std::make_shared<Pool>()) {
  // libxml2's own lazy start-up is not safe on two threads at once.
  [[maybe_unused]] static const bool started = (xmlInitParser(), true);
}

Node* Store::parse(std::string_view bytes, Source source, std::string& error) {
  const QuietErrors errors;
  std::string refusal;
  Document document =
      source == Source::Text ? read(bytes, "UTF-8", XML_PARSE_IGNORE_ENC, refusal) : read(bytes, nullptr, 0, refusal);
  if (!document && refusal.empty() && source == Source::File) {
    document = read(withCharacterReferences(bytes), nullptr, XML_PARSE_RECOVER, refusal);
  }
  if (!document) {
    error = refusal.empty() ? errors.firstOr("Document is empty") : refusal;
    return nullptr;
  }
  dropLayout(xmlDocGetRootElement(document.get()));
  return handle(pool_->current().adopt(std::move(document)));
}

Node* Store::createElement(const std::string& name, std::string_view text) {
  if (!isName(name)) return nullptr;
  Pool& pool = pool_->current();
  xmlNode* element = allocated(xmlNewDocNode(pool.anyDocument(), nullptr, chars(name), nullptr));
  pool.keep(element);
  setText(handle(element), text);
  return handle(element);
}

std::optional<std::vector<Node*>> select(Node* document, const std::string& path, std::string& error) {
  const QuietErrors errors;
  const Owned<xmlXPathContext, xmlXPathFreeContext> context(allocated(xmlXPathNewContext(native(document)->doc)));
  context->node = native(document);
  const Owned<xmlXPathObject, xmlXPathFreeObject> result(xmlXPathEval(chars(path), context.get()));
  if (!result || result->type != XPATH_NODESET) {
    error = errors.firstOr("The query does not select nodes");
    return std::nullopt;
  }
  std::vector<Node*> nodes;
  for (int i = 0; result->nodesetval && i < result->nodesetval->nodeNr; ++i) {
    // A namespace node is a copy that goes with the result.
    xmlNode* node = result->nodesetval->nodeTab[i];
    if (node->type != XML_NAMESPACE_DECL) nodes.push_back(handle(node));
  }
  return nodes;
}

Node* rootOf(Node* document) { return handle(xmlDocGetRootElement(native(document)->doc)); }

std::vector<Node*> childrenOf(Node* node) {
  const bool isParent = native(node)->type == XML_ELEMENT_NODE || native(node)->type == XML_DOCUMENT_NODE;
  return siblingsFrom(isParent ? native(node)->children : nullptr);
}

std::vector<Node*> attributesOf(Node* node) {
  const bool isElement = native(node)->type == XML_ELEMENT_NODE;
  return siblingsFrom(isElement ? reinterpret_cast<xmlNode*>(native(node)->properties) : nullptr);
}

bool isComment(Node* node) { return native(node)->type == XML_COMMENT_NODE; }

std::string nameOf(Node* node) {
  const xmlNode* named = native(node);
  if (named->type == XML_PI_NODE) return toString(named->name);
  if (named->type != XML_ELEMENT_NODE && named->type != XML_ATTRIBUTE_NODE) return {};
  const bool hasPrefix = named->ns && named->ns->prefix;
  return hasPrefix ? toString(named->ns->prefix) + ':' + toString(named->name) : toString(named->name);
}

std::optional<std::string> textOf(Node* node) {
  const Owned<xmlChar, freeText> text(xmlNodeGetContent(native(node)));
  return text ? std::optional(toString(text.get())) : std::nullopt;
}

bool append(Node* parent, Node* node) {
  xmlNode* into = native(parent);
  xmlNode* moved = native(node);
  if (into->type != XML_ELEMENT_NODE) return false;
  if (moved->type == XML_ATTRIBUTE_NODE || moved->type == XML_DOCUMENT_NODE) return false;
  for (const xmlNode* ancestor = into; ancestor; ancestor = ancestor->parent) {
    if (ancestor == moved) return false;
  }
  Store::Pool::of(moved).mergeInto(Store::Pool::of(into));
  xmlUnlinkNode(moved);
  xmlSetTreeDoc(moved, into->doc);
  link(into, moved);
  // The prefixes that it uses may have been declared by its former ancestors.
  if (moved->type == XML_ELEMENT_NODE) xmlReconciliateNs(into->doc, moved);
  return true;
}

void detach(Node* node) {
  if (!native(node)->parent) return;
  Store::Pool::of(native(node)).keep(native(node));
  xmlUnlinkNode(native(node));
}

bool setAttribute(Node* element, const std::string& name, std::string_view value) {
  if (native(element)->type != XML_ELEMENT_NODE || !isName(name)) return false;
  return xmlSetProp(native(element), chars(name), chars(storable(value))) != nullptr;
}

bool setText(Node* node, std::string_view text) {
  xmlNode* changed = native(node);
  if (changed->type == XML_DOCUMENT_NODE) return false;
  if (changed->type != XML_ELEMENT_NODE && changed->type != XML_ATTRIBUTE_NODE) {
    xmlNodeSetContent(changed, chars(storable(text)));
    return true;
  }
  // xmlNodeSetContent would free the children, and read a "&" as the start of a reference.
  while (changed->children) detach(handle(changed->children));
  if (!text.empty()) link(changed, allocated(xmlNewDocText(changed->doc, chars(storable(text)))));
  return true;
}

std::string serialize(Node* node, Layout layout) {
  constexpr int kParsedWithoutDeclaration = -1;
  const QuietErrors errors;
  xmlNode* written = native(node);
  // XML_SAVE_AS_XML keeps libxml2 from applying its rules for XHTML.
  int options = XML_SAVE_AS_XML | XML_SAVE_NO_EMPTY;
  if (layout == Layout::Indented) options |= XML_SAVE_FORMAT;
  if (written->doc->standalone == kParsedWithoutDeclaration) options |= XML_SAVE_NO_DECL;

  const Owned<xmlBuffer, xmlBufferFree> buffer(allocated(xmlBufferCreate()));
  xmlBufferSetAllocationScheme(buffer.get(), XML_BUFFER_ALLOC_DOUBLEIT);
  const bool isDocument = written->type == XML_DOCUMENT_NODE;
  {
    const Owned<xmlSaveCtxt, xmlSaveClose> writer(allocated(xmlSaveToBuffer(buffer.get(), "UTF-8", options)));
    isDocument ? xmlSaveDoc(writer.get(), written->doc) : xmlSaveTree(writer.get(), written);
  }
  std::string text = toString(xmlBufferContent(buffer.get()));
  if (isDocument && text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace miravel::os::xml
