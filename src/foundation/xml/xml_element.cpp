#include "foundation/xml/xml_element.h"

#include "foundation/logging/log_hook.h"

namespace miravel::FNXUtils {

XMLElement& XMLElement::add(XMLElement child) {
  children_.push_back(std::move(child));
  return *this;
}

XMLElement& XMLElement::add(std::string name, XMLValue value) {
  return add(XMLElement(std::move(name), std::move(value)));
}

XMLElement& XMLElement::addAttribute(std::string name, XMLValue value) {
  attributes_.emplace_back(std::move(name), std::move(value.text));
  return *this;
}

std::string XMLElement::toXML() const {
  os::xml::Store store;
  os::xml::Node* root = build(store);
  return root ? os::xml::serialize(root, os::xml::Layout::Indented) : std::string();
}

os::xml::Node* XMLElement::build(os::xml::Store& store) const {
  os::xml::Node* element = store.createElement(name_, text_);
  if (!element) {
    logRecord(nullptr, fnx::DEBUG, "XMLParser", "createNodeWithNameAndValue fails inside addChildToNode!");
    return nullptr;
  }
  for (const auto& [name, value] : attributes_) os::xml::setAttribute(element, name, value);
  for (const XMLElement& child : children_) {
    if (os::xml::Node* built = child.build(store)) os::xml::append(element, built);
  }
  return element;
}

}  // namespace miravel::FNXUtils
