// The XFS superblock as its view shows it: the geometry, counts, UUID,
// label, the version and feature bits by name, the v5 checksum stored and
// computed, and what is wrong with it as codes. Reads nothing outside the
// bytes given (one sector of the volume's sector size; fewer leave the CRC
// unchecked).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/be_fields.h"
#include "fs/gpt_table.h"
#include "fs/xfs_problems.h"

namespace glim2 {

struct XfsSuperblock {
  std::uint32_t magic = 0;
  std::uint32_t blockSize = 0;
  std::uint64_t dataBlocks = 0;
  std::uint64_t rtBlocks = 0;
  std::uint64_t rtExtents = 0;
  std::array<std::uint8_t, 16> uuidBytes{};
  std::string uuid;            // 8-4-4-4-12 lower-case hex, as blkid and xfs_db give it
  std::uint64_t logStart = 0;  // a file-system block number (AG and block within it); 0: an external log
  std::uint64_t rootInode = 0;
  std::uint64_t rtBitmapInode = 0;
  std::uint64_t rtSummaryInode = 0;
  std::uint32_t rtExtentSize = 0;
  std::uint32_t agBlocks = 0;
  std::uint32_t agCount = 0;
  std::uint32_t rtBitmapBlocks = 0;
  std::uint32_t logBlocks = 0;
  std::uint16_t versionNum = 0;
  std::uint16_t sectorSize = 0;
  std::uint16_t inodeSize = 0;
  std::uint16_t inodesPerBlock = 0;
  std::string label;  // sb_fname up to its 0, the console's control codes as "."
  std::uint8_t blockLog = 0, sectorLog = 0, inodeLog = 0, inodesPerBlockLog = 0, agBlockLog = 0;
  std::uint8_t rtExtentsLog = 0, inProgress = 0, maxInodePercent = 0;
  std::uint64_t inodeCount = 0;
  std::uint64_t freeInodes = 0;
  std::uint64_t freeDataBlocks = 0;
  std::uint64_t freeRtExtents = 0;
  std::uint32_t inodeAlignment = 0;
  std::uint32_t stripeUnit = 0, stripeWidth = 0;
  std::uint8_t dirBlockLog = 0;  // directory blocks of blockSize << dirBlockLog bytes
  std::uint32_t features2 = 0;
  std::uint32_t badFeatures2 = 0;
  std::uint32_t featuresCompat = 0, featuresRoCompat = 0, featuresIncompat = 0, featuresLogIncompat = 0;
  std::uint32_t crc = 0;  // v5
  std::uint32_t computedCrc = 0;
  CrcCheck crcCheck = CrcCheck::kNotChecked;
  std::uint64_t lsn = 0;
  std::array<std::uint8_t, 16> metaUuidBytes{};
  std::vector<XfsProblem> problems;

  int Version() const { return versionNum & 0xF; }
  bool V5() const { return Version() == 5; }
  // The file type in directory entries: v5 always, v4 with the feature bit.
  bool HasFtype() const;
  bool Bigtime() const;
  bool Nrext64() const;
};

// "XFSB" at 0, a block size that is a power of two from 512 to 64 KiB and a
// version of 4 or 5: enough to take the sector for a superblock.
bool LooksLikeXfsSuperblock(std::span<const std::uint8_t> bytes);

XfsSuperblock DecodeXfsSuperblock(std::span<const std::uint8_t> bytes);

// The feature names of the version number and every feature word, in the
// order and spelling of xfs_db's "version" ("V5", "NLINK", ..., "BIGTIME");
// an unknown bit as "FEATURE2_0x..", "INCOMPAT_0x.." and so on.
std::vector<std::string> XfsFeatureNames(const XfsSuperblock& superblock);

// The CRC-32C XFS keeps in its v5 structures: of `bytes` with the four at
// `crcOffset` taken as zeros. It is stored little-endian at that offset.
std::uint32_t XfsChecksum(std::span<const std::uint8_t> bytes, std::size_t crcOffset);
// Checks the CRC of a v5 structure, stored at `crcOffset`; kNotChecked when
// the bytes do not reach past it.
CrcCheck XfsCheckCrc(std::span<const std::uint8_t> bytes, std::size_t crcOffset, std::uint32_t* stored = nullptr,
                     std::uint32_t* computed = nullptr);

// A UUID's 16 bytes as 8-4-4-4-12 lower-case hex.
std::string XfsUuidText(std::span<const std::uint8_t> bytes);

// The numeric fields of a structure by the names xfs_db prints them with:
// a view's list, and what a test compares against xfs_db's "print".
struct XfsNamedField {
  const char* name;
  BeField field;
};
std::span<const XfsNamedField> XfsSuperblockFields();

}  // namespace glim2
