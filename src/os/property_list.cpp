#include "os/property_list.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace miravel::os {
namespace {

// libplist recurses once for each level of nesting, so a list that could be deeper than this is not given to it.
constexpr uint64_t kMostContainers = 10'000;
// Deeper values are dropped: nothing is looked for down there.
constexpr int kDeepestLevel = 64;

struct Free {
  void operator()(void* memory) const { std::free(memory); }
};
struct FreeNode {
  void operator()(plist_t node) const { plist_free(node); }
};
using OwnedText = std::unique_ptr<char, Free>;
using OwnedNode = std::unique_ptr<void, FreeNode>;

// No fewer than the arrays and dictionaries in the list.
uint64_t containerBound(std::string_view bytes) {
  // The binary form ends with three big-endian numbers, of which the first counts its values.
  constexpr size_t kNumberSize = 8;
  uint64_t count = 0;
  if (bytes.starts_with("bplist") && bytes.size() >= 3 * kNumberSize) {
    for (const uint8_t byte : bytes.substr(bytes.size() - 3 * kNumberSize, kNumberSize)) count = count << 8 | byte;
    return count;
  }
  for (const std::string_view tag : {"<array", "<dict"}) {
    for (size_t at = bytes.find(tag); at != std::string_view::npos; at = bytes.find(tag, at + 1)) ++count;
  }
  return count;
}

PropertyList fromNode(plist_t node, int level);

PropertyList fromText(plist_t node) {
  char* text = nullptr;
  plist_get_string_val(node, &text);
  const OwnedText owner(text);
  return std::string(text ? text : "");
}

PropertyList fromArray(plist_t node, int level) {
  PropertyList::Array items(plist_array_get_size(node));
  for (uint32_t i = 0; i < items.size(); ++i) items[i] = fromNode(plist_array_get_item(node, i), level + 1);
  return items;
}

PropertyList fromDictionary(plist_t node, int level) {
  plist_dict_iter position = nullptr;
  plist_dict_new_iter(node, &position);
  const std::unique_ptr<void, Free> positionOwner(position);
  PropertyList::Dictionary entries;
  while (true) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node, position, &key, &value);
    const OwnedText keyOwner(key);
    if (!value) return entries;
    if (key) entries.emplace_back(key, fromNode(value, level + 1));
  }
}

PropertyList fromNode(plist_t node, int level) {
  if (level > kDeepestLevel) return {};
  switch (plist_get_node_type(node)) {
    case PLIST_STRING:
      return fromText(node);
    case PLIST_ARRAY:
      return fromArray(node, level);
    case PLIST_DICT:
      return fromDictionary(node, level);
    default:
      return {};
  }
}

OwnedNode toNode(const PropertyList& list) {
  if (const auto text = list.text()) return OwnedNode(plist_new_string(text->c_str()));
  OwnedNode node(list.isDictionary() ? plist_new_dict() : plist_new_array());
  for (const auto& [key, value] : list.entries()) plist_dict_set_item(node.get(), key.c_str(), toNode(value).release());
  for (const PropertyList& item : list.items()) plist_array_append_item(node.get(), toNode(item).release());
  return node;
}

}  // namespace

std::optional<PropertyList> PropertyList::parse(std::string_view bytes) {
  if (bytes.size() > UINT32_MAX || containerBound(bytes) > kMostContainers) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  const OwnedNode owner(root);
  if (!root) return std::nullopt;
  return fromNode(root, 0);
}

std::string PropertyList::toXml() const {
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(toNode(*this).get(), &xml, &length);
  const OwnedText owner(xml);
  return xml ? std::string(xml, length) : std::string();
}

std::optional<std::string> PropertyList::text() const {
  const auto* text = std::get_if<std::string>(&value_);
  return text ? std::optional(*text) : std::nullopt;
}

const PropertyList::Array& PropertyList::items() const {
  static const Array kNone;
  const auto* items = std::get_if<Array>(&value_);
  return items ? *items : kNone;
}

const PropertyList::Dictionary& PropertyList::entries() const {
  static const Dictionary kNone;
  const auto* entries = std::get_if<Dictionary>(&value_);
  return entries ? *entries : kNone;
}

const PropertyList& PropertyList::operator[](std::string_view key) const {
  static const PropertyList kMissing;
  const auto entry = std::ranges::find(entries(), key, &Dictionary::value_type::first);
  return entry != entries().end() ? entry->second : kMissing;
}

}  // namespace miravel::os
