#include "disk/undo_disk.h"

#include <algorithm>

namespace glim2 {

UndoDisk::UndoDisk(DiskServices& drive, const std::string& drivePath, UndoPlace place)
    : drive_(drive), off_(place.off), log_(std::move(place)) {
  header_.drivePath = UndoDrivePath(drivePath);
}

bool UndoDisk::GetDeviceInfo(DriveParameters& parameters) {
  if (!drive_.GetDeviceInfo(parameters)) return false;
  header_.driveSectors = parameters.sectorCount;
  return true;
}

bool UndoDisk::Recorded(std::uint64_t sector, std::uint32_t writtenCrc) {
  if (sector < pendingFirst_ || sector - pendingFirst_ >= pendingCrc_.size()) {
    // The announced run is over: its records stay in the file, but none of
    // them stands in for a later write.
    pendingCrc_.clear();
    pendingDone_.clear();
    return false;
  }
  std::size_t k = sector - pendingFirst_;
  if (pendingDone_[k]) return false;
  // Once written, the sector's next write must record the bytes it then holds.
  pendingDone_[k] = true;
  return pendingCrc_[k] == writtenCrc;
}

bool UndoDisk::RecordOne(std::uint64_t sector, std::uint32_t writtenCrc) {
  UndoRecord record;
  record.sector = sector;
  record.writtenCrc = writtenCrc;
  DiskAddressPacket read{16, 1, record.previous.data(), sector};
  // A sector that cannot be read may still be written (that is how a bad
  // sector is mended); the record says there is nothing to put back.
  if (drive_.ExtendedRead(read) != kStatusOk) {
    record.previous.fill(0);
    record.flags = kUndoPreviousUnreadable;
  }
  std::uint8_t bytes[kUndoRecordSize];
  EncodeUndoRecord(record, bytes);
  if (log_.Append(header_, bytes, 1) && log_.Sync()) return true;
  failure_ = log_.failure();
  notice_ = log_.notice();
  return false;
}

std::uint8_t UndoDisk::ExtendedWrite(const DiskAddressPacket& packet) {
  notice_.clear();
  if (off_) return drive_.ExtendedWrite(packet);
  // A write the drive refuses anyway needs no record: one that never happens
  // must not be put back later.
  const auto lba = static_cast<SectorNumber>(std::min<std::uint64_t>(packet.startLba, INT64_MAX));
  if (std::uint8_t refusal = drive_.WriteRefusalAt(lba)) return refusal;
  if (packet.blockCount != 1) return kStatusBadCommand;
  std::uint32_t crc = Crc32(packet.buffer, kSectorSize);
  if (!Recorded(packet.startLba, crc) && !RecordOne(packet.startLba, crc)) return kStatusWriteFault;
  return drive_.ExtendedWrite(packet);
}

void UndoDisk::PrepareWrites(std::uint64_t first, std::int64_t count, const SectorSource& next) {
  pendingCrc_.clear();
  pendingDone_.clear();
  pendingFirst_ = first;
  if (off_ || drive_.WriteRefusal() != 0 || count <= 0) return;
  std::vector<std::uint8_t> previous(kMaxBlockSectors * kSectorSize);
  std::vector<std::uint8_t> records(kMaxBlockSectors * kUndoRecordSize);
  std::vector<std::uint32_t> crcs;
  UndoRecord record;
  Sector fresh{};
  bool more = true;
  for (std::int64_t done = 0; more && done < count;) {
    auto block = static_cast<std::uint8_t>(std::min<std::int64_t>(kMaxBlockSectors, count - done));
    DiskAddressPacket read{16, block, previous.data(), first + static_cast<std::uint64_t>(done)};
    // Where the old bytes cannot be read, each write records for itself.
    if (drive_.ExtendedRead(read) != kStatusOk) break;
    int filled = 0;
    for (; filled < block; ++filled) {
      if (!next(fresh.data())) {
        more = false;
        break;
      }
      record.sector = read.startLba + static_cast<std::uint64_t>(filled);
      record.writtenCrc = Crc32(fresh.data(), kSectorSize);
      std::copy_n(previous.begin() + filled * kSectorSize, kSectorSize, record.previous.begin());
      EncodeUndoRecord(record, records.data() + filled * kUndoRecordSize);
      crcs.push_back(record.writtenCrc);
    }
    if (!log_.Append(header_, records.data(), static_cast<std::size_t>(filled))) return;
    done += filled;
  }
  // Nothing counts as recorded before it is durable.
  if (crcs.empty() || !log_.Sync()) return;
  pendingCrc_ = std::move(crcs);
  pendingDone_.assign(pendingCrc_.size(), false);
}

}  // namespace glim2
