// FileUtils: the version in the property list that a 32-bit Mach-O file embeds. Reads only the headers and the list.
// The file is not mapped, because one that shrinks meanwhile would kill the host.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/logging/log_hook.h"
#include "foundation/utils/file_utils.h"
#include "os/descriptor.h"
#include "os/files.h"
#include "os/property_list.h"

namespace miravel::FNXUtils {
namespace {

constexpr const char* kCategory = "FileUtils";
constexpr uint32_t kMagic = 0xFEEDFACE;
constexpr uint32_t kSegmentCommand = 1;

using Name = char[16];

struct FileHeader {
  uint32_t magic;
  uint32_t kindOfFile[3];
  uint32_t commandCount;
  uint32_t sizeAndFlags[2];
};

struct Command {
  uint32_t kind;
  uint32_t size;
};

struct Segment {
  Command command;
  Name name;
  uint32_t placeAndRights[6];
  uint32_t sectionCount;
  uint32_t flags;
};

struct Section {
  Name name;
  Name segmentName;
  uint32_t address;
  uint32_t size;
  uint32_t offset;
  uint32_t relocationAndFlags[6];
};

static_assert(sizeof(FileHeader) == 28 && sizeof(Segment) == 56 && sizeof(Section) == 68);

std::string_view textOf(const Name& name) { return {name, ::strnlen(name, sizeof(Name))}; }

// None when the record does not lie wholly inside the file.
template <typename Record>
std::optional<Record> readRecord(const os::Descriptor& file, uint64_t offset) {
  Record record{};
  if (file.readAt(offset, &record, sizeof(record)).valueOr(0) != sizeof(record)) return std::nullopt;
  return record;
}

std::optional<Section> findInSegment(const os::Descriptor& file, uint64_t offset) {
  const auto segment = readRecord<Segment>(file, offset);
  if (!segment || textOf(segment->name) != "__TEXT") return std::nullopt;
  for (uint64_t i = 0; i < segment->sectionCount; ++i) {
    const auto section = readRecord<Section>(file, offset + sizeof(Segment) + i * sizeof(Section));
    if (!section || textOf(section->name) == "__info_plist") return section;
  }
  return std::nullopt;
}

std::optional<Section> findInfoSection(const os::Descriptor& file) {
  const auto header = readRecord<FileHeader>(file, 0);
  if (!header || header->magic != kMagic) return std::nullopt;
  uint64_t offset = sizeof(FileHeader);
  for (uint32_t i = 0; i < header->commandCount; ++i) {
    const auto command = readRecord<Command>(file, offset);
    if (!command || command->size < sizeof(Command)) break;
    if (command->kind == kSegmentCommand) {
      if (const auto section = findInSegment(file, offset)) return section;
    }
    offset += command->size;
  }
  return std::nullopt;
}

std::optional<std::string> readVersionText(const os::Descriptor& file, uint64_t fileSize) {
  const auto section = findInfoSection(file);
  if (!section || uint64_t{section->offset} + section->size > fileSize) return std::nullopt;
  std::string bytes(section->size, '\0');
  if (!file.readAt(section->offset, bytes.data(), bytes.size())) return std::nullopt;
  const auto info = os::PropertyList::parse(bytes);
  return info ? (*info)["CFBundleVersion"].text() : std::nullopt;
}

}  // namespace

bool FileUtils::GetDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version,
                                         fnx::AbstractLogger* logger) {
  const auto file = os::Descriptor::open(path, O_RDONLY | O_NONBLOCK);
  if (!file) {
    logRecord(logger, fnx::ERROR, kCategory, "Error Failed open the dylib %s while getting its version", path.c_str());
    return false;
  }
  const auto info = os::fileInfo(*file);
  if (!info) {
    logRecord(logger, fnx::ERROR, kCategory, "Error Failed to fstat file '%s' while getting its version", path.c_str());
    return false;
  }
  if (info->kind != os::FileKind::Regular || info->size == 0) {
    logRecord(logger, fnx::ERROR, kCategory, "Error Failed map the dylib %s while getting its version", path.c_str());
    return false;
  }
  const auto text = readVersionText(*file, info->size);
  if (!text) {
    logRecord(logger, fnx::ERROR, kCategory, "Error Failed to get the dylib %s  version", path.c_str());
    return false;
  }
  StringUtils::GetPackageVersionFromPackageVersionString(*text, version);
  logRecord(logger, fnx::INFO, kCategory, "Version for the dylib %s successfully obtained", path.c_str());
  return true;
}

}  // namespace miravel::FNXUtils
