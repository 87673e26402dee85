// The table of what a sector can be: a row per kind of structure, read by
// the three places that choose a view (the F9 menu, the analyse step after
// a view jumped, and Enter on a partition entry). A row says how the
// structure is recognised, which view shows it and which key of the F9
// menu opens it; what its drawing remembers stands beside it.
//
// To add a kind (a superblock of another file system, say): write its
// decoder in fs/ and its view in editor/views/, then add one row to
// kSectorKinds in sector_kinds.cpp:
//  - `signature` at `at` and/or `test`: how the analyse step knows the
//    sector; a row with neither is opened from the F9 menu alone;
//  - `volumeSector`: where the structure lies counted from its volume's
//    first sector (0 for a boot sector or XFS, 2 for ext, 128 for Btrfs's
//    64 KiB), so that Enter on a partition entry lands on it; kNoPlace for
//    structures found anywhere in a volume (NTFS records);
//  - `menuKey`: the F9 digits 1 to 9 are taken, a new row takes a Latin
//    letter (either case opens it); 0 for none;
//  - its place in the table: when two rows recognise one sector, the
//    earlier one wins, and each row says why it stands where it does.
// A view that remembers its volume does so through the volume registry
// (editor/volume_registry.h), where a new kind adds its geometry type.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

constexpr std::int64_t kNoPlace = -1;

struct SectorKind {
  std::string_view name;
  // Recognised when the bytes at `at` are `signature` (none when empty) and `test` (none when null) holds.
  std::uint16_t at;
  std::string_view signature;
  bool (*test)(std::span<const std::uint8_t> sector);
  std::int64_t volumeSector;  // kNoPlace: not where a volume begins
  char menuKey;               // F9 then this key; 0: none
  ViewEnd (*view)(Program& program);

  bool Recognisable() const { return !signature.empty() || test != nullptr; }
  bool Recognises(std::span<const std::uint8_t> sector) const;
};

std::span<const SectorKind> SectorKinds();

// The kind the analyse step opens for `sector`: the first row that recognises it, or null.
const SectorKind* RecognisedKind(std::span<const std::uint8_t> sector);
// The kind that F9 then `key` opens, or null.
const SectorKind* MenuKind(KeyCode key);

}  // namespace glim2
