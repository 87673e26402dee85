// Any bytes as the start of an ext volume: the superblock in its third and
// fourth sectors, its descriptors, inodes, extent trees, block maps and
// directory blocks wherever they point, as the views walk a small volume
// (each structure's bytes alone are the fuzz_fs_ext_* targets'). Nothing may
// crash, hang or read outside a block; every file run lies inside the volume,
// every directory entry inside its block, and the texts for the screen show
// as they are.
// Input: the drive's first sectors (up to 128; the rest of the 128 read as 00h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "console_text.h"
#include "disk/memory_disk.h"
#include "ext_fuzz_volume.h"
#include "fs/ext_checksum.h"
#include "fs/ext_directory.h"
#include "fs/ext_extents.h"
#include "fs/ext_fields.h"
#include "fs/ext_file_extents.h"
#include "fs/ext_group_descriptor.h"

namespace {

using namespace glim2;

constexpr std::int64_t kDriveSectors = 128;

void CheckFileMap(const ExtVolume& v, const ExtFileMap& map) {
  if (map.extents.size() > kMaxExtFileExtents || map.problems.size() > 16) std::abort();
  for (const ExtFileExtent& e : map.extents)
    if (e.length == 0 || e.physical >= v.blocksCount || e.length > v.blocksCount - e.physical) std::abort();
}

// A file's extents give its size, every drive sector inside the volume and
// every literal byte there is; one gap before each run and one after at most.
void CheckFileExtents(const ExtVolume& v, ExtentSource& source, std::size_t runs) {
  FileExtent e;
  std::uint64_t given = 0;
  for (std::size_t count = 0; source.Next(e); ++count) {
    if (count > 2 * runs + 2 || e.bytes == 0 || e.bytes > source.Size() - given) std::abort();
    if (e.kind == FileExtent::kBytes && e.literal.size() != e.bytes) std::abort();
    if (e.kind == FileExtent::kSectors &&
        (ExtBlockOfSector(v, e.sector) < 0 ||
         ExtBlockOfSector(v, e.sector + static_cast<SectorNumber>((e.bytes - 1) / 512)) < 0))
      std::abort();
    given += e.bytes;
  }
  if (given != source.Size() && source.Stop() == ExtentStop::kNone) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::Shows;
  MemoryDisk disk(kDriveSectors);
  std::memcpy(disk.bytes.data(), data, std::min(size, disk.bytes.size()));
  const std::span<const std::uint8_t> superblockBytes(disk.Sector(2), ext::kSuperblockSize);

  LooksLikeExtSuperblock(superblockBytes);
  const ExtSuperblock s = DecodeExtSuperblock(superblockBytes);
  if (!Shows(s.volumeName) || !Shows(s.lastMounted) || s.uuid.size() != 36) std::abort();
  if (s.blockSize != 0 && (s.blockSize < 1024 || s.blockSize > 65536)) std::abort();
  const ExtVolume v = ExtVolumeOf(s, 2);

  const ExtGroupTable table = ReadExtGroupTable(disk, v, 0, 64);
  if (table.groups.size() > std::min<std::uint32_t>(64, v.groupCount)) std::abort();

  // The root, the first inodes past the reserved ones, and one named by the input.
  std::uint32_t named = size >= 4 ? data[size - 1] | std::uint32_t{data[size - 2]} << 8 : 0;
  for (std::uint32_t number : {2u, 11u, 12u, named}) {
    const ExtInode inode = ReadExtInode(disk, v, number);
    if (inode.iBlock.size() != ext::kBlock.width && inode.problems.empty()) std::abort();
    const ExtFileMap map = ReadExtFileMap(disk, v, inode);
    CheckFileMap(v, map);
    CheckFileExtents(v, *ReadExtFileExtents(disk, v, inode), map.extents.size());
    std::uint32_t seed = ExtInodeChecksumSeed(v, number, inode.generation);
    // The first runs of a directory's blocks, as the directory view reads them.
    std::size_t read = 0;
    for (const ExtFileExtent& e : map.extents) {
      if (read++ == 4) break;
      std::vector<std::uint8_t> block;
      if (ReadExtBlock(disk, v, e.physical, block) != kStatusOk) continue;
      fuzz::CheckDirectory(block, DecodeExtDirectoryBlock(block, v, &seed));
      const ExtExtentNode node = DecodeExtExtentNode(block, true, &seed);
      if (node.items.size() > node.entries) std::abort();
    }
  }

  return 0;
}
