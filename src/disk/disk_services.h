// The four disk services the program relies on, each with a status byte
// (0 = success), for the one drive chosen at start-up. Backends: a POSIX
// file or block device, and an in-memory drive for tests.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/sector.h"
#include "base/sector_number.h"
#include "disk/drive_fault.h"

namespace glim2 {

constexpr int kMaxBlockSectors = 64;

// Result of the get-drive-parameters service.
struct DriveParameters {
  std::uint16_t bufferSize = 0;
  std::uint16_t infoFlags = 0;
  std::uint32_t physCylinders = 0;
  std::uint32_t physHeads = 0;
  std::uint32_t physSectorsPerTrack = 0;
  std::uint64_t sectorCount = 0;
  std::uint16_t bytesPerSector = 0;
};

// Sectors first to end (one past the last).
struct SectorRange {
  SectorNumber first = 0;
  SectorNumber end = 0;
};

// What a drive says of a span of its sectors: up to reach it has answered,
// and of that only the data ranges (ascending, apart) may hold anything but
// zeros; the rest the drive itself calls a hole that reads back as zeros.
struct DataMap {
  SectorNumber reach = 0;
  std::vector<SectorRange> data;
};

// Bytes [first, end) of a drive as data, appended to the map's ranges: every
// sector they touch, a partial one too, joined to the last range they meet.
void AddDataBytes(DataMap& map, std::uint64_t first, std::uint64_t end);

// The request record of a transfer: where, how many, into which buffer.
struct DiskAddressPacket {
  std::uint8_t packetSize = 0;
  std::uint8_t blockCount = 0;
  std::uint8_t* buffer = nullptr;
  std::uint64_t startLba = 0;
};

class DiskServices {
 public:
  virtual ~DiskServices() = default;
  // Whether sector access by number is possible at all.
  virtual bool ExtensionsPresent() = 0;
  // Fills sectorCount and physSectorsPerTrack; false when the size is unknown.
  virtual bool GetDeviceInfo(DriveParameters& parameters) = 0;
  // Reads blockCount (1 to 64) sectors from startLba into buffer.
  virtual std::uint8_t ExtendedRead(const DiskAddressPacket& packet) = 0;
  // Writes one sector from buffer to startLba; 0 only once it is on the device.
  virtual std::uint8_t ExtendedWrite(const DiskAddressPacket& packet) = 0;
  // After a failed extension check or GetDeviceInfo: what stood in the way.
  virtual DriveFault Fault() const { return {}; }
  // The block device the drive's path led to through a link, by its own
  // name; empty when the path named no link or leads to no device.
  virtual std::string DeviceBehindLink() const { return {}; }

  // The status every write gets, known since the drive was opened (read-only,
  // or in use by the system); 0 when writes can be tried.
  virtual std::uint8_t WriteRefusal() const { return 0; }
  // The status a write to `lba` gets before it is tried: WriteRefusal(), or
  // that of a sector the drive no longer holds (an image cut shorter since).
  virtual std::uint8_t WriteRefusalAt(SectorNumber lba) const {
    (void)lba;
    return WriteRefusal();
  }
  // Why the last write failed, in brief (UTF-8), where its status does not
  // tell it and the user must know it to mend it; empty otherwise.
  virtual std::string WriteFailureNotice() const { return {}; }
  // Told before a run of writes to `count` consecutive sectors from `first`:
  // next(bytes) gives, in order, the 512 bytes each will receive, or false to
  // end the run early. What has to precede each write may then be done once
  // for all of them; the writes themselves still come one by one.
  using SectorSource = std::function<bool(std::uint8_t* bytes)>;
  virtual void PrepareWrites(std::uint64_t first, std::int64_t count, const SectorSource& next) {
    (void)first, (void)count, (void)next;
  }
  // Reads count sectors (any number) from lba into buffer, for scans that keep
  // several reads in flight: it may be called from several threads at once.
  // This one takes turns through ExtendedRead, 64 sectors at a time; a backend
  // that can serve reads side by side overrides it.
  virtual std::uint8_t ReadSectors(SectorNumber lba, std::uint32_t count, std::uint8_t* buffer);
  // The map of count sectors from lba, for scans that would pass over what
  // holds no data; it may answer for less than asked, never for nothing.
  // This one knows no map: all of it is data.
  virtual DataMap MapData(SectorNumber lba, SectorNumber count) { return {lba + count, {{lba, lba + count}}}; }

 private:
  std::mutex readTurn_;
};

// Status bytes the backends give, after the BIOS codes of the same meaning.
constexpr std::uint8_t kStatusOk = 0x00;
constexpr std::uint8_t kStatusBadCommand = 0x01;
constexpr std::uint8_t kStatusWriteProtected = 0x03;
constexpr std::uint8_t kStatusSectorNotFound = 0x04;
constexpr std::uint8_t kStatusReadError = 0x10;
constexpr std::uint8_t kStatusInUse = 0xAA;  // "drive not ready": the system holds it
constexpr std::uint8_t kStatusWriteFault = 0xCC;
constexpr std::uint8_t kStatusRefused = 0xFF;  // the program's own bounds check

}  // namespace glim2
