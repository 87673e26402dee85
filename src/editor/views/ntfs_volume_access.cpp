/*
 * Gives the NTFS views their way into a volume: its record sizes, the sectors of a file record and
 * the reverse lookup, and a record's bytes with the fixups applied. NtfsAccessAt fills in the
 * place alone; the first lookup that needs the runs of $MFT reads them into `mft`, and later
 * lookups through the same object reuse them.
 */
#include "editor/views/ntfs_volume_access.h"

#include <cstdio>

#include "base/cp866.h"
#include "editor/views/drawn_volumes.h"

namespace glim2 {

std::uint32_t NtfsAccess::FileRecordBytes() const {
  // The default stands in both when no volume is known and when its geometry gives a size of 0.
  if (place && place->geometry.fileRecordBytes != 0) return place->geometry.fileRecordBytes;
  return kDefaultFileRecordBytes;
}

std::uint32_t NtfsAccess::IndexRecordBytes() const {
  if (place && place->geometry.indexRecordBytes != 0) return place->geometry.indexRecordBytes;
  return kDefaultIndexRecordBytes;
}

std::vector<SectorNumber> NtfsAccess::RecordSectors(Program& program, std::uint64_t number, std::string& problem) {
  if (!place || !place->geometry.Usable()) {
    problem = "Том NTFS не известен: покажите его загрузочный сектор"_dos;
    return {};
  }
  if (!mft) mft = ReadMftRuns(program.disk, *place);
  return MftRecordSectors(*place, *mft, number, problem);
}

std::optional<std::uint64_t> NtfsAccess::RecordHolding(Program& program, SectorNumber sector) {
  if (!place || !place->geometry.Usable()) return std::nullopt;
  if (!mft) mft = ReadMftRuns(program.disk, *place);
  return MftRecordHolding(*place, *mft, sector, FileRecordBytes());
}

NtfsAccess NtfsAccessAt(const Program& program, SectorNumber sector) { return {NtfsPlaceAt(program, sector), {}}; }

std::vector<SectorNumber> ConsecutiveSectors(const Program& program, SectorNumber first, std::uint32_t count) {
  std::vector<SectorNumber> sectors;
  // The list stops at the drive's end, so it may be shorter than `count`: 8 asked for from the
  // drive's third last sector gives 3.
  for (std::uint32_t i = 0; i < count && first + i < program.drive.totalSectors; ++i) sectors.push_back(first + i);
  return sectors;
}

ReadRecord ReadNtfsRecord(Program& program, std::vector<SectorNumber> sectors) {
  ReadRecord r;
  // The buffer is sized before the move below empties `sectors`.
  r.bytes.assign(sectors.size() * kSectorSize, 0);
  r.sectors = std::move(sectors);
  // After a failed read the fixups are not tried: fixupsMismatched stays false, and `problems`
  // alone tells of the failure.
  if (!ReadDriveSectors(program.disk, r.sectors, r.bytes)) {
    r.problems.push_back("Ошибка чтения записи"_dos);
    return r;
  }
  const FixupResult fixups = ApplyFixups(r.bytes);
  r.fixupsMismatched = !fixups.mismatched.empty();
  r.problems = FixupProblems(fixups);
  return r;
}

std::string NtfsTimeText(std::uint64_t filetime) {
  const NtfsTime t = NtfsTimeOf(filetime);
  char text[64];
  std::snprintf(text, sizeof text, "%02u.%02u.%04lld %02u:%02u:%02u", t.day, t.month, static_cast<long long>(t.year),
                t.hour, t.minute, t.second);
  return text;
}

std::string ReferenceText(const NtfsReference& reference) {
  return std::to_string(reference.record) + ", посл. "_dos + std::to_string(reference.sequence);
}

}  // namespace glim2
