#include "editor/views/analyse_step.h"

#include <cstring>

#include "editor/views/boot_sector_view.h"
#include "editor/views/ext_superblock_view.h"
#include "editor/views/gpt_view.h"
#include "editor/views/mbr_view.h"
#include "editor/views/ntfs_index_view.h"
#include "editor/views/ntfs_record_view.h"
#include "fs/ext_superblock.h"

namespace glim2 {
namespace {

bool AsksForFormerViews(std::span<const std::uint8_t> s) {
  return std::memcmp(s.data(), "EFI PART", 8) == 0 || (s[510] == 0x55 && s[511] == 0xAA);
}

// The view of the current sector; kClosed when it asks for none.
ViewEnd OpenViewOfSector(Program& program) {
  const Sector& s = program.sectorBuffer;
  // A GPT header carries no 55h AAh; its signature leads.
  if (std::memcmp(s.data(), "EFI PART", 8) == 0) return GptView(program);
  // NTFS records, examined before the 55h AAh rule as a record may end in those bytes.
  if (std::memcmp(s.data(), "FILE", 4) == 0) return MftRecordView(program);
  if (std::memcmp(s.data(), "INDX", 4) == 0) return NtfsIndexView(program);
  if (s[510] == 0x55 && s[511] == 0xAA) return s[0] == 0xEB ? BootSectorView(program) : MbrView(program);
  // An ext superblock is known after every other view's rule.
  if (LooksLikeExtSuperblock(s)) return ExtSuperblockView(program);
  return ViewEnd::kClosed;
}

}  // namespace

SectorNumber WherePartitionBegins(Program& program, SectorNumber first) {
  Sector sector{};
  const SectorNumber third = AddSectors(program.drive, first, 2);
  if (first < 0 || third >= program.drive.totalSectors || program.disk.ReadSectors(first, 1, sector.data()) != kStatusOk ||
      AsksForFormerViews(sector) || LooksLikeExtSuperblock(sector))
    return first;
  if (program.disk.ReadSectors(third, 1, sector.data()) != kStatusOk || !LooksLikeExtSuperblock(sector)) return first;
  return third;
}

void AnalyseAfter(Program& program, ViewEnd end) {
  while (end == ViewEnd::kJumped) end = OpenViewOfSector(program);
}

}  // namespace glim2
