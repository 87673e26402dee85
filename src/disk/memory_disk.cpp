/*
 * Serves sector transfers from one byte vector and fails chosen sectors on request. Reads and
 * writes hold the mutex throughout, keeping bytes and logs in step across threads. Their bounds
 * come from the vector's size, not from the separately settable count that is reported.
 */
#include "disk/memory_disk.h"

#include <algorithm>
#include <cstring>

namespace glim2 {

MemoryDisk::MemoryDisk(std::int64_t sectors, std::uint32_t perTrack)
    : bytes(static_cast<std::size_t>(sectors) * kSectorSize),
      sectorsPerTrack(perTrack),
      reportedSectors(static_cast<std::uint64_t>(sectors)) {}

bool MemoryDisk::GetDeviceInfo(DriveParameters& parameters) {
  if (!infoWorks) return false;
  parameters.sectorCount = reportedSectors;
  parameters.physSectorsPerTrack = sectorsPerTrack;
  parameters.bytesPerSector = kSectorSize;
  return true;
}

std::uint8_t MemoryDisk::ExtendedRead(const DiskAddressPacket& packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Logged before the checks, so refused and failing requests are listed too.
  reads.push_back(packet);
  if (packet.blockCount < 1 || packet.blockCount > kMaxBlockSectors) return kStatusBadCommand;
  for (int i = 0; i < packet.blockCount; ++i) {
    auto sector = static_cast<std::int64_t>(packet.startLba) + i;
    if (sector >= Sectors()) return kStatusSectorNotFound;
    // Earlier sectors are already copied: if 12 fails, a read of 10 to 13 still delivers 10 and
    // 11.
    if (failRead.count(sector)) return kStatusReadError;
    std::memcpy(packet.buffer + i * kSectorSize, Sector(sector), kSectorSize);
  }
  return kStatusOk;
}

std::uint8_t MemoryDisk::ExtendedWrite(const DiskAddressPacket& packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto sector = static_cast<std::int64_t>(packet.startLba);
  if (packet.blockCount != 1) return kStatusBadCommand;
  if (sector >= Sectors()) return kStatusSectorNotFound;
  if (failWrite.count(sector)) return kStatusWriteFault;
  std::memcpy(Sector(sector), packet.buffer, kSectorSize);
  // A refused or failed write returns earlier, leaving bytes and log unchanged.
  writes.push_back(sector);
  return kStatusOk;
}

}  // namespace glim2

namespace glim2 {

DataMap MemoryDisk::MapData(SectorNumber lba, SectorNumber count) {
  if (!dataMap) return DiskServices::MapData(lba, count);
  if (mapAnswerSectors > 0) count = std::min(count, mapAnswerSectors);
  // With lba 100, count 50 and mapAnswerSectors 8, the answer reaches 108, and a range 104 to 200
  // is cut to 104 to 108.
  DataMap map{lba + count, {}};
  for (const SectorRange& range : *dataMap) {
    SectorRange part{std::max(range.first, lba), std::min(range.end, lba + count)};
    if (part.first < part.end) map.data.push_back(part);
  }
  return map;
}

}  // namespace glim2
