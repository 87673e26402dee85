// The sector as exFAT directory entries: one row per entry set (a file or
// folder with its stream extension and name entries; the allocation bitmap,
// the up-case table, the volume label), up to the first entry of type 00h.
// Enter jumps to a row's first cluster, Ctrl-Enter to its FAT entry, as the
// FAT directory view does; F9 "4" opens it when the layout is exFAT's.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/program.h"

namespace glim2 {

// One row: what the sector holds of one entry set.
struct ExFatDirectoryRow {
  std::string name;   // code page 866; "?" for what it lacks
  bool file = false;  // a file or folder (85h), or the rest of one begun before the sector
  bool deleted = false;
  std::optional<std::uint16_t> attributes;
  std::optional<std::uint64_t> dataLength;
  std::optional<std::uint32_t> firstCluster;
  std::optional<bool> noFatChain;
  std::optional<std::uint32_t> modified;  // timestamp, with the 10 ms part below
  std::uint8_t modified10ms = 0;
};
std::vector<ExFatDirectoryRow> ExFatDirectoryRows(const Sector& sector);

// UTF-16LE code units as code page 866, "?" for a character it lacks.
std::string Cp866FromUtf16(const std::vector<std::uint16_t>& units);
// "DD.MM.YYYY HH:MM:SS" of an exFAT timestamp and its 10-millisecond part.
std::string ExFatTimestampText(std::uint32_t timestamp, std::uint8_t tenMs);

void ExFatDirectoryView(Program& program);

}  // namespace glim2
