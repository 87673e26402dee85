// What the NTFS views share: the volume that holds the sector shown (its
// geometry and, read once a view, the runs of $MFT), reading a record whole
// with its update sequence applied, and the texts of times and references.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/program.h"
#include "fs/ntfs_mft.h"

namespace glim2 {

struct NtfsAccess {
  std::optional<NtfsPlace> place;  // none: no NTFS boot sector shown holds the sector
  std::optional<MftRuns> mft;      // read when first needed

  std::uint32_t FileRecordBytes() const;
  std::uint32_t IndexRecordBytes() const;
  std::uint64_t ClusterCount() const { return place ? place->geometry.clusterCount : 0; }
  // The sectors of file record `number`; empty with the reason in `problem`.
  std::vector<SectorNumber> RecordSectors(Program& program, std::uint64_t number, std::string& problem);
  // The number of the file record that holds `sector`, by the runs of $MFT; none outside them.
  std::optional<std::uint64_t> RecordHolding(Program& program, SectorNumber sector);
};
NtfsAccess NtfsAccessAt(const Program& program, SectorNumber sector);

// A record read whole from `sectors` (one per 512 bytes), its fixups applied.
struct ReadRecord {
  std::vector<SectorNumber> sectors;
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> problems;  // a failed read, the fixups
  bool fixupsMismatched = false;      // a stride's end did not hold the sequence number
};
ReadRecord ReadNtfsRecord(Program& program, std::vector<SectorNumber> sectors);
// `count` consecutive sectors from `first`, within the drive.
std::vector<SectorNumber> ConsecutiveSectors(const Program& program, SectorNumber first, std::uint32_t count);

// "DD.MM.YYYY HH:MM:SS".
std::string NtfsTimeText(std::uint64_t filetime);
// "N, посл. S".
std::string ReferenceText(const NtfsReference& reference);

}  // namespace glim2
