// Every checksum of ext, in one place as e2fsprogs keeps them: the CRC-32C
// of ext4 and the CRC-16 of the older group descriptors, the seed the
// metadata checksums start from, and the sum over each structure with its
// own field counted as zero. Each decoder reads the stored value and asks
// here for the one computed.
#pragma once
#include <cstdint>
#include <span>

#include "fs/crc_check.h"
#include "fs/ext_volume.h"

namespace glim2 {

// The checksum ext4 keeps: CRC-32C without the final inversion, from `seed`.
std::uint32_t ExtChecksum(std::uint32_t seed, std::span<const std::uint8_t> bytes);
// The same over a number's four bytes, little-endian (a group's, an inode's).
std::uint32_t ExtChecksumOfNumber(std::uint32_t seed, std::uint32_t number);
// CRC-16 (reflected A001h) as the uninit_bg descriptor checksum uses it.
std::uint16_t ExtCrc16(std::uint16_t crc, std::span<const std::uint8_t> bytes);

// What the metadata checksums start from: the superblock's own seed field
// with csum_seed, else the checksum of its UUID (0 when `superblock` is too
// short to hold one).
std::uint32_t ExtVolumeChecksumSeed(std::span<const std::uint8_t> superblock, bool seedField);
// The superblock's own checksum: over its bytes up to the checksum field.
std::uint32_t ExtSuperblockChecksum(std::span<const std::uint8_t> superblock);
// A group descriptor's (`descriptor`, the volume's descriptor size of
// bytes): crc32c with metadata_csum, else crc16 from the UUID; the group's
// number little-endian in front.
std::uint16_t ExtGroupDescriptorChecksum(std::span<const std::uint8_t> descriptor, const ExtVolume& volume,
                                         std::uint32_t group);
// The start of every checksum of an inode's own blocks (extent tree, directory).
std::uint32_t ExtInodeChecksumSeed(const ExtVolume& volume, std::uint32_t number, std::uint32_t generation);
// An inode's (`inode`, the volume's inode size of bytes) from its own seed,
// both checksum fields counted as zero; `high`: the large inode keeps the
// upper half, else only the lower 16 bits count.
std::uint32_t ExtInodeChecksum(std::span<const std::uint8_t> inode, std::uint32_t seed, bool high);

// Whether a stored checksum matches the one computed.
inline CrcCheck ExtCheckOf(std::uint32_t stored, std::uint32_t computed) {
  return stored == computed ? CrcCheck::kMatches : CrcCheck::kDiffers;
}

}  // namespace glim2
