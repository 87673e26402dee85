// A FAT directory entry: sixteen of 32 bytes fill a sector. Its fields
// (little-endian, Field), and the short entries of a sector as values.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/le_fields.h"

namespace glim2::dirent {

constexpr std::uint16_t kEntrySize = 32;
constexpr int kEntriesPerSector = 16;
constexpr std::uint8_t kLongNameAttributes = 0x0F;
constexpr std::uint8_t kDirectoryAttribute = 0x10;
constexpr std::uint8_t kDeletedMark = 0xE5;

constexpr Field kName{0x00, 8};
constexpr Field kExtension{0x08, 3};
constexpr Field kAttributes{0x0B, 1};
// Windows and mtools keep an all-lower-case name or extension upper-cased,
// with these bits set in byte 0Ch.
constexpr Field kCaseFlags{0x0C, 1};
constexpr std::uint8_t kLowerCaseName = 0x08;
constexpr std::uint8_t kLowerCaseExtension = 0x10;
constexpr Field kAccessDate{0x12, 2};
constexpr Field kClusterHigh{0x14, 2};
constexpr Field kWriteTime{0x16, 2};
constexpr Field kWriteDate{0x18, 2};
constexpr Field kClusterLow{0x1A, 2};
constexpr Field kSize{0x1C, 4};
static_assert(End(kSize) == kEntrySize);

// Entry 0 to 15 as a field of the sector.
constexpr Field InEntry(int entry, Field field) { return Within(kEntrySize * entry, field); }

}  // namespace glim2::dirent

namespace glim2 {

struct FatDirectoryEntry {
  std::string name;       // the 8 bytes as they stand (GlyphText): E5h first when deleted
  std::string extension;  // the 3 bytes
  std::uint8_t attributes = 0;
  std::uint32_t firstCluster = 0;  // the high and low words together
  std::uint32_t size = 0;
  std::uint8_t caseFlags = 0;  // byte 0Ch

  bool Deleted() const { return static_cast<std::uint8_t>(name[0]) == dirent::kDeletedMark; }
  bool Directory() const { return (attributes & dirent::kDirectoryAttribute) != 0; }
};

// The entries of a directory sector in order, long-name entries left out.
std::vector<FatDirectoryEntry> FatDirectoryEntries(std::span<const std::uint8_t> sector);

}  // namespace glim2
