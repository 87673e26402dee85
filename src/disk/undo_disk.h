// The record of previous sector contents, below every drive write: a disk
// services layer over whichever backend start-up chose. Before a sector is
// written, its number, the bytes it holds and a checksum of the bytes about to
// be written are appended to the undo file and made durable; when that fails
// the write is not made (kStatusWriteFault). Reads pass straight through.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk_services.h"
#include "disk/undo_format.h"
#include "disk/undo_log.h"
#include "disk/undo_place.h"

namespace glim2 {

class UndoDisk : public DiskServices {
 public:
  // drivePath is the path the drive was opened by; with place.off nothing is
  // recorded and every write goes straight to the drive.
  UndoDisk(DiskServices& drive, const std::string& drivePath, UndoPlace place);

  bool ExtensionsPresent() override { return drive_.ExtensionsPresent(); }
  bool GetDeviceInfo(DriveParameters& parameters) override;
  std::uint8_t ExtendedRead(const DiskAddressPacket& packet) override { return drive_.ExtendedRead(packet); }
  std::uint8_t ReadSectors(SectorNumber lba, std::uint32_t count, std::uint8_t* buffer) override {
    return drive_.ReadSectors(lba, count, buffer);
  }
  // Writes go straight to the drive, so its map stays true.
  DataMap MapData(SectorNumber lba, SectorNumber count) override { return drive_.MapData(lba, count); }
  std::uint8_t ExtendedWrite(const DiskAddressPacket& packet) override;
  std::uint8_t WriteRefusal() const override { return drive_.WriteRefusal(); }
  std::uint8_t WriteRefusalAt(SectorNumber lba) const override { return drive_.WriteRefusalAt(lba); }
  // Why the last write found no undo record, where the user can mend it.
  std::string WriteFailureNotice() const override { return notice_; }
  DriveFault Fault() const override { return drive_.Fault(); }
  std::string DeviceBehindLink() const override { return drive_.DeviceBehindLink(); }
  // Records the whole run with one fdatasync; each of its writes then finds
  // its record made, unless its bytes are not those announced.
  void PrepareWrites(std::uint64_t first, std::int64_t count, const SectorSource& next) override;

  // Why a write was refused for want of its undo record; empty when none was.
  const std::string& failure() const { return failure_; }
  // The undo file, and the records it holds once this run has added some (0 before).
  const std::string& undoFile() const { return log_.file(); }
  std::uint64_t undoRecords() const { return log_.appended() > 0 ? log_.records() : 0; }

 private:
  bool Recorded(std::uint64_t sector, std::uint32_t writtenCrc);
  bool RecordOne(std::uint64_t sector, std::uint32_t writtenCrc);

  DiskServices& drive_;
  bool off_;
  UndoHeader header_;
  UndoLog log_;
  std::string failure_;
  std::string notice_;  // of the last write, when the user can mend its cause
  // The run PrepareWrites recorded: the checksum announced for each sector
  // from pendingFirst_, and whether its write has come.
  std::uint64_t pendingFirst_ = 0;
  std::vector<std::uint32_t> pendingCrc_;
  std::vector<bool> pendingDone_;
};

}  // namespace glim2
