#include "os/property_list.h"

#include <endian.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// No fewer than the arrays and dictionaries in a list of the XML form.
uint64_t containerBound(std::string_view bytes) {
  uint64_t count = 0;
  for (const std::string_view tag : {"<array", "<dict"}) {
    for (size_t at = bytes.find(tag); at != std::string_view::npos; at = bytes.find(tag, at + 1)) ++count;
  }
  return count;
}

// Looks a list of the binary form over before libplist gets it. A value may stand in many places there, and libplist
// copies it for each, so that a few hundred bytes can fill all memory. It also aborts at a zero in a UTF-16 key.
class BinaryList {
 public:
  explicit BinaryList(std::string_view bytes) : bytes_(bytes), allowance_(bytes.size() + kMostGrowth) {}

  bool isSafeToParse() {
    if (bytes_.size() < sizeof(Trailer)) return false;
    std::memcpy(&trailer_, &bytes_[bytes_.size() - sizeof(Trailer)], sizeof(Trailer));
    std::vector pending = {be64toh(trailer_.root)};
    while (!pending.empty()) {
      const uint64_t index = pending.back();
      pending.pop_back();
      if (!visit(index, pending)) return false;
    }
    return true;
  }

 private:
  static constexpr uint64_t kMostGrowth = uint64_t{16} << 20;
  static constexpr uint64_t kBytesPerValue = 128;
  // The low half of a value's first byte is its length; with all bits set, an integer value follows that holds it.
  static constexpr unsigned kLengthBits = 0xF;

  // The high half.
  enum Kind { kData = 0x4, kAscii = 0x5, kUtf16 = 0x6, kArray = 0xA, kSet = 0xC, kDictionary = 0xD };

  struct Trailer {
    uint8_t unused[6];
    uint8_t offsetSize;
    uint8_t indexSize;
    uint64_t valueCount;
    uint64_t root;
    uint64_t offsetTable;
  };

  // Reads a big-endian number, as far as it lies inside the list, and moves past it.
  uint64_t take(uint64_t& offset, uint64_t size) const {
    uint64_t number = 0;
    for (const uint8_t byte : bytes_.substr(std::min(offset, bytes_.size()), size)) number = number << 8 | byte;
    offset += size;
    return number;
  }

  bool spend(uint64_t count, uint64_t bytesEach) {
    if (count > allowance_ / bytesEach) return false;
    allowance_ -= count * bytesEach;
    return true;
  }

  bool visit(uint64_t index, std::vector<uint64_t>& pending) {
    uint64_t entry = be64toh(trailer_.offsetTable) + index * trailer_.offsetSize;
    uint64_t offset = take(entry, trailer_.offsetSize);
    const uint64_t marker = take(offset, 1);
    const uint64_t kind = marker >> 4;
    uint64_t length = marker & kLengthBits;
    if (length == kLengthBits) {
      const uint64_t lengthSize = uint64_t{1} << (take(offset, 1) & kLengthBits);
      length = take(offset, lengthSize);
    }

    if (kind == kData || kind == kAscii) return spend(length, 1);
    if (kind == kUtf16) return spend(length, 2) && !holdsZero(offset, length);
    if (kind != kArray && kind != kSet && kind != kDictionary) return true;

    const uint64_t valuesPerItem = kind == kDictionary ? 2 : 1;
    if (++containers_ > kMostContainers || !spend(length, valuesPerItem * kBytesPerValue)) return false;
    for (uint64_t i = 0; i < length * valuesPerItem; ++i) pending.push_back(take(offset, trailer_.indexSize));
    return true;
  }

  bool holdsZero(uint64_t offset, uint64_t length) const {
    for (uint64_t i = 0; i < length; ++i) {
      if (take(offset, 2) == 0) return true;
    }
    return false;
  }

  std::string_view bytes_;
  Trailer trailer_{};
  uint64_t allowance_;
  uint64_t containers_ = 0;
};

bool isSafeToParse(std::string_view bytes) {
  if (bytes.size() > UINT32_MAX) return false;
  return bytes.starts_with("bplist") ? BinaryList(bytes).isSafeToParse() : containerBound(bytes) <= kMostContainers;
}

PropertyList fromNode(plist_t node, int level);

// Ends at the first zero, for which plist_get_string_val would abort.
PropertyList fromText(plist_t node) {
  const char* text = plist_get_string_ptr(node, nullptr);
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
  if (!isSafeToParse(bytes)) return std::nullopt;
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
