/*
 * Supplies the default multi-sector read, built on the backend's ExtendedRead, and the helper that
 * rounds byte ranges out to whole sectors.
 */
#include "disk/disk_services.h"

#include <algorithm>

namespace glim2 {

std::uint8_t DiskServices::ReadSectors(SectorNumber lba, std::uint32_t count, std::uint8_t* buffer) {
  if (lba < 0) return kStatusSectorNotFound;
  // Held for the whole request, so the packets of two threads do not mix.
  std::lock_guard<std::mutex> turn(readTurn_);
  DiskAddressPacket packet{};
  packet.packetSize = 16;
  for (std::uint32_t done = 0; done < count;) {
    std::uint32_t n = std::min<std::uint32_t>(count - done, kMaxBlockSectors);
    packet.blockCount = static_cast<std::uint8_t>(n);
    packet.startLba = static_cast<std::uint64_t>(lba) + done;
    packet.buffer = buffer + static_cast<std::size_t>(done) * kSectorSize;
    if (std::uint8_t status = ExtendedRead(packet); status != kStatusOk) return status;
    done += n;
  }
  return kStatusOk;
}

void AddDataBytes(DataMap& map, std::uint64_t first, std::uint64_t end) {
  SectorRange range{static_cast<SectorNumber>(first / kSectorSize),
                    static_cast<SectorNumber>((end + kSectorSize - 1) / kSectorSize)};
  // Ranges must come in ascending order, as only the last is compared. Bytes 0 to 513 give sectors
  // 0 to 2; a range from byte 600 starts in sector 1 and joins them.
  if (!map.data.empty() && map.data.back().end >= range.first)
    map.data.back().end = range.end;
  else
    map.data.push_back(range);
}

}  // namespace glim2
