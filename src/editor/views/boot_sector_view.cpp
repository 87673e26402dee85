#include "editor/views/boot_sector_view.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/exfat_boot_sector.h"
#include "editor/views/field_text.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "fs/boot_sector_fields.h"
#include "fs/ntfs_mft.h"
#include "fs/ntfs_volume.h"
#include "fs/volume_layout.h"

namespace glim2 {
namespace {

constexpr std::uint8_t kFat16Only = 1 << kFat1216;
constexpr std::uint8_t kFat32Only = 1 << kFat32;
constexpr std::uint8_t kFats = kFat16Only | kFat32Only;
constexpr std::uint8_t kAll = kFats | 1 << kNtfs;

// One line of the view: the kinds that show it and the field it shows; a
// FAT32 drawing takes `fat32` where the field has a place of its own there,
// and a value the boot sector gives by a rule rather than in one field comes
// from `rule`.
struct BootLine {
  std::string_view label;
  Shown shown;
  std::uint8_t kinds;
  Field field;
  Field fat32 = {};
  std::uint32_t (*rule)(std::span<const std::uint8_t>) = nullptr;
};
constexpr std::array<BootLine, 22> kBootLines = {{
    {"    OEM-имя и версия системы: ", Shown::kQuoted, kAll, boot::kOemName},
    {"              Байт в секторе: ", Shown::kDecimal, kAll, boot::kBytesPerSector},
    {"         Секторов в кластере: ", Shown::kDecimal, kAll, boot::kSectorsPerCluster},
    {"          Резервных секторов: ", Shown::kDecimal, kFats, boot::kReservedSectors},
    {"                   Число FAT: ", Shown::kDecimal, kFats, boot::kNumberOfFats},
    {"  Число элементов оглавления: ", Shown::kDecimal, kFat16Only, boot::kRootEntries},
    {"        Общее число секторов: ", Shown::kDecimal, kFats, {}, {}, FatTotalSectors},
    {"               ID-дискрептор: ", Shown::kHexByte, kAll, boot::kMedia},
    {"              Секторов в FAT: ", Shown::kDecimal, kFats, boot::kSectorsPerFat16, boot::kSectorsPerFat32},
    {"         Секторов на дорожке: ", Shown::kDecimal, kAll, boot::kSectorsPerTrack},
    {"               Число головок: ", Shown::kDecimal, kAll, boot::kHeads},
    {"            Скрытых секторов: ", Shown::kDecimal, kFats, boot::kHiddenSectors},
    {"           Расширенные флаги: ", Shown::kHexWord, kFat32Only, boot::kExtFlags32},
    {"     Версия файловой системы: ", Shown::kHexWord, kFat32Only, boot::kFsVersion32},
    {" Номер кластера корн.оглавл.: ", Shown::kDecimal, kFat32Only, boot::kRootCluster32},
    {"        Номер сектора FSInfo: ", Shown::kDecimal, kFat32Only, boot::kFsInfoSector32},
    {" Номер сектора резервного BS: ", Shown::kDecimal, kFat32Only, boot::kBackupBootSector32},
    {"", Shown::kBlank, kFats, {}},
    {"       Расширенная сигнатура: ", Shown::kHexByte, kFats, boot::kExtSignature16, boot::kExtSignature32},
    {"              Серийный номер: ", Shown::kHexLong, kFats, boot::kSerial16, boot::kSerial32},
    {"                 Имя раздела: ", Shown::kQuoted, kFats, boot::kLabel16, boot::kLabel32},
    {"            Файловая система: ", Shown::kQuoted, kFats, boot::kFsType16, boot::kFsType32},
}};

constexpr std::string_view kRule = "─────────────────────────B─O─O─T──────────────────────";
constexpr std::array<std::string_view, 4> kKindNames = {"FAT12/16", "FAT32", "NTFS", "exFAT"};

std::string LineText(const Sector& bytes, VolumeKind kind, const BootLine& line) {
  if (line.rule) return NumberText(line.shown, line.rule(bytes));
  // NTFS gives a cluster of 128 sectors or more as a negative power of two (F4h: 2^12 sectors).
  const std::uint8_t perCluster = bytes[boot::kSectorsPerCluster.offset];
  if (kind == kNtfs && line.field.offset == boot::kSectorsPerCluster.offset && perCluster >= 0x80) {
    const NtfsGeometry geometry = NtfsGeometryOf(bytes);
    if (geometry.clusterBytes != 0 && geometry.bytesPerSector != 0)
      return HexByte(perCluster) + "h: " + DecimalText(geometry.clusterBytes / geometry.bytesPerSector) +
             " (кластер "_dos + DecimalText(geometry.clusterBytes) + " " +
             DosPlural(geometry.clusterBytes, "байт", "байта", "байт") + ")";
  }
  Field field = kind == kFat32 && line.fat32.width != 0 ? line.fat32 : line.field;
  return FieldText(bytes, field, line.shown);
}

// What a recovery looks for first on NTFS, after a blank row: the volume's
// extent, where $MFT and $MFTMirr begin, the record sizes, the serial number.
std::vector<std::string> NtfsVolumeLines(const Sector& bytes) {
  const NtfsGeometry g = NtfsGeometryOf(bytes);
  auto size = [](std::uint32_t recordBytes) { return recordBytes ? DecimalText(recordBytes) : std::string("?"); };
  char serial[17];
  std::snprintf(serial, sizeof serial, "%016llX", static_cast<unsigned long long>(ReadLe64(bytes, Field{0x48, 8})));
  return {"",
          FieldLine("        Общее число секторов: ", DecimalText(ReadLe64(bytes, Field{0x28, 8}))),
          FieldLine("                Кластер $MFT: ", DecimalText(g.mftCluster)),
          FieldLine("            Кластер $MFTMirr: ", DecimalText(g.mftMirrCluster)),
          FieldLine("         Размер записи файла: ", size(g.fileRecordBytes)),
          FieldLine("     Размер индексной записи: ", size(g.indexRecordBytes)),
          FieldLine("              Серийный номер: ", serial)};
}

// The boot sector as it stood when the view opened and the kind it is read
// as: Up, Down and Tab choose among FAT12/16, FAT32 and NTFS; an exFAT
// sector keeps its kind.
struct BootScreen {
  const Sector bytes;
  const std::vector<VolumeKind> kinds;
  const ExFatChecksum checksum;
  ListSelection selection{.count = static_cast<int>(kinds.size()), .page = 3, .keys = {.tab = true}};

