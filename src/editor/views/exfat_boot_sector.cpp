/*
 * Turns an exFAT boot sector into the text rows of the boot sector view, without reading the disk
 * or keeping any state. A constant table pairs each label with a field and the way to show it, and
 * the rows come out in the table's order. The checksum cannot be worked out from this one sector,
 * so the caller passes it in ready and it becomes the last row.
 */
#include "editor/views/exfat_boot_sector.h"

#include <array>
#include <string_view>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/field_text.h"
#include "fs/exfat_fields.h"

namespace glim2 {
namespace {

// One line of the list: a field shown as `shown`, or, with `powerOfTwo`, a
// field that holds the power of two of the value shown.
struct ExFatLine {
  std::string_view label;
  Shown shown;
  Field field;
  // When set, `shown` is not consulted: the row goes through PowerOfTwoText, so a stored 9 is
  // listed as 512.
  bool powerOfTwo = false;
};
// The size is spelled out: a row added without raising it does not compile, and a row removed
// without lowering it leaves an empty element at the end. The closing blank row sets the checksum
// apart from the fields.
constexpr std::array<ExFatLine, 17> kExFatLines = {{
    {"    OEM-имя и версия системы: ", Shown::kQuoted, exfat::kFileSystemName},
    {"            Смещение раздела: ", Shown::kDecimal, exfat::kPartitionOffset},
    {"        Общее число секторов: ", Shown::kDecimal, exfat::kVolumeLength},
    {"                Смещение FAT: ", Shown::kDecimal, exfat::kFatOffset},
    {"              Секторов в FAT: ", Shown::kDecimal, exfat::kFatLength},
    {"  Смещение области кластеров: ", Shown::kDecimal, exfat::kClusterHeapOffset},
    {"             Число кластеров: ", Shown::kDecimal, exfat::kClusterCount},
    {" Номер кластера корн.оглавл.: ", Shown::kDecimal, exfat::kFirstClusterOfRootDirectory},
    {"              Серийный номер: ", Shown::kHexLong, exfat::kVolumeSerialNumber},
    {"     Версия файловой системы: ", Shown::kHexWord, exfat::kFileSystemRevision},
    {"                  Флаги тома: ", Shown::kHexWord, exfat::kVolumeFlags},
    {"              Байт в секторе: ", Shown::kDecimal, exfat::kBytesPerSectorShift, true},
    {"         Секторов в кластере: ", Shown::kDecimal, exfat::kSectorsPerClusterShift, true},
    {"                   Число FAT: ", Shown::kDecimal, exfat::kNumberOfFats},
    {"            Номер устройства: ", Shown::kHexByte, exfat::kDriveSelect},
    {"            Процент занятого: ", Shown::kDecimal, exfat::kPercentInUse},
    {"", Shown::kBlank, {}},
}};
// The last line, after the fields: the boot checksum, read from beyond the sector.
constexpr std::string_view kChecksumLabel = "           Контрольная сумма: ";

// A power beyond 63 has no 64-bit value.
std::string PowerOfTwoText(std::uint32_t shift) {
  // The range is tested before shifting because shifting a 64-bit value by 64 or more is
  // undefined. 12 gives 4096, while 70 gives the text "2^70".
  return shift < 64 ? NumberText(Shown::kDecimal, std::uint64_t{1} << shift) : "2^" + DecimalText(shift);
}

std::string ChecksumText(const ExFatChecksum& c) {
  // Tested first, so that the stored and computed sums are shown only when the checksum could be
  // read.
  if (!c.read) return "не прочитана"_dos;
  if (c.matches) return HexLong(c.stored) + " (верна)"_dos;
  return HexLong(c.stored) + " (неверна, подсчитана "_dos + HexLong(c.computed) + ")";
}

std::string LineText(const Sector& b, const ExFatLine& line) {
  return line.powerOfTwo ? PowerOfTwoText(ReadLe(b, line.field)) : FieldText(b, line.field, line.shown);
}

}  // namespace

std::vector<std::string> ExFatBootFieldLines(const Sector& bootSector, const ExFatChecksum& checksum) {
  std::vector<std::string> lines;
  for (const ExFatLine& line : kExFatLines) lines.push_back(FieldLine(line.label, LineText(bootSector, line)));
  lines.push_back(FieldLine(kChecksumLabel, ChecksumText(checksum)));
  return lines;
}

}  // namespace glim2
