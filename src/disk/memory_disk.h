// A drive held in memory, for tests: chosen sectors fail to read or write,
// and every write is logged. Transfers may come from several threads at once;
// the drive and its settings are changed only between them.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "disk/disk_services.h"

namespace glim2 {

class MemoryDisk : public DiskServices {
 public:
  explicit MemoryDisk(std::int64_t sectors, std::uint32_t sectorsPerTrack = 63);

  std::vector<std::uint8_t> bytes;
  std::uint32_t sectorsPerTrack;
  std::uint64_t reportedSectors;  // what GetDeviceInfo says; the size by default
  bool present = true;
  bool infoWorks = true;
  std::set<std::int64_t> failRead;
  std::set<std::int64_t> failWrite;
  std::vector<std::int64_t> writes;    // sectors written successfully, in order
  std::vector<DiskAddressPacket> reads;  // every read request, in order
  // The drive's own word on where its data lies, when it has one; what lies
  // outside these ranges it calls a hole, whatever the bytes hold. Each answer
  // reaches at most mapAnswerSectors (0: as far as asked).
  std::optional<std::vector<SectorRange>> dataMap;
  SectorNumber mapAnswerSectors = 0;

  std::uint8_t* Sector(std::int64_t sector) { return bytes.data() + sector * kSectorSize; }
  std::int64_t Sectors() const { return static_cast<std::int64_t>(bytes.size()) / kSectorSize; }

  bool ExtensionsPresent() override { return present; }
  bool GetDeviceInfo(DriveParameters& parameters) override;
  std::uint8_t ExtendedRead(const DiskAddressPacket& packet) override;
  std::uint8_t ExtendedWrite(const DiskAddressPacket& packet) override;
  DataMap MapData(SectorNumber lba, SectorNumber count) override;

 private:
  std::mutex mutex_;  // over the logs and the bytes during transfers
};

}  // namespace glim2
