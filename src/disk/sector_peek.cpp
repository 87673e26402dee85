#include "disk/sector_peek.h"

#include <algorithm>

namespace glim2 {

std::uint8_t PeekSectors(Program& program, std::int64_t first, std::int64_t count, std::uint8_t* into) {
  if (first < 0 || count < 0 || first + count > program.drive.totalSectors) return kStatusRefused;
  DiskAddressPacket packet;
  packet.packetSize = 16;
  for (std::int64_t done = 0; done < count;) {
    auto block = static_cast<std::uint8_t>(std::min<std::int64_t>(count - done, kMaxBlockSectors));
    packet.blockCount = block;
    packet.buffer = into + done * kSectorSize;
    packet.startLba = static_cast<std::uint64_t>(first + done);
    if (std::uint8_t status = program.disk.ExtendedRead(packet); status != kStatusOk) return status;
    done += block;
  }
  return kStatusOk;
}

}  // namespace glim2
