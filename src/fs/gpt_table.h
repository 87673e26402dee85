// A GUID partition table as the GPT view shows it: the header's fields, the
// CRCs it stores and the ones computed, the entries in use, and what is wrong
// with it in words. Nothing read here reaches outside the header sector, the
// array read from the drive or a fixed bound on that array.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/crc_check.h"

namespace glim2 {

// At most this much of an entry array is read: 8192 entries of 128 bytes.
constexpr std::uint32_t kMaxGptArraySectors = 2048;

// What is wrong with a table, as the decoder finds it.
enum class GptProblem : std::uint8_t {
  kNoSignature,     // no "EFI PART"
  kHeaderSize,      // outside 92 to 512: the header CRC is not checked
  kUsableRange,     // the first usable LBA lies past the last
  kEntrySize,       // not 128 times a power of two: no entry is read
  kArrayPastDrive,  // the array runs past the drive's end: entriesRead of entryCount
  kArrayTooLarge,   // the array is more than is read of one: entriesRead of entryCount
  kArrayUnread,     // the drive failed to read the array
};

struct GptEntry {
  std::uint64_t index = 0;  // from 1, its place in the array
  std::string typeGuid;     // text form
  std::uint64_t firstLba = 0;
  std::uint64_t lastLba = 0;
  std::string name;  // code page 866
};

struct GptTable {
  std::uint32_t revision = 0;
  std::uint32_t headerSize = 0;
  std::uint32_t headerCrc = 0;
  std::uint32_t computedHeaderCrc = 0;
  CrcCheck headerCheck = CrcCheck::kNotChecked;
  std::uint64_t currentLba = 0;
  std::uint64_t backupLba = 0;
  std::uint64_t firstUsableLba = 0;
  std::uint64_t lastUsableLba = 0;
  std::string diskGuid;
  std::uint64_t arrayLba = 0;
  std::uint32_t entryCount = 0;
  std::uint32_t entrySize = 0;
  std::uint32_t arrayCrc = 0;
  std::uint32_t computedArrayCrc = 0;
  CrcCheck arrayCheck = CrcCheck::kNotChecked;
  std::uint64_t entriesRead = 0;     // entries of the array examined
  std::vector<GptEntry> entries;     // those in use (type GUID not zero), in order
  std::vector<GptProblem> problems;  // in the order found; the view words them
};

// The 16 bytes of a GUID as text: 8-4-4-4-12 upper-case hex digits, the first
// three groups little-endian as the format stores them.
std::string GuidText(std::span<const std::uint8_t> bytes);
// A UTF-16LE name of at most `bytes.size()` bytes, up to its 0 terminator, in
// code page 866: "?" for a character it lacks, "." for the console's controls.
std::string GptNameText(std::span<const std::uint8_t> bytes);

// The table of the header sector alone: its fields, its CRC checked, what
// is wrong with it.
GptTable DecodeGptHeader(std::span<const std::uint8_t> header);
// The sectors of the entry array to read from `arrayLba`: what the header
// asks for, within the drive of `totalSectors` and kMaxGptArraySectors; 0
// for entries of a size the format does not know.
std::uint64_t GptArraySectors(const GptTable& header, SectorNumber totalSectors);
// Adds what `array` holds (the whole sectors read from `arrayLba`): the
// entries in use, the array's CRC when it was read whole, and why not.
void DecodeGptArray(std::span<const std::uint8_t> array, SectorNumber totalSectors, GptTable& table);

// The table whose header is `header` (one sector), its array read through
// `disk` from a drive of `totalSectors`.
GptTable ReadGptTable(std::span<const std::uint8_t> header, DiskServices& disk, SectorNumber totalSectors);

}  // namespace glim2
