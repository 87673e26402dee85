#include "editor/views/boot_sector_view.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/exfat_boot_sector.h"
#include "editor/views/view_steps.h"
#include "fs/boot_sector_fields.h"
#include "fs/exfat_fields.h"
#include "fs/volume_layout.h"

namespace glim2 {
namespace {

enum class Shown { kBlank, kQuoted, kDecimal, kTotal, kHexByte, kHexWord, kHexLong };

constexpr std::uint8_t kFat16Only = 1 << kFat1216;
constexpr std::uint8_t kFat32Only = 1 << kFat32;
constexpr std::uint8_t kFats = kFat16Only | kFat32Only;
constexpr std::uint8_t kAll = kFats | 1 << kNtfs;

// One line of the view: the kinds that show it and the field it shows; a
// FAT32 drawing takes `fat32` where the field has a place of its own there.
struct BootLine {
  std::string_view label;
  Shown shown;
  std::uint8_t kinds;
  Field field;
  Field fat32 = {};
};
constexpr std::array<BootLine, 22> kBootLines = {{
    {"    OEM-имя и версия системы: ", Shown::kQuoted, kAll, boot::kOemName},
    {"              Байт в секторе: ", Shown::kDecimal, kAll, boot::kBytesPerSector},
    {"         Секторов в кластере: ", Shown::kDecimal, kAll, boot::kSectorsPerCluster},
    {"          Резервных секторов: ", Shown::kDecimal, kFats, boot::kReservedSectors},
    {"                   Число FAT: ", Shown::kDecimal, kFats, boot::kNumberOfFats},
    {"  Число элементов оглавления: ", Shown::kDecimal, kFat16Only, boot::kRootEntries},
    {"        Общее число секторов: ", Shown::kTotal, kFats, boot::kTotalSectors16},
    {"               ID-дискрептор: ", Shown::kHexByte, kAll, boot::kMedia},
    {"              Секторов в FAT: ", Shown::kDecimal, kFats, boot::kSectorsPerFat16,
     boot::kSectorsPerFat32},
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

std::string FieldText(const Sector& bytes, Shown shown, Field field) {
  std::uint32_t value = ReadLe(bytes, field);
  switch (shown) {
    case Shown::kQuoted:
      return "\"" + GlyphText(bytes, field) + "\"";
    case Shown::kTotal:
      // A short total of 0 means the count needs the 32-bit field.
      return DecimalText(value != 0 ? value : ReadLe(bytes, boot::kTotalSectors32));
    case Shown::kDecimal:
      return DecimalText(value);
    case Shown::kHexByte:
      return HexByte(static_cast<std::uint8_t>(value));
    case Shown::kHexWord:
      return HexWord(static_cast<std::uint16_t>(value));
    case Shown::kHexLong:
      return HexLong(value);
    case Shown::kBlank:
      break;
  }
  return {};
}

// The screen of the boot sector `bytes` at the current sector read as `kind`.
std::vector<std::string> BootSectorLines(const Program& program, const Sector& bytes, VolumeKind kind,
                                         const ExFatChecksum& checksum) {
  std::vector<std::string> lines;
  lines.push_back(ViewTitle(program));
  std::string rule = Cp866FromUtf8(kRule);
  std::string_view name = kKindNames[kind - 1];
  rule.replace(1, name.size(), name);
  lines.push_back(rule);
  if (kind == kExFat) {
    std::vector<std::string> fields = ExFatBootFieldLines(bytes, checksum);
    lines.insert(lines.end(), fields.begin(), fields.end());
    return lines;
  }
  for (const BootLine& line : kBootLines) {
    if (!(line.kinds & 1 << kind)) continue;
    Field field = kind == kFat32 && line.fat32.width != 0 ? line.fat32 : line.field;
    lines.push_back(line.shown == Shown::kBlank
                        ? std::string()
                        : Cp866FromUtf8(line.label) + FieldText(bytes, line.shown, field));
  }
  return lines;
}

}  // namespace

void BootSectorView(Program& program) {
  const Sector bytes = program.sectorBuffer;  // the fields as they stood when the view opened
  VolumeKind kind = ChooseVolumeKind(bytes);
  // An exFAT sector keeps its kind: Up, Down and Tab only redraw it.
  ExFatChecksum checksum;
  if (kind == kExFat) checksum = CheckExFatBootRegion(program.disk, program.drive.totalSectors, program.viewer.currentSector, bytes);
  RunView(
      program,
      [&] {
        if (kind != kNtfs) {
          program.layout = LayoutOf(bytes, kind, program.viewer.currentSector, program.drive.Wide());
          RememberDrawnVolume(program, bytes);
        }
        return BootSectorLines(program, bytes, kind, checksum);
      },
      [&](KeyCode key) {
        if (key == kUp && kind > kFat1216 && kind != kExFat) kind = static_cast<VolumeKind>(kind - 1);
        if ((key == kDown || key == kTab) && kind < kNtfs) kind = static_cast<VolumeKind>(kind + 1);
        if ((key != kEnter && key != kCtrlEnter) || kind == kNtfs) return false;
        // Past the FATs means the root directory; on exFAT that is a cluster of its own.
        SectorNumber past =
            kind == kExFat
                ? ClusterFirstSector(program.layout, ReadLe(bytes, exfat::kFirstClusterOfRootDirectory))
                : program.layout.fatEnd;
        JumpToSector(program, key == kEnter ? past : program.layout.fatStart);
        return true;
      });
}

}  // namespace glim2
