#include "fs/cluster_folder.h"

#include <algorithm>

#include "base/civil_date.h"
#include "base/cp866.h"
#include "base/le_fields.h"
#include "base/sector.h"
#include "base/utf8.h"
#include "fs/cluster_file.h"
#include "fs/directory_entry.h"
#include "fs/exfat_entry_sets.h"
#include "fs/exfat_fields.h"
#include "fs/extent_bytes.h"
#include "fs/long_names.h"

namespace glim2 {
namespace {

// exFAT allows folders of 256 MiB; FAT's hold at most 65536 entries of 32 bytes.
constexpr std::uint64_t kFolderBytesLimit = std::uint64_t{256} << 20;
constexpr std::uint8_t kVolumeLabelAttribute = 0x08;
constexpr Field kCaseBits{0x0C, 1};
constexpr std::uint8_t kLowerBase = 0x08;
constexpr std::uint8_t kLowerExtension = 0x10;
constexpr std::uint16_t kExFatDirectoryAttribute = 0x10;
// The long-name entries a set may span before its short entry.
constexpr std::size_t kLongNameReach = 21 * dirent::kEntrySize;

// A FAT date and time (2-second steps) as seconds since 1970; none for a date of 0.
std::optional<std::int64_t> FatSeconds(std::uint32_t date, std::uint32_t time) {
  if (date == 0) return std::nullopt;
  int month = std::clamp(static_cast<int>(date >> 5 & 15), 1, 12);
  int day = std::max(static_cast<int>(date & 31), 1);
  std::int64_t days = DaysFromCivil(1980 + (date >> 9), month, day);
  return days * 86400 + (time >> 11) * 3600 + (time >> 5 & 63) * 60 + (time & 31) * 2;
}

std::int64_t ExFatSeconds(const ExFatTime& t) {
  int month = std::clamp(static_cast<int>(t.month), 1, 12);
  int day = std::max(static_cast<int>(t.day), 1);
  return DaysFromCivil(t.year, month, day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// "NAME.EXT" of a short entry's 11 bytes, the blanks that pad them left out,
// each part in lower case where the entry's case bits say so (as systems
// keep "readme.txt" without a long name); a deleted entry's lost first
// character as "_".
std::string ShortName(std::span<const std::uint8_t> entry) {
  const auto caseBits = static_cast<std::uint8_t>(ReadLe(entry, kCaseBits));
  auto trimmed = [](std::span<const std::uint8_t> part, bool lower) {
    std::string text(part.begin(), part.end());
    text.erase(text.find_last_not_of(' ') + 1);
    if (lower)
      for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  std::string name = trimmed(entry.first(8), caseBits & kLowerBase);
  if (!name.empty() && static_cast<std::uint8_t>(name[0]) == dirent::kDeletedMark) name[0] = '_';
  if (!name.empty() && name[0] == 0x05) name[0] = static_cast<char>(dirent::kDeletedMark);
  std::string extension = trimmed(entry.subspan(8, 3), caseBits & kLowerExtension);
  return extension.empty() ? name : name + "." + extension;
}

SectorNumber SectorOfByte(const ExtentBytes& read, std::size_t byte) {
  std::size_t index = byte / kSectorSize;
  return index < read.sectors.size() ? read.sectors[index] : -1;
}

void ListFatEntries(const ExtentBytes& read, FolderListing& listing) {
  std::span<const std::uint8_t> all = read.bytes;
  const std::size_t sectorBytes = std::size_t{dirent::kEntriesPerSector} * dirent::kEntrySize;
  for (std::size_t start = 0; start + sectorBytes <= all.size(); start += sectorBytes) {
    std::span<const std::uint8_t> sector = all.subspan(start, sectorBytes);
    std::size_t reach = std::min(start, kLongNameReach);
    std::vector<std::optional<LongName>> longNames = LongNamesOf(all.subspan(start - reach, reach), sector);
    std::size_t shortIndex = 0;
    for (int k = 0; k < dirent::kEntriesPerSector; ++k) {
      std::span<const std::uint8_t> entry = sector.subspan(std::size_t(k) * dirent::kEntrySize, dirent::kEntrySize);
      auto attributes = static_cast<std::uint8_t>(ReadLe(entry, dirent::kAttributes));
      if (attributes == dirent::kLongNameAttributes) continue;
      const std::optional<LongName>& longName = longNames[shortIndex++];
      if (entry[0] == 0) return;
      if (attributes & kVolumeLabelAttribute) continue;
      FolderEntry e;
      e.deleted = entry[0] == dirent::kDeletedMark;
      if (longName && !longName->empty()) {
        e.name = Cp866FromUtf16(*longName);
        e.hostName = Utf8FromUtf16(*longName);
      } else {
        e.name = ShortName(entry);
        e.hostName = StreamUtf8FromCp866(e.name);
      }
      e.dots = !e.deleted && (e.name == "." || e.name == "..");
      e.kind = attributes & dirent::kDirectoryAttribute ? FolderEntryKind::kFolder : FolderEntryKind::kFile;
      e.number = ReadLe(entry, dirent::kClusterHigh) << 16 | ReadLe(entry, dirent::kClusterLow);
      e.size = e.Folder() ? 0 : ReadLe(entry, dirent::kSize);
      e.validSize = e.size;
      e.modified = FatSeconds(ReadLe(entry, dirent::kWriteDate), ReadLe(entry, dirent::kWriteTime));
      e.accessed = FatSeconds(ReadLe(entry, dirent::kAccessDate), 0);
      e.entrySector = SectorOfByte(read, start + std::size_t(k) * dirent::kEntrySize);
      listing.entries.push_back(std::move(e));
    }
  }
}

void TakeExFatSet(const ExFatEntrySet& set, const ExtentBytes& read, std::size_t firstEntry, FolderListing& listing) {
  if (!set.file || !set.firstCluster) return;
  FolderEntry e;
  e.deleted = set.Deleted();
  e.name = set.name;
  e.hostName = Utf8FromUtf16(set.nameUnits);
  e.kind = set.attributes.value_or(0) & kExFatDirectoryAttribute ? FolderEntryKind::kFolder : FolderEntryKind::kFile;
  e.number = *set.firstCluster;
  e.size = set.dataLength.value_or(0);
  e.validSize = set.validDataLength.value_or(e.size);
  e.noFatChain = set.noFatChain.value_or(false);
  if (set.modified) e.modified = ExFatSeconds(*set.modified);
  if (set.accessed) e.accessed = ExFatSeconds(*set.accessed);
  e.entrySector = SectorOfByte(read, firstEntry * exfat::kEntrySize);
  listing.entries.push_back(std::move(e));
}

// The sets are read a window of entries at a time, as the entry decoder's
// offsets reach 64 KiB; each window begins with a set and takes the sets that
// end inside it.
void ListExFatEntries(const ExtentBytes& read, FolderListing& listing) {
  constexpr std::size_t kWindow = 2047;
  constexpr std::size_t kLongestSet = 1 + 1 + 17;  // a file, its stream and 255 characters of name
  std::span<const std::uint8_t> all = read.bytes;
  std::size_t total = 0;
  while (total < all.size() / exfat::kEntrySize && all[total * exfat::kEntrySize] != exfat::kEndOfDirectory) ++total;
  for (std::size_t base = 0; base < total;) {
    std::size_t count = std::min(kWindow, total - base);
    bool last = base + count == total;
    std::size_t next = base + count;
    for (const ExFatEntrySet& set : ExFatEntrySets(all.subspan(base * exfat::kEntrySize), static_cast<int>(count))) {
      auto first = static_cast<std::size_t>(set.firstEntry);
      if (!last && first > 0 && first + kLongestSet > count) {
        next = base + first;
        break;
      }
      TakeExFatSet(set, read, base + first, listing);
    }
    base = next;
  }
}

}  // namespace

FolderEntry ClusterRootEntry(const DrawnVolume& volume) {
  FolderEntry root;
  root.name = "/";
  root.hostName = "/";
  root.kind = FolderEntryKind::kFolder;
  root.number = volume.layout.kind == kExFat ? volume.rootCluster : 0;
  return root;
}

FolderListing ListClusterFolder(DiskServices& disk, SectorNumber driveSectors, const DrawnVolume& volume,
                                const FolderEntry& folder) {
  FolderListing listing;
  const bool exFat = volume.layout.kind == kExFat;
  // An exFAT folder is its stream's length, unless it is the root, which only its chain bounds.
  const bool root = folder.number == (exFat ? volume.rootCluster : 0) && !folder.deleted;
  ClusterFile file = exFat && !root
                         ? ExFatStreamFile(static_cast<std::uint32_t>(folder.number), folder.size, folder.validSize,
                                           folder.noFatChain, folder.deleted)
                         : FatEntryFile(root ? 0 : static_cast<std::uint32_t>(folder.number), 0, true, folder.deleted);
  if (exFat && root) file.firstCluster = 0;
  std::unique_ptr<ExtentSource> extents = ClusterFileExtents(disk, driveSectors, volume, file);
  ExtentBytes read = ReadExtentBytes(disk, *extents, kFolderBytesLimit);
  if (read.readFailed) listing.problems.push_back("Ошибка чтения папки"_dos);
  if (exFat)
    ListExFatEntries(read, listing);
  else
    ListFatEntries(read, listing);
  return listing;
}

bool LooksLikeClusterFolderSector(std::span<const std::uint8_t> sector, bool exFat) {
  constexpr std::size_t kEntry = 32;
  // exFAT's entry types in use and deleted (bit 7 clear): file, stream, name,
  // bitmap, up-case table, label, GUID, padding and the vendor entries.
  constexpr std::uint8_t kExFatTypes[] = {0x81, 0x82, 0x83, 0x85, 0xA0, 0xA1, 0xA2, 0xC0, 0xC1, 0xE0, 0xE1};
  constexpr std::string_view kNotInNames = "\"*+,./:;<=>?[\\]|";
  if (sector.size() < kEntry || sector[0] == 0) return false;
  for (std::size_t at = 0; at + kEntry <= sector.size(); at += kEntry) {
    std::span<const std::uint8_t> e = sector.subspan(at, kEntry);
    if (e[0] == 0) return true;
    if (exFat) {
      const auto type = static_cast<std::uint8_t>(e[0] | 0x80);
      if (std::find(std::begin(kExFatTypes), std::end(kExFatTypes), type) == std::end(kExFatTypes)) return false;
      continue;
    }
    const std::uint8_t attributes = e[11];
    if (attributes == 0x0F) continue;  // a long-name entry
    if (attributes & 0xC0) return false;
    // "." and ".." stand as they are; other names in the short form's characters.
    const bool dots = e[0] == '.' && (e[1] == ' ' || (e[1] == '.' && e[2] == ' '));
    for (std::size_t i = dots ? 11 : 0; i < 11; ++i)
      if ((e[i] < 0x20 && !(i == 0 && e[i] == 0x05)) ||
          kNotInNames.find(static_cast<char>(e[i])) != std::string_view::npos)
        return false;
  }
  return true;
}

}  // namespace glim2
