/*
 * Joins a file's extents, in the order Next gives them, into one buffer with a list of drive
 * sectors beside it. Literal bytes are copied, sectors are read in runs of up to kMaxBlockSectors,
 * and other kinds become zeros. A failed read ends the walk and keeps what came before.
 */
#include "fs/extent_bytes.h"

#include <algorithm>

#include "base/sector.h"

namespace glim2 {

ExtentBytes ReadExtentBytes(DiskServices& disk, ExtentSource& extents, std::uint64_t limit) {
  ExtentBytes out;
  FileExtent e;
  while (out.bytes.size() < limit && extents.Next(e)) {
    std::uint64_t take = std::min<std::uint64_t>(e.bytes, limit - out.bytes.size());
    std::size_t at = out.bytes.size();
    if (e.kind == FileExtent::kBytes) {
      take = std::min<std::uint64_t>(take, e.literal.size());
      out.bytes.insert(out.bytes.end(), e.literal.begin(), e.literal.begin() + static_cast<std::ptrdiff_t>(take));
    } else {
      out.bytes.resize(at + take);
    }
    if (e.kind == FileExtent::kSectors) {
      // Rounded up: 1300 bytes take 3 sectors, and the copy below leaves out the last 236 bytes of
      // the third.
      std::uint64_t sectors = (take + kSectorSize - 1) / kSectorSize;
      std::vector<std::uint8_t> block(std::size_t{kMaxBlockSectors} * kSectorSize);
      for (std::uint64_t done = 0; done < sectors;) {
        auto count = static_cast<std::uint8_t>(std::min<std::uint64_t>(kMaxBlockSectors, sectors - done));
        DiskAddressPacket packet{16, count, block.data(), static_cast<std::uint64_t>(e.sector) + done};
        if (disk.ExtendedRead(packet) != 0) {
          // Cuts off the zeros that the resize above put in place of bytes not read.
          out.bytes.resize(at + done * kSectorSize);
          out.readFailed = true;
          break;
        }
        std::uint64_t bytes = std::min<std::uint64_t>(std::uint64_t{count} * kSectorSize, take - done * kSectorSize);
        std::copy_n(block.begin(), bytes, out.bytes.begin() + static_cast<std::ptrdiff_t>(at + done * kSectorSize));
        for (std::uint8_t i = 0; i < count; ++i) out.sectors.push_back(e.sector + static_cast<SectorNumber>(done + i));
        done += count;
      }
      if (out.readFailed) break;
    } else {
      out.sectors.insert(out.sectors.end(), (take + kSectorSize - 1) / kSectorSize, -1);
    }
  }
  // Each extent was rounded up on its own: two literals of 100 bytes add two entries, but 200
  // bytes keep one.
  out.sectors.resize((out.bytes.size() + kSectorSize - 1) / kSectorSize, -1);
  return out;
}

}  // namespace glim2
