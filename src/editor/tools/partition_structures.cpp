/*
 * Tells which partitioning structure a sector belongs to, as text in code page 866, or an empty
 * string when it finds none. Nothing is recognised unless sector 0 ends in the 55 AA signature. A
 * protective entry there leads to the GPT alone: the primary header and array first, then the copy
 * at the place the primary header gives. Otherwise the chain of EBRs in each extended partition is
 * followed until the sector turns up.
 */
#include "editor/tools/partition_structures.h"

#include <algorithm>
#include <vector>

#include "base/cp866.h"
#include "base/sector.h"
#include "editor/program.h"
#include "fs/gpt_table.h"
#include "fs/partition_entry.h"

namespace glim2 {
namespace {

constexpr std::uint32_t kGptProtective = 0xEE;
// An EBR chain longer than this loops.
constexpr int kMaxLogical = 256;

bool ReadTableSector(Program& program, SectorNumber sector, Sector& bytes) {
  // The range is tested first, so a damaged link is not read outside the drive.
  return sector >= 0 && sector < program.drive.totalSectors && program.disk.ReadSectors(sector, 1, bytes.data()) == 0 &&
         bytes[510] == 0x55 && bytes[511] == 0xAA;
}

// The header at `at` and its array: `sector` is one of them.
std::string GptPart(Program& program, SectorNumber at, SectorNumber sector, bool copy) {
  Sector header{};
  if (at <= 0 || at >= program.drive.totalSectors || program.disk.ReadSectors(at, 1, header.data()) != 0) return {};
  const GptTable table = DecodeGptHeader(header);
  // Just a missing signature rules the header out; with other problems its array is still named.
  if (std::find(table.problems.begin(), table.problems.end(), GptProblem::kNoSignature) != table.problems.end())
    return {};
  if (sector == at) return copy ? "копия заголовка GPT"_dos : "заголовок GPT"_dos;
  const auto first = static_cast<SectorNumber>(table.arrayLba);
  const auto sectors = static_cast<SectorNumber>(GptArraySectors(table, program.drive.totalSectors));
  // An array at sector 2 that takes 32 sectors covers 2 to 33.
  if (sector >= first && sector - first < sectors)
    return copy ? "копия таблицы разделов GPT"_dos : "таблица разделов GPT"_dos;
  return {};
}

}  // namespace

std::string PartitionStructureAt(Program& program, SectorNumber sector) {
  Sector mbr{};
  if (!ReadTableSector(program, 0, mbr)) return {};
  if (sector == 0) return "MBR";
  const PartitionTable entries = ReadPartitionTable(mbr);
  if (std::any_of(entries.begin(), entries.end(),
                  [](const PartitionEntry& e) { return e.systemCode == kGptProtective; })) {
    if (std::string part = GptPart(program, 1, sector, false); !part.empty()) return part;
    Sector header{};
    if (program.disk.ReadSectors(1, 1, header.data()) != 0) return {};
    return GptPart(program, static_cast<SectorNumber>(DecodeGptHeader(header).backupLba), sector, true);
  }
  const ExtendedPartition none;
  for (const PartitionEntry& e : entries) {
    if (!IsExtendedType(e.systemCode) || e.relativeSize == 0) continue;
    const SectorNumber start = PartitionStart(e, 0, none, program.drive.Wide());
    // Links in the chain count from the start of the extended partition, not from the EBR they
    // stand in: with the start at 1000, a link of 500 leads to 1500 from any EBR.
    const ExtendedPartition extended{start, e.relativeSize};
    Sector ebr{};
    SectorNumber at = start;
    for (int n = 0; n < kMaxLogical && ReadTableSector(program, at, ebr); ++n) {
      if (at == sector) return "EBR";
      const PartitionTable links = ReadPartitionTable(ebr);
      // The second entry is the link to the next EBR; an empty one ends the chain.
      if (!IsExtendedType(links[1].systemCode) || links[1].relativeSize == 0) break;
      at = PartitionStart(links[1], at, extended, program.drive.Wide());
    }
  }
  return {};
}

}  // namespace glim2
