// exFAT directory entry sets as values: what one sector holds of each set, a
// file or folder with its stream extension and name entries, the allocation
// bitmap, the up-case table, the volume label, or any other entry by its
// type; up to the first entry of type 00h.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace glim2 {

// A timestamp's fields (the seconds with its 10-millisecond part added).
struct ExFatTime {
  std::uint32_t day = 0;
  std::uint32_t month = 0;
  std::uint32_t year = 0;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
};
ExFatTime ExFatTimeOf(std::uint32_t timestamp, std::uint8_t tenMs);

struct ExFatEntrySet {
  // The type of its first entry in the sector: the primary, or a secondary
  // whose primary lies before the sector.
  std::uint8_t type = 0;
  int firstEntry = 0;  // where it begins among the entries given
  bool file = false;  // a file or folder (85h), or the rest of one begun before the sector
  // A file's name or the volume label, code page 866: "?" for a character it
  // lacks and for the console's controls.
  std::string name;
  std::vector<std::uint16_t> nameUnits;  // a file's name as it stands (UTF-16), for a host file
  std::optional<std::uint16_t> attributes;
  std::optional<std::uint64_t> dataLength;
  std::optional<std::uint64_t> validDataLength;  // a stream's bytes written; zeros after them
  std::optional<std::uint32_t> firstCluster;
  std::optional<bool> noFatChain;
  std::optional<ExFatTime> modified;
  std::optional<ExFatTime> accessed;

  bool Deleted() const;  // the first entry's in-use bit is clear
};
std::vector<ExFatEntrySet> ExFatEntrySets(std::span<const std::uint8_t> sector);
// The same over `entries` entries of `bytes` (several sectors), to read a set
// that a sector boundary cuts.
std::vector<ExFatEntrySet> ExFatEntrySets(std::span<const std::uint8_t> bytes, int entries);

}  // namespace glim2
