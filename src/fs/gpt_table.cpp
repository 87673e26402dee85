/*
 * Turns a partition table's header sector and entry array into a GptTable, collecting what is
 * wrong instead of stopping at the first fault. The header is decoded first, since its array
 * address, entry count and entry size decide how many sectors are read. The array decoder then
 * works out the same sector counts again, to tell a whole array from a cut one and to name the
 * reason. CRC mismatches go into the check fields, not into the problem list.
 */
#include "fs/gpt_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/cp866.h"
#include "base/crc32.h"
#include "base/number_format.h"
#include "base/sector.h"
#include "fs/gpt_fields.h"

namespace glim2 {
namespace {

// The sector size in the width of the array arithmetic.
constexpr std::uint64_t kSectorBytes = kSectorSize;

bool Zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

CrcCheck Check(std::uint32_t stored, std::uint32_t computed) {
  return stored == computed ? CrcCheck::kMatches : CrcCheck::kDiffers;
}

void ReadEntries(std::span<const std::uint8_t> array, GptTable& t) {
  // entriesRead has already been cut to whole entries inside the array, so no subspan here runs
  // past its end.
  for (std::uint64_t i = 0; i < t.entriesRead; ++i) {
    auto e = array.subspan(static_cast<std::size_t>(i * t.entrySize), t.entrySize);
    auto type = e.subspan(gpt::entry::kTypeGuid.offset, gpt::entry::kTypeGuid.width);
    if (Zero(type)) continue;
    // The index counts unused slots too: with slots 1 and 3 in use, the entries are numbered 1 and
    // 3.
    t.entries.push_back({i + 1, GuidText(type), ReadLe64(e, gpt::entry::kFirstLba), ReadLe64(e, gpt::entry::kLastLba),
                         GptNameText(e.subspan(gpt::entry::kName.offset, gpt::entry::kName.width))});
  }
}

// The format knows entries of 128 x 2^n bytes only.
bool EntrySizeKnown(const GptTable& t) {
  // The upper bound lets at least one whole entry fit in the largest array read, and the lower one
  // keeps the divisor in DecodeGptArray above zero.
  return t.entrySize >= gpt::entry::kMinSize && std::has_single_bit(t.entrySize) &&
         t.entrySize <= kMaxGptArraySectors * kSectorBytes;
}

// The sectors the header's array takes, and those of them the drive holds.
std::uint64_t WantedSectors(const GptTable& t) {
  // Rounded up to whole sectors, in 64 bits because count times size can pass 32. 128 entries of
  // 128 bytes take 32 sectors; 5 entries, or 640 bytes, take 2.
  return (std::uint64_t{t.entryCount} * t.entrySize + kSectorBytes - 1) / kSectorBytes;
}
std::uint64_t SectorsOnDrive(const GptTable& t, SectorNumber totalSectors) {
  auto total = static_cast<std::uint64_t>(totalSectors);
  // An array starting at or past the drive's end has 0 sectors there; a plain subtraction would
  // wrap around to a huge number.
  return t.arrayLba < total ? total - t.arrayLba : 0;
}

}  // namespace

std::string GuidText(std::span<const std::uint8_t> b) {
  // Bytes in the order they are written: the first three groups reversed.
  constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    // Bytes 28 73 2A C1 at the start print as C12A7328; the last eight bytes keep their order.
    text += HexByte(static_cast<std::uint8_t>(ReadLe(b, static_cast<std::size_t>(kOrder[i]), 1)));
  }
  return text;
}

std::string GptNameText(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> units;
  // An odd byte at the end is left out, as it makes no whole unit.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto unit = static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    auto code = Cp866FromUtf16At(units, i);
    text += !code ? '?' : IsConsoleControl(*code) ? '.' : static_cast<char>(*code);
  }
  return text;
}