  VolumeKind Kind() const { return kinds[static_cast<std::size_t>(selection.selected)]; }
};

BootScreen OpenBootScreen(const Program& program) {
  const Sector& bytes = program.sectorBuffer;
  VolumeKind kind = ChooseVolumeKind(bytes);
  if (kind != kExFat) {
    BootScreen screen{bytes, {kFat1216, kFat32, kNtfs}, {}};
    screen.selection.Select(kind - kFat1216);
    return screen;
  }
  return {bytes,
          {kExFat},
          CheckExFatBootRegion(program.disk, program.drive.totalSectors, program.viewer.currentSector, bytes)};
}

// Every FAT or exFAT reading records its layout for the directory view and
// the cluster commands, and remembers the volume; an NTFS reading only
// remembers its volume, for the NTFS views.
void RecordLayout(Program& program, const BootScreen& s) {
  if (s.Kind() == kNtfs) return RememberNtfsVolume(program, s.bytes);
  RememberDrawnVolume(program, LayoutOf(s.bytes, s.Kind(), program.viewer.currentSector, program.drive.Wide()),
                      s.bytes);
}

// The screen of the boot sector read as the kind selected.
std::vector<std::string> BootSectorLines(const Program& program, const BootScreen& s) {
  const VolumeKind kind = s.Kind();
  std::vector<std::string> lines;
  lines.push_back(ViewTitle(program));
  std::string rule = DosText(kRule);
  std::string_view name = kKindNames[kind - 1];
  rule.replace(1, name.size(), name);
  lines.push_back(rule);
  if (kind == kExFat) {
    std::vector<std::string> fields = ExFatBootFieldLines(s.bytes, s.checksum);
    lines.insert(lines.end(), fields.begin(), fields.end());
    return lines;
  }
  for (const BootLine& line : kBootLines)
    if (line.kinds & 1 << kind) lines.push_back(FieldLine(line.label, LineText(s.bytes, kind, line)));
  if (kind == kNtfs) {
    const std::vector<std::string> more = NtfsVolumeLines(s.bytes);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

// Enter: past the FATs, which means the root directory; on exFAT that is a
// cluster of its own. Ctrl-Enter: the first FAT.
ViewEnd JumpIntoVolume(Program& program, const BootScreen& s, KeyCode key) {
  const VolumeLayout layout = ShownLayout(program);
  SectorNumber past =
      s.Kind() == kExFat ? ClusterFirstSector(layout, RootDirectoryCluster(s.bytes, kExFat)) : layout.fatEnd;
  return JumpToSector(program, key == kEnter ? past : layout.fatStart);
}

// Enter: record 0 of $MFT, Ctrl-Enter: of $MFTMirr; fields that place
// neither on the drive only redraw.
KeyOutcome JumpToMft(Program& program, const Sector& bytes, KeyCode key) {
  const NtfsGeometry g = NtfsGeometryOf(bytes);
  if (!g.Usable()) return kStaysOpen;
  const NtfsPlace place{program.viewer.currentSector, g, program.drive.totalSectors};
  std::optional<SectorNumber> sector = NtfsClusterSector(place, key == kEnter ? g.mftCluster : g.mftMirrCluster);
  if (!sector) return kStaysOpen;
  return JumpToSector(program, *sector);
}

}  // namespace

ViewEnd BootSectorView(Program& program) {
  BootScreen screen = OpenBootScreen(program);
  RecordLayout(program, screen);
  return RunView(
      program, [&] { return BootSectorLines(program, screen); },
      [&](KeyCode key) -> KeyOutcome {
        if (screen.selection.Move(key)) {
          RecordLayout(program, screen);
          return kStaysOpen;
        }
        if (key != kEnter && key != kCtrlEnter) return kStaysOpen;
        if (screen.Kind() == kNtfs) return JumpToMft(program, screen.bytes, key);
        return JumpIntoVolume(program, screen, key);
      });
}

}  // namespace glim2
