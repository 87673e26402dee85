#include "disk/disk_services.h"

#include <algorithm>
#include <mutex>

namespace glim2 {

std::uint8_t DiskServices::ReadSectors(std::int64_t lba, std::int64_t count, std::uint8_t* buffer) {
  static std::mutex serial;
  std::lock_guard<std::mutex> lock(serial);
  DiskAddressPacket packet{};
  packet.packetSize = 16;
  for (std::int64_t done = 0; done < count;) {
    auto n = static_cast<int>(std::min<std::int64_t>(count - done, kMaxBlockSectors));
    packet.blockCount = static_cast<std::uint8_t>(n);
    packet.buffer = buffer + done * kSectorSize;
    packet.startLba = static_cast<std::uint64_t>(lba + done);
    if (std::uint8_t status = ExtendedRead(packet); status != kStatusOk) return status;
    done += n;
  }
  return kStatusOk;
}

}  // namespace glim2
