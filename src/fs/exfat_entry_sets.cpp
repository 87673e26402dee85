#include "fs/exfat_entry_sets.h"

#include <algorithm>
#include <utility>

#include "base/cp866.h"
#include "base/sector.h"
#include "fs/exfat_fields.h"

namespace glim2 {
namespace {

bool IsSecondary(std::uint8_t type) { return (type & exfat::kSecondary) != 0; }

// The bitmap, the up-case table and the label have no secondaries.
bool StandsAlone(std::uint8_t inUse) {
  return inUse == exfat::kAllocationBitmap || inUse == exfat::kUpcaseTable || inUse == exfat::kVolumeLabel;
}

// The entries of one sector, read by number.
struct Entries {
  std::span<const std::uint8_t> sector;
  int count = kSectorSize / exfat::kEntrySize;

  int Count() const { return count; }
  std::uint8_t TypeAt(int entry) const { return static_cast<std::uint8_t>(Read(entry, exfat::kEntryType)); }
  std::uint32_t Read(int entry, Field field) const { return ReadLe(sector, Within(exfat::kEntrySize * entry, field)); }
  std::uint64_t Read64(int entry, Field field) const {
    return ReadLe64(sector, Within(exfat::kEntrySize * entry, field));
  }
  std::vector<std::uint16_t> Units(int entry, Field field) const {
    std::vector<std::uint16_t> units;
    for (int i = 0; i + 1 < field.width; i += 2)
      units.push_back(static_cast<std::uint16_t>(ReadLe(sector, exfat::kEntrySize * entry + field.offset + i, 2)));
    return units;
  }
};

// The name without the padding of its last entry: `length` characters when
// it is known, else up to the first 0.
std::vector<std::uint16_t> NameUnits(std::vector<std::uint16_t> units, std::optional<std::uint8_t> length) {
  std::size_t keep = length ? std::min<std::size_t>(units.size(), *length)
                            : static_cast<std::size_t>(std::find(units.begin(), units.end(), 0) - units.begin());
  units.resize(keep);
  return units;
}
std::string NameOf(std::vector<std::uint16_t> units, std::optional<std::uint8_t> length) {
  return Cp866FromUtf16(NameUnits(std::move(units), length));
}

// A set while its entries are read: the name comes in parts.
struct SetReading {
  ExFatEntrySet set;
  std::vector<std::uint16_t> name;
  std::optional<std::uint8_t> nameLength;
};

// The fields of the primary entry at `entry`; how many secondaries it claims.
int TakePrimary(SetReading& r, const Entries& e, int entry) {
  const std::uint8_t inUse = e.TypeAt(entry) | exfat::kInUse;
  ExFatEntrySet& set = r.set;
  if (inUse == exfat::kFile) {
    set.file = true;
    set.attributes = static_cast<std::uint16_t>(e.Read(entry, exfat::kFileAttributes));
    set.modified = ExFatTimeOf(e.Read(entry, exfat::kLastModifiedTimestamp),
                               static_cast<std::uint8_t>(e.Read(entry, exfat::kLastModified10msIncrement)));
    set.accessed = ExFatTimeOf(e.Read(entry, exfat::kLastAccessedTimestamp), 0);
  } else if (inUse == exfat::kAllocationBitmap || inUse == exfat::kUpcaseTable) {
    set.firstCluster = e.Read(entry, exfat::kFirstCluster);
    set.dataLength = e.Read64(entry, exfat::kDataLength);
  } else if (inUse == exfat::kVolumeLabel) {
    std::uint32_t count = std::min<std::uint32_t>(e.Read(entry, exfat::kCharacterCount), 11);
    set.name = NameOf(e.Units(entry, exfat::kVolumeLabelText), static_cast<std::uint8_t>(count));
  }
  return StandsAlone(inUse) ? 0 : static_cast<int>(e.Read(entry, exfat::kSecondaryCount));
}

// The fields a secondary entry adds to its set.
void TakeSecondary(SetReading& r, const Entries& e, int entry) {
  const std::uint8_t inUse = e.TypeAt(entry) | exfat::kInUse;
  ExFatEntrySet& set = r.set;
  if (inUse == exfat::kStreamExtension) {
    set.file = true;
    set.noFatChain = (e.Read(entry, exfat::kGeneralSecondaryFlags) & exfat::kNoFatChain) != 0;
    r.nameLength = static_cast<std::uint8_t>(e.Read(entry, exfat::kNameLength));
    set.firstCluster = e.Read(entry, exfat::kFirstCluster);
    set.dataLength = e.Read64(entry, exfat::kDataLength);
    set.validDataLength = e.Read64(entry, exfat::kValidDataLength);
  } else if (inUse == exfat::kFileName) {
    set.file = true;
    std::vector<std::uint16_t> part = e.Units(entry, exfat::kFileNamePart);
    r.name.insert(r.name.end(), part.begin(), part.end());
  }
}

// The set that begins at `entry`, which is left on the entry after it. A
// primary entry opens a set of its own secondaries; secondaries at the start
// of the sector are the rest of a set begun before it.
ExFatEntrySet SetAt(const Entries& e, int& entry) {
  SetReading r;
  r.set.type = e.TypeAt(entry);
  r.set.firstEntry = entry;
  int secondaries = IsSecondary(r.set.type) ? e.Count() : TakePrimary(r, e, entry++);
  for (int taken = 0; taken < secondaries && entry < e.Count() && IsSecondary(e.TypeAt(entry)); ++taken)
    TakeSecondary(r, e, entry++);
  if (r.set.file) {
    r.set.nameUnits = NameUnits(r.name, r.nameLength);
    r.set.name = Cp866FromUtf16(r.set.nameUnits);
  }
  return r.set;
}

}  // namespace

ExFatTime ExFatTimeOf(std::uint32_t t, std::uint8_t tenMs) {
  return {t >> 16 & 31, t >> 21 & 15, 1980 + (t >> 25), t >> 11 & 31, t >> 5 & 63, (t & 31) * 2 + tenMs / 100u};
}

bool ExFatEntrySet::Deleted() const { return (type & exfat::kInUse) == 0; }

std::vector<ExFatEntrySet> ExFatEntrySets(std::span<const std::uint8_t> sector) {
  return ExFatEntrySets(sector, kSectorSize / exfat::kEntrySize);
}

std::vector<ExFatEntrySet> ExFatEntrySets(std::span<const std::uint8_t> bytes, int entries) {
  const Entries e{bytes, entries};
  std::vector<ExFatEntrySet> sets;
  for (int entry = 0; entry < e.Count() && e.TypeAt(entry) != exfat::kEndOfDirectory;) sets.push_back(SetAt(e, entry));
  return sets;
}

}  // namespace glim2
