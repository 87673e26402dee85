// A FAT directory entry: sixteen of 32 bytes fill a sector.
#pragma once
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
constexpr Field kClusterHigh{0x14, 2};
constexpr Field kClusterLow{0x1A, 2};
constexpr Field kSize{0x1C, 4};

// Entry 0 to 15 as a field of the sector.
constexpr Field InEntry(int entry, Field field) { return Within(kEntrySize * entry, field); }

}  // namespace glim2::dirent
