#include "fs/long_names.h"

#include <algorithm>
#include <string_view>

#include "base/le_fields.h"
#include "fs/directory_entry.h"

namespace glim2 {
namespace {

constexpr Field kOrder{0x00, 1};
constexpr Field kType{0x0C, 1};
constexpr Field kChecksum{0x0D, 1};
constexpr std::uint8_t kLastPart = 0x40;
constexpr std::uint8_t kOrderBits = 0x3F;
// 255 characters at most, 13 an entry.
constexpr int kMostParts = 20;
// Where the 13 characters of an entry lie: 5, 6 and 2 of them.
constexpr Field kParts[] = {{0x01, 10}, {0x0E, 12}, {0x1C, 4}};

std::uint8_t Rotated(std::uint8_t sum) { return static_cast<std::uint8_t>((sum & 1) << 7 | sum >> 1); }

// What a short name may not begin with: the marks of free and deleted
// entries, a blank, and what no short name holds.
bool ShortNameCharacter(std::uint8_t c) {
  static constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";
  return c > 0x20 && c != 0x7F && c != dirent::kDeletedMark && !(c >= 'a' && c <= 'z') &&
         kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

// The first byte a deleted short name had, found from a checksum: every
// step of the sum can be undone, so exactly one byte gives it.
std::uint8_t FirstByteFor(std::span<const std::uint8_t> shortName, std::uint8_t checksum) {
  std::uint8_t sum = checksum;
  for (std::size_t i = 10; i >= 1; --i) {
    auto before = static_cast<std::uint8_t>(sum - shortName[i]);
    sum = static_cast<std::uint8_t>(before << 1 | before >> 7);
  }
  return sum;
}

struct Entries {
  std::span<const std::uint8_t> bytes;
  std::span<const std::uint8_t> At(std::size_t i) const { return bytes.subspan(i * dirent::kEntrySize, dirent::kEntrySize); }
  std::uint32_t Read(std::size_t i, Field f) const { return ReadLe(At(i), f); }
  bool LongPart(std::size_t i) const {
    return Read(i, dirent::kAttributes) == dirent::kLongNameAttributes && Read(i, kType) == 0;
  }
};

void AppendPart(LongName& name, std::span<const std::uint8_t> entry) {
  for (Field part : kParts)
    for (int at = 0; at < part.width; at += 2) name.push_back(static_cast<std::uint16_t>(ReadLe(entry, part.offset + at, 2)));
}

// The characters up to the 0 that ends them; a padding of FFFFh only after it.
std::optional<LongName> Ended(LongName units) {
  auto end = std::find(units.begin(), units.end(), 0);
  if (end != units.end() && std::any_of(end + 1, units.end(), [](std::uint16_t u) { return u != 0xFFFF; }))
    return std::nullopt;
  units.erase(end, units.end());
  if (units.empty()) return std::nullopt;
  return units;
}

// The set before the short entry at `k`, which is in use.
std::optional<LongName> InUseSet(const Entries& e, std::size_t k, std::uint8_t sum) {
  LongName name;
  for (int order = 1; order <= kMostParts && order <= static_cast<int>(k); ++order) {
    std::size_t i = k - static_cast<std::size_t>(order);
    auto mark = static_cast<std::uint8_t>(e.Read(i, kOrder));
    if (!e.LongPart(i) || (mark & kOrderBits) != order || e.Read(i, kChecksum) != sum) return std::nullopt;
    AppendPart(name, e.At(i));
    if (mark & kLastPart) return Ended(name);
  }
  return std::nullopt;
}

// The set before the deleted short entry at `k`: the deleted long-name
// entries right before it with one checksum, the farthest the last part.
std::optional<LongName> DeletedSet(const Entries& e, std::size_t k) {
  LongName name;
  std::optional<std::uint8_t> sum;
  for (int parts = 0; parts < kMostParts && parts < static_cast<int>(k); ++parts) {
    std::size_t i = k - 1 - static_cast<std::size_t>(parts);
    if (!e.LongPart(i) || e.Read(i, kOrder) != dirent::kDeletedMark) break;
    if (sum && e.Read(i, kChecksum) != *sum) break;
    sum = static_cast<std::uint8_t>(e.Read(i, kChecksum));
    // Every part but the last is full: the part that ends the name is the last.
    if (std::find(name.begin(), name.end(), 0) != name.end()) break;
    AppendPart(name, e.At(i));
  }
  if (!sum || !ShortNameCharacter(FirstByteFor(e.At(k), *sum))) return std::nullopt;
  return Ended(name);
}

}  // namespace

std::uint8_t ShortNameChecksum(std::span<const std::uint8_t> shortName) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 11 && i < shortName.size(); ++i) sum = static_cast<std::uint8_t>(Rotated(sum) + shortName[i]);
  return sum;
}

std::vector<std::optional<LongName>> LongNamesOf(std::span<const std::uint8_t> before,
                                                 std::span<const std::uint8_t> sector) {
  const std::size_t kept = before.size() / dirent::kEntrySize * dirent::kEntrySize;
  std::vector<std::uint8_t> bytes(before.end() - static_cast<std::ptrdiff_t>(kept), before.end());
  const std::size_t first = bytes.size() / dirent::kEntrySize;
  bytes.insert(bytes.end(), sector.begin(), sector.begin() + std::min<std::size_t>(sector.size(), dirent::kEntrySize * dirent::kEntriesPerSector));
  const Entries e{bytes};
  std::vector<std::optional<LongName>> names;
  for (std::size_t k = first; k < bytes.size() / dirent::kEntrySize; ++k) {
    if (e.Read(k, dirent::kAttributes) == dirent::kLongNameAttributes) continue;
    if (e.Read(k, kOrder) == dirent::kDeletedMark)
      names.push_back(DeletedSet(e, k));
    else
      names.push_back(InUseSet(e, k, ShortNameChecksum(e.At(k))));
  }
  return names;
}

}  // namespace glim2
