#include "editor/views/exfat_boot_sector.h"

#include <array>
#include <string_view>

#include "base/cp866.h"
#include "base/number_format.h"
#include "fs/exfat_fields.h"

namespace glim2 {
namespace {

enum class Shown { kQuoted, kDecimal, kHexByte, kHexWord, kHexLong, kPowerOfTwo, kChecksum };

struct ExFatLine {
  std::string_view label;
  Shown shown;
  Field field;
};
constexpr std::array<ExFatLine, 18> kExFatLines = {{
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
    {"              Байт в секторе: ", Shown::kPowerOfTwo, exfat::kBytesPerSectorShift},
    {"         Секторов в кластере: ", Shown::kPowerOfTwo, exfat::kSectorsPerClusterShift},
    {"                   Число FAT: ", Shown::kDecimal, exfat::kNumberOfFats},
    {"            Номер устройства: ", Shown::kHexByte, exfat::kDriveSelect},
    {"            Процент занятого: ", Shown::kDecimal, exfat::kPercentInUse},
    {"", Shown::kQuoted, {}},
    {"           Контрольная сумма: ", Shown::kChecksum, {}},
}};

std::string ChecksumText(const ExFatChecksum& c) {
  if (!c.read) return "не прочитана"_dos;
  if (c.matches) return HexLong(c.stored) + " (верна)"_dos;
  return HexLong(c.stored) + " (неверна, подсчитана "_dos + HexLong(c.computed) + ")";
}

std::string FieldText(const Sector& b, const ExFatLine& line, const ExFatChecksum& checksum) {
  switch (line.shown) {
    case Shown::kQuoted:
      return "\"" + GlyphText(b, line.field) + "\"";
    case Shown::kDecimal:
      return DecimalText(ReadLe64(b, line.field));
    case Shown::kHexByte:
      return HexByte(static_cast<std::uint8_t>(ReadLe(b, line.field)));
    case Shown::kHexWord:
      return HexWord(static_cast<std::uint16_t>(ReadLe(b, line.field)));
    case Shown::kHexLong:
      return HexLong(ReadLe(b, line.field));
    case Shown::kPowerOfTwo: {
      // The field holds the power; a power beyond 63 has no 64-bit value.
      std::uint32_t shift = ReadLe(b, line.field);
      return shift < 64 ? DecimalText(std::uint64_t{1} << shift) : "2^" + DecimalText(shift);
    }
    case Shown::kChecksum:
      return ChecksumText(checksum);
  }
  return {};
}

}  // namespace

std::vector<std::string> ExFatBootFieldLines(const Sector& bootSector, const ExFatChecksum& checksum) {
  std::vector<std::string> lines;
  for (const ExFatLine& line : kExFatLines)
    lines.push_back(line.label.empty() ? std::string()
                                       : Cp866FromUtf8(line.label) + FieldText(bootSector, line, checksum));
  return lines;
}

}  // namespace glim2
