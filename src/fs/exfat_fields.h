// The exFAT boot sector and directory entries as offsets, after the published
// layout's own field names; little-endian (Field). Every length and offset counts sectors or bytes
// from the start of the volume.
#pragma once
#include "base/le_fields.h"

namespace glim2::exfat {

constexpr Field kFileSystemName{0x03, 8};  // "EXFAT   "
constexpr Field kPartitionOffset{0x40, 8};
constexpr Field kVolumeLength{0x48, 8};
constexpr Field kFatOffset{0x50, 4};
constexpr Field kFatLength{0x54, 4};
constexpr Field kClusterHeapOffset{0x58, 4};
constexpr Field kClusterCount{0x5C, 4};
constexpr Field kFirstClusterOfRootDirectory{0x60, 4};
constexpr Field kVolumeSerialNumber{0x64, 4};
constexpr Field kFileSystemRevision{0x68, 2};
constexpr Field kVolumeFlags{0x6A, 2};
constexpr Field kBytesPerSectorShift{0x6C, 1};
constexpr Field kSectorsPerClusterShift{0x6D, 1};
constexpr Field kNumberOfFats{0x6E, 1};
constexpr Field kDriveSelect{0x6F, 1};
constexpr Field kPercentInUse{0x70, 1};

// The boot checksum covers sectors 0 to 10 and is kept, repeated, in sector 11.
constexpr int kChecksummedSectors = 11;

// Directory entries: 32 bytes, the type in byte 0. Bit 7 marks an entry in
// use; bit 6 a secondary entry, which belongs to the primary before it.
constexpr std::uint16_t kEntrySize = 32;
constexpr std::uint8_t kInUse = 0x80;
constexpr std::uint8_t kSecondary = 0x40;
constexpr std::uint8_t kEndOfDirectory = 0x00;
constexpr std::uint8_t kAllocationBitmap = 0x81;
constexpr std::uint8_t kUpcaseTable = 0x82;
constexpr std::uint8_t kVolumeLabel = 0x83;
constexpr std::uint8_t kFile = 0x85;
constexpr std::uint8_t kStreamExtension = 0xC0;
constexpr std::uint8_t kFileName = 0xC1;

constexpr Field kEntryType{0x00, 1};
// File (85h)
constexpr Field kSecondaryCount{0x01, 1};
constexpr Field kFileAttributes{0x04, 2};
constexpr Field kLastModifiedTimestamp{0x0C, 4};
constexpr Field kLastAccessedTimestamp{0x10, 4};
constexpr Field kLastModified10msIncrement{0x15, 1};
// Stream extension (C0h)
constexpr Field kGeneralSecondaryFlags{0x01, 1};
constexpr std::uint8_t kNoFatChain = 0x02;
constexpr Field kNameLength{0x03, 1};
constexpr Field kValidDataLength{0x08, 8};
// Stream extension, allocation bitmap and up-case table alike
constexpr Field kFirstCluster{0x14, 4};
constexpr Field kDataLength{0x18, 8};
static_assert(End(kDataLength) == kEntrySize);
// File name (C1h): 15 UTF-16LE characters
constexpr Field kFileNamePart{0x02, 30};
static_assert(End(kFileNamePart) == kEntrySize);
// Volume label (83h): 11 UTF-16LE characters
constexpr Field kCharacterCount{0x01, 1};
constexpr Field kVolumeLabelText{0x02, 22};

// How many times to double the volume's sector counts to get the drive's
// 512-byte sectors: its sectors are 512 to 4096 bytes; a shift outside that
// range is taken as 512-byte sectors.
constexpr std::uint32_t UnitShift(std::span<const std::uint8_t> bootSector) {
  std::uint32_t shift = ReadLe(bootSector, kBytesPerSectorShift);
  return shift >= 9 && shift <= 12 ? shift - 9 : 0;
}

}  // namespace glim2::exfat