GptTable DecodeGptHeader(std::span<const std::uint8_t> bytes) {
  // Past the end of a short header every byte reads as 00h, as in every field.
  Sector sector{};
  // A longer input is cut to one sector, so the fixed offsets below stay inside the copy whatever
  // the caller passes.
  std::copy_n(bytes.begin(), std::min(bytes.size(), sector.size()), sector.begin());
  const std::span<const std::uint8_t> h(sector);
  GptTable t;
  t.revision = ReadLe(h, gpt::kRevision);
  t.headerSize = ReadLe(h, gpt::kHeaderSize);
  t.headerCrc = ReadLe(h, gpt::kHeaderCrc);
  t.currentLba = ReadLe64(h, gpt::kCurrentLba);
  t.backupLba = ReadLe64(h, gpt::kBackupLba);
  t.firstUsableLba = ReadLe64(h, gpt::kFirstUsableLba);
  t.lastUsableLba = ReadLe64(h, gpt::kLastUsableLba);
  t.diskGuid = GuidText(h.subspan(gpt::kDiskGuid.offset, gpt::kDiskGuid.width));
  t.arrayLba = ReadLe64(h, gpt::kArrayLba);
  t.entryCount = ReadLe(h, gpt::kEntryCount);
  t.entrySize = ReadLe(h, gpt::kEntrySize);
  t.arrayCrc = ReadLe(h, gpt::kArrayCrc);

  // Decoding goes on without the signature, so the fields can still be shown.
  if (std::memcmp(h.data(), "EFI PART", 8) != 0) t.problems.push_back(GptProblem::kNoSignature);
  // This range also keeps the copy below inside the sector and long enough to hold the CRC field
  // that is zeroed.
  if (t.headerSize >= gpt::kMinHeaderSize && t.headerSize <= gpt::kMaxHeaderSize) {
    // The CRC covers the header with its own CRC field taken as zero.
    std::vector<std::uint8_t> copy(h.begin(), h.begin() + t.headerSize);
    std::fill_n(copy.begin() + gpt::kHeaderCrc.offset, gpt::kHeaderCrc.width, 0);
    t.computedHeaderCrc = Crc32(copy);
    t.headerCheck = Check(t.headerCrc, t.computedHeaderCrc);
  } else {
    t.problems.push_back(GptProblem::kHeaderSize);
  }
  if (t.firstUsableLba > t.lastUsableLba) t.problems.push_back(GptProblem::kUsableRange);
  return t;
}

std::uint64_t GptArraySectors(const GptTable& t, SectorNumber totalSectors) {
  if (!EntrySizeKnown(t)) return 0;
  // The smallest of the three limits wins, so a damaged count cannot force a huge buffer in
  // ReadGptTable.
  return std::min({WantedSectors(t), SectorsOnDrive(t, totalSectors), std::uint64_t{kMaxGptArraySectors}});
}

void DecodeGptArray(std::span<const std::uint8_t> array, SectorNumber totalSectors, GptTable& t) {
  if (!EntrySizeKnown(t)) {
    t.problems.push_back(GptProblem::kEntrySize);
    return;
  }
  const std::uint64_t sectors = array.size() / kSectorBytes;
  const std::uint64_t wanted = WantedSectors(t);
  const std::uint64_t onDrive = SectorsOnDrive(t, totalSectors);
  // Only whole entries count: 10 sectors hold 5120 bytes, so 40 entries of 128 bytes.
  t.entriesRead = std::min<std::uint64_t>(t.entryCount, sectors * kSectorBytes / t.entrySize);
  // The CRC can be compared only when every sector was read. It covers count times size bytes, not
  // the rest of the last sector: 640 of 1024 bytes for 5 entries.
  if (sectors == wanted) {
    t.computedArrayCrc = Crc32(array.first(std::uint64_t{t.entryCount} * t.entrySize));
    t.arrayCheck = Check(t.arrayCrc, t.computedArrayCrc);
  } else {
    // Names the limit that did the cutting. With 5000 sectors wanted and 3000 on the drive, the
    // fixed bound of 2048 cut first, so the array is too large; with 1000 on the drive, it runs
    // past the end.
    t.problems.push_back(onDrive < wanted && onDrive <= kMaxGptArraySectors ? GptProblem::kArrayPastDrive
                                                                            : GptProblem::kArrayTooLarge);
  }
  ReadEntries(array, t);
}

GptTable ReadGptTable(std::span<const std::uint8_t> header, DiskServices& disk, SectorNumber totalSectors) {
  GptTable t = DecodeGptHeader(header);
  std::vector<std::uint8_t> array(GptArraySectors(t, totalSectors) * kSectorBytes);
  // An empty array needs no read, but still goes to DecodeGptArray, which records the reason if
  // there is one. After a failed read the header's fields are returned without entries.
  if (!array.empty() &&
      disk.ReadSectors(static_cast<SectorNumber>(t.arrayLba), static_cast<std::uint32_t>(array.size() / kSectorBytes),
                       array.data()) != kStatusOk) {
    t.problems.push_back(GptProblem::kArrayUnread);
    return t;
  }
  DecodeGptArray(array, totalSectors, t);
  return t;
}

}  // namespace glim2
