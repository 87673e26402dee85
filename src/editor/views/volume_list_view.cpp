/*
 * Finds the volumes of a drive from its partition tables and makes one of them a remembered
 * volume. DrivePartitions reads the MBR and follows the EBR chain, or switches to the GPT;
 * ChooseVolume fills in what each partition holds and runs the list, while PartitionVolumeHolding
 * searches the same partitions for a sector without drawing anything. Both end in TakeVolume,
 * which decodes the structure at the partition's start and puts its geometry in program.volumes.
 */
#include "editor/views/volume_list_view.h"

#include <algorithm>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "fs/ext_superblock.h"
#include "fs/gpt_table.h"
#include "fs/partition_entry.h"
#include "fs/volume_signatures.h"
#include "fs/xfs_superblock.h"
#include "fs/xfs_volume.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

// The title's columns match the field widths in Row; change the two together.
constexpr std::string_view kListTitle = " ──N──Таблица──Начало─────────Размер─Содержит────────────────────────────────";
constexpr std::uint32_t kGptProtective = 0xEE;
// An EBR chain longer than this loops.
constexpr int kMaxLogical = 256;
constexpr int kLastListRow = 24;
constexpr int kLineWidth = kScreenColumns - 1;

struct Partition {
  std::string table;  // "MBR", "EBR", "GPT", or "-" for a drive without one
  SectorNumber first = 0;
  SectorNumber sectors = 0;
  std::string holds;  // code page 866
};

// Reads one sector within the drive. The buffer is a full zeroed sector even when the bounds check
// fails, so offsets such as 510 exist in it.
bool ReadOne(Program& program, SectorNumber sector, std::vector<std::uint8_t>& bytes) {
  bytes.assign(kSectorSize, 0);
  return sector >= 0 && sector < program.drive.totalSectors && program.disk.ReadSectors(sector, 1, bytes.data()) == 0;
}

std::vector<Partition> DrivePartitions(Program& program) {
  std::vector<Partition> found;
  std::vector<std::uint8_t> sector;
  if (!ReadOne(program, 0, sector)) return found;
  const PartitionTable mbr = ReadPartitionTable(sector);
  // Taken now because `sector` is reused for the EBRs while the loop below still needs the answer
  // for sector 0.
  const bool signature = sector[510] == 0x55 && sector[511] == 0xAA;
  // A protective entry means that the GPT describes the drive, so the MBR's own entries are not
  // listed.
  if (signature &&
      std::any_of(mbr.begin(), mbr.end(), [](const PartitionEntry& e) { return e.systemCode == kGptProtective; })) {
    std::vector<std::uint8_t> header;
    if (ReadOne(program, 1, header)) {
      GptTable gpt = ReadGptTable(header, program.disk, program.drive.totalSectors);
      // lastLba is inclusive: 2048 to 4095 is 4095 - 2048 + 1 = 2048 sectors. An entry that ends
      // before it starts is left out.
      for (const GptEntry& e : gpt.entries)
        if (e.lastLba >= e.firstLba)
          found.push_back({"GPT", static_cast<SectorNumber>(e.firstLba),
                           static_cast<SectorNumber>(e.lastLba - e.firstLba + 1), ""});
    }
    return found;
  }
  const ExtendedPartition none;
  for (const PartitionEntry& e : mbr) {
    if (!signature || e.systemCode == 0 || e.relativeSize == 0) continue;
    const SectorNumber start = PartitionStart(e, 0, none, program.drive.Wide());
    if (!IsExtendedType(e.systemCode)) {
      found.push_back({"MBR", start, e.relativeSize, ""});
      continue;
    }
    // Entry 0 of an EBR counts from that EBR and the link in entry 1 from the start of the
    // extended partition, so PartitionStart is given both places. The chain ends at an unread
    // sector, a missing 55 AA, a link that is empty or not of an extended type, or after
    // kMaxLogical steps.
    const ExtendedPartition extended{start, e.relativeSize};
    SectorNumber ebr = start;
    for (int n = 0; n < kMaxLogical && ReadOne(program, ebr, sector) && sector[510] == 0x55 && sector[511] == 0xAA;
         ++n) {
      const PartitionTable links = ReadPartitionTable(sector);
      if (links[0].systemCode != 0 && links[0].relativeSize != 0)
        found.push_back(
            {"EBR", PartitionStart(links[0], ebr, extended, program.drive.Wide()), links[0].relativeSize, ""});
      if (!IsExtendedType(links[1].systemCode) || links[1].relativeSize == 0) break;
      ebr = PartitionStart(links[1], ebr, extended, program.drive.Wide());
    }
  }
  // A volume without a table: the whole drive.
  if (found.empty()) found.push_back({"-", 0, program.drive.totalSectors, ""});
  return found;
}

std::string HoldsText(Program& program, const Partition& p) {
  VolumeSignature s = RecogniseVolume(DriveVolumeReader(program.disk, program.drive.totalSectors, p.first, p.sectors));
  // ChooseVolume compares with this same text to tell a drive with nothing to list, so both places
  // must change together.
  if (s.type.empty()) return "неизвестно"_dos;
  std::string text = s.version.empty() ? s.type : s.type + " " + s.version;
  if (!s.label.empty()) text += " \"" + Cp866FromUtf8(s.label) + "\"";
  return text;
}

