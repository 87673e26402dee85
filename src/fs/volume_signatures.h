// What a partition holds, told by the signatures the formats put at their
// documented offsets: the kind named as blkid names its TYPE, with the label
// and the UUID where the format has them, in blkid's spelling too. It reads
// the volume only through a bounded reader, never past the volume's end, and
// takes nothing it reads on trust: a damaged structure leaves a field empty
// or the kind unknown.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/sector_number.h"
#include "disk/disk_services.h"

namespace glim2 {

struct VolumeSignature {
  std::string type;     // "vfat", "ext4", "crypto_LUKS" ...; empty when no signature is known
  std::string version;  // "FAT32", "2", "1.2" ... where the kind has versions worth telling
  std::string label;    // UTF-8 (names stored as UTF-16 converted), the bytes of the others as stored
  std::string uuid;     // as blkid prints it: "8-4-4-4-12" hex, "XXXX-XXXX" for FAT ...
};

// The volume as the recogniser reads it: `size` bytes, of which read(offset,
// into) fills into.size() bytes from `offset` (inside the volume), or says false.
struct VolumeReader {
  std::uint64_t size = 0;
  std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)> read;
};

// The first signature found, tried in blkid's order (RAID and volume managers
// before the file systems they may hold).
VolumeSignature RecogniseVolume(const VolumeReader& volume);

// The same over bytes held in memory: the whole volume.
VolumeSignature RecogniseVolumeBytes(std::span<const std::uint8_t> bytes);

// A reader of the `count` sectors from `first` of a drive of `driveSectors`,
// through the drive's reads.
VolumeReader DriveVolumeReader(DiskServices& disk, SectorNumber driveSectors, SectorNumber first, SectorNumber count);

}  // namespace glim2
