// The fields of a FAT12/16, FAT32 and NTFS boot sector that the program reads,
// as offsets in the sector (names after the usual BPB terms); little-endian (Field).
#pragma once
#include "base/le_fields.h"

namespace glim2::boot {

constexpr Field kOemName{0x03, 8};
constexpr Field kBytesPerSector{0x0B, 2};
constexpr Field kSectorsPerCluster{0x0D, 1};
constexpr Field kReservedSectors{0x0E, 2};
constexpr Field kNumberOfFats{0x10, 1};
constexpr Field kRootEntries{0x11, 2};
constexpr Field kTotalSectors16{0x13, 2};
constexpr Field kMedia{0x15, 1};
constexpr Field kSectorsPerFat16{0x16, 2};
constexpr Field kSectorsPerTrack{0x18, 2};
constexpr Field kHeads{0x1A, 2};
constexpr Field kHiddenSectors{0x1C, 4};
constexpr Field kTotalSectors32{0x20, 4};
// FAT12/16 extended block
constexpr Field kExtSignature16{0x26, 1};
constexpr Field kSerial16{0x27, 4};
constexpr Field kLabel16{0x2B, 11};
constexpr Field kFsType16{0x36, 8};
// FAT32 extended block
constexpr Field kSectorsPerFat32{0x24, 4};
constexpr Field kExtFlags32{0x28, 2};
constexpr Field kFsVersion32{0x2A, 2};
constexpr Field kRootCluster32{0x2C, 4};
constexpr Field kFsInfoSector32{0x30, 2};
constexpr Field kBackupBootSector32{0x32, 2};
constexpr Field kExtSignature32{0x42, 1};
constexpr Field kSerial32{0x43, 4};
constexpr Field kLabel32{0x47, 11};
constexpr Field kFsType32{0x52, 8};

}  // namespace glim2::boot