// The volume at the partition's start, remembered as drawing its first structure would.
std::optional<Volume> TakeVolume(Program& program, const Partition& p) {
  // The ext superblock starts 1024 bytes into its volume, two 512-byte sectors on, and fills two
  // sectors. It is tried before the boot sector because ext leaves those first 1024 bytes to a
  // boot loader, which may carry 55 AA itself.
  std::vector<std::uint8_t> bytes(2 * kSectorSize);
  if (p.first + 3 < program.drive.totalSectors && program.disk.ReadSectors(p.first + 2, 2, bytes.data()) == 0 &&
      LooksLikeExtSuperblock(bytes)) {
    ExtVolume ext = ExtVolumeOf(DecodeExtSuperblock(bytes), p.first + 2);
    if (!ext.Valid()) return std::nullopt;
    Remember(program.volumes, {ext.firstSector, ext.lastSector, ext});
    // Relies on Remember leaving the volume just added at the back of the list; the returns below
    // do the same.
    return program.volumes.remembered.back();
  }
  std::vector<std::uint8_t> boot;
  if (!ReadOne(program, p.first, boot)) return std::nullopt;
  // XFS keeps its superblock in the volume's first sector, with no boot signature.
  if (LooksLikeXfsSuperblock(boot)) {
    const XfsVolume xfs = XfsVolumeOf(DecodeXfsSuperblock(boot), p.first);
    if (!xfs.Valid()) return std::nullopt;
    Remember(program.volumes, {xfs.firstSector, xfs.lastSector, xfs});
    return program.volumes.remembered.back();
  }
  if (boot[510] != 0x55 || boot[511] != 0xAA) return std::nullopt;
  const VolumeKind kind = ChooseVolumeKind(boot);
  // NTFS is remembered by its own geometry; the kinds that remain go through VolumeLayout, where a
  // cluster of zero sectors is refused.
  if (kind == kNtfs) {
    const NtfsGeometry g = NtfsGeometryOf(boot);
    if (!g.Usable()) return std::nullopt;
    Remember(program.volumes, {p.first, p.first + static_cast<SectorNumber>(g.volumeBytes / kSectorSize), g});
    return program.volumes.remembered.back();
  }
  const VolumeLayout layout = LayoutOf(boot, kind, p.first, program.drive.Wide());
  if (!layout.Valid() || layout.sectorsPerCluster == 0) return std::nullopt;
  RememberDrawnVolume(program, layout, boot);
  return program.volumes.remembered.back();
}

std::string Row(const Program& program, const Partition& p, int number, bool selected) {
  std::string row = std::string(" ") + (selected ? ">" : " ") + RightAligned(DecimalText(number), 2) + "  " +
                    LeftAligned(p.table, 6) + " " + SectorHexIn(program.drive.totalSectors, p.first) + " " +
                    RightAligned(MegabytesText(p.sectors) + "Мб"_dos, 14) + " " + p.holds;
  return row.substr(0, kLineWidth);
}

}  // namespace

std::optional<Volume> ChooseVolume(Program& program) {
  std::vector<Partition> partitions = DrivePartitions(program);
  for (Partition& p : partitions) p.holds = HoldsText(program, p);
  if (partitions.size() == 1 && partitions[0].table == "-" && partitions[0].holds == "неизвестно"_dos)
    return std::nullopt;
  ListSelection selection{.keys = {.pages = true, .ends = true}};
  selection.Restart(static_cast<int>(partitions.size()));
  const std::vector<std::string> head = {ViewTitle(program), "  Тома диска: "_dos + DecimalText(partitions.size()),
                                         DosText(kListTitle)};
  // DrawViewLines starts at row 1, so three head lines leave 24 - 3 = 21 rows for the list.
  selection.page = kLastListRow - static_cast<int>(head.size());
  for (;;) {
    std::vector<std::string> lines = head;
    for (int i = selection.top; i < selection.End(); ++i)
      lines.push_back(Row(program, partitions[static_cast<std::size_t>(i)], i + 1, i == selection.selected));
    DrawViewLines(program, lines);
    if (!program.notice.empty()) ShowPrompt(program.console, program.notice);
    KeyCode key = ReadKeyCode(program);
    program.notice.clear();
    if (key == kEsc || key == kEndOfInput) break;
    if (selection.Move(key) || key != kEnter) continue;
    if (std::optional<Volume> volume = TakeVolume(program, partitions[static_cast<std::size_t>(selection.selected)])) {
      program.console.ClearScreen();
      return volume;
    }
    Bell(program);
    program.notice = "Том не читается: его папок не показать"_dos;
  }
  program.console.ClearScreen();
  return std::nullopt;
}

std::optional<Volume> PartitionVolumeHolding(Program& program, SectorNumber sector) {
  // Subtracting p.first, once it is known not to exceed the sector, avoids a sum that could
  // overflow. The first partition that holds the sector decides, even when its volume cannot be
  // taken.
  for (const Partition& p : DrivePartitions(program))
    if (p.table != "-" && p.first <= sector && sector - p.first < p.sectors) return TakeVolume(program, p);
  return std::nullopt;
}

}  // namespace glim2
