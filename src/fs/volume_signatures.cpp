#include "fs/volume_signatures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/crc32.h"
#include "base/le_fields.h"
#include "base/md5.h"
#include "base/utf8.h"
#include "disk/sector_peek.h"

namespace glim2 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The most any one structure is read as: a directory cluster, a B-tree node.
constexpr std::size_t kMaxRead = 1 << 20;
// What most signatures lie in: the first 68 KiB (the boot sector, the
// superblocks at 1 KiB and 4 KiB, the swap pages, ISO 9660's descriptors at
// 32 KiB and Btrfs's superblock at 64 KiB), read once.
constexpr std::size_t kHeadBytes = 0x11000;

// The volume, read through its reader, its head kept.
class Volume {
 public:
  explicit Volume(const VolumeReader& reader) : size(reader.size), reader_(reader) {
    head_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadBytes)));
    if (!reader_.read || !reader_.read(0, head_)) head_.clear();
  }

  // `length` bytes from `offset`; none when any of them lies past the end or cannot be read.
  Bytes Read(std::uint64_t offset, std::size_t length) const {
    if (length == 0 || length > kMaxRead || offset > size || length > size - offset) return {};
    if (offset + length <= head_.size())
      return Bytes(head_.begin() + static_cast<std::ptrdiff_t>(offset),
                   head_.begin() + static_cast<std::ptrdiff_t>(offset + length));
    Bytes bytes(length);
    if (!reader_.read || !reader_.read(offset, bytes)) return {};
    return bytes;
  }

  const std::uint64_t size;

 private:
  const VolumeReader& reader_;
  Bytes head_;
};

std::uint32_t Le(const Bytes& b, std::size_t at, std::size_t width) { return ReadLe(b, at, width); }
std::uint64_t Le64(const Bytes& b, std::size_t at) { return Le(b, at, 4) | std::uint64_t{Le(b, at + 4, 4)} << 32; }
std::uint32_t Be(const Bytes& b, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = value << 8 | (at + i < b.size() ? b[at + i] : 0u);
  return value;
}
std::uint64_t Be64(const Bytes& b, std::size_t at) { return std::uint64_t{Be(b, at, 4)} << 32 | Be(b, at + 4, 4); }

bool Is(const Bytes& b, std::size_t at, std::string_view magic) {
  return at <= b.size() && magic.size() <= b.size() - at && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

bool AllZero(const Bytes& b, std::size_t at, std::size_t length) {
  for (std::size_t i = at; i < at + length && i < b.size(); ++i)
    if (b[i] != 0) return false;
  return true;
}

// A text field up to its first 0, without the blanks that pad it.
std::string Text(const Bytes& b, std::size_t at, std::size_t length) {
  std::string text;
  for (std::size_t i = at; i < at + length && i < b.size() && b[i] != 0; ++i) text += static_cast<char>(b[i]);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// UTF-16 of `units` code units (or up to a 0) as UTF-8, trailing blanks dropped.
std::string Utf16Text(const Bytes& b, std::size_t at, std::size_t units, bool bigEndian) {
  std::vector<std::uint16_t> text;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint16_t unit = static_cast<std::uint16_t>(bigEndian ? Be(b, at + 2 * i, 2) : Le(b, at + 2 * i, 2));
    if (unit == 0) break;
    text.push_back(unit);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return Utf8FromUtf16(text);
}

std::string Hex(std::uint64_t value, int digits, bool upper = false) {
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits; i-- > 0; value >>= 4) text[static_cast<std::size_t>(i)] = alphabet[value & 0xF];
  return text;
}

// 16 bytes as 8-4-4-4-12 lower-case hex; empty when all are 0.
std::string UuidText(const std::uint8_t* u) {
  std::string text;
  bool any = false;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += Hex(u[i], 2);
    any = any || u[i] != 0;
  }
  return any ? text : std::string();
}
std::string UuidAt(const Bytes& b, std::size_t at) {
  if (at > b.size() || b.size() - at < 16) return {};
  return UuidText(b.data() + at);
}

// A 32-bit serial number as FAT and exFAT print it: "1234-ABCD".
std::string SerialText(std::uint32_t serial) {
  return Hex(serial >> 16, 4, true) + "-" + Hex(serial & 0xFFFF, 4, true);
}

bool PowerOfTwo(std::uint64_t v, std::uint64_t low, std::uint64_t high) {
  return v >= low && v <= high && (v & (v - 1)) == 0;
}

// Linux MD RAID: the 0.90 superblock 64 KiB from the end (on a 64 KiB
// boundary), the 1.0 one 8 KiB from the end, 1.1 at 0 and 1.2 at 4 KiB.
constexpr std::uint32_t kMdMagic = 0xA92B4EFC;

bool Md090(const Volume& v, std::uint64_t at, VolumeSignature& s) {
  Bytes b = v.Read(at, 4096);
  if (b.empty() || Le(b, 0, 4) != kMdMagic || Le(b, 4, 4) != 0) return false;
  std::uint32_t minor = Le(b, 8, 4);
  std::array<std::uint8_t, 16> uuid{};
  // The words as numbers, most significant byte first, as mdadm prints them.
  const std::array<std::size_t, 4> words = {0x14, 0x34, 0x38, 0x3C};
  for (std::size_t w = 0; w < (minor >= 90 ? 4u : 1u); ++w)
    for (std::size_t i = 0; i < 4; ++i) uuid[4 * w + i] = b[words[w] + 3 - i];
  s = {"linux_raid_member", "0." + std::to_string(minor) + "." + std::to_string(Le(b, 12, 4)), "",
       UuidText(uuid.data())};
  return true;
}

// Its checksum blkid leaves unchecked, and so does this: a member whose
// superblock is damaged is still named what it was.
bool Md1(const Volume& v, std::uint64_t at, const char* version, VolumeSignature& s) {
  Bytes b = v.Read(at, 256);
  if (b.empty() || Le(b, 0, 4) != kMdMagic || Le(b, 4, 4) != 1 || Le64(b, 0x90) != at / 512) return false;
  s = {"linux_raid_member", version, Text(b, 0x20, 32), UuidAt(b, 0x10)};
  return true;
}

bool RaidMember(const Volume& v, VolumeSignature& s) {
  constexpr std::uint64_t kReserved = 0x10000;
  if (v.size > kReserved) {
    if (Md090(v, (v.size & ~(kReserved - 1)) - kReserved, s)) return true;
    if (Md1(v, (((v.size >> 9) - 16) & ~std::uint64_t{7}) << 9, "1.0", s)) return true;
  }
  return Md1(v, 0, "1.1", s) || Md1(v, 4096, "1.2", s);
}

// LVM2: a label "LABELONE" in one of the first four sectors, CRC-checked, and
// the physical volume's UUID of 32 characters after it, grouped 6-4-4-4-4-4-6.
bool Lvm2Member(const Volume& v, VolumeSignature& s) {
  for (std::uint64_t sector = 0; sector < 4; ++sector) {
    Bytes b = v.Read(sector * 512, 512);
    if (!Is(b, 0, "LABELONE") || !Is(b, 0x18, "LVM2 001") || Le64(b, 8) != sector) continue;
    // LVM's CRC is CRC-32 from F597A6CFh without the final inversion.
    if (~Crc32(b.data() + 0x14, 512 - 0x14, ~0xF597A6CFu) != Le(b, 0x10, 4)) continue;
    std::uint32_t at = Le(b, 0x14, 4);
    if (at > 512 - 32) continue;
    std::string uuid;
    for (int i = 0; i < 32; ++i) {
      if (i == 6 || i == 10 || i == 14 || i == 18 || i == 22 || i == 26) uuid += '-';
      uuid += static_cast<char>(b[at + static_cast<std::uint32_t>(i)]);
    }
    s = {"LVM2_member", "LVM2 001", "", uuid};
    return true;
  }
  return false;
}

// LUKS: the header at 0, or where LUKS2 keeps its second copy.
bool Luks(const Volume& v, VolumeSignature& s) {
  static constexpr std::string_view kPrimary{"LUKS\xBA\xBE", 6};
  static constexpr std::string_view kSecondary{"SKUL\xBA\xBE", 6};
  Bytes b = v.Read(0, 512);
  if (!Is(b, 0, kPrimary)) {
    b.clear();
    for (std::uint64_t at = 0x4000; at <= 0x400000 && b.empty(); at *= 2) {
      Bytes copy = v.Read(at, 512);
      if (Is(copy, 0, kSecondary) && Be(copy, 6, 2) == 2) b = std::move(copy);
    }
    if (b.empty()) return false;
  }
  // A version it does not know is still LUKS, of nothing more that can be said.
  std::uint32_t version = Be(b, 6, 2);
  s = {"crypto_LUKS", std::to_string(version), version == 2 ? Text(b, 0x18, 48) : "",
       version == 1 || version == 2 ? Text(b, 0xA8, 40) : ""};
  return true;
}

// FAT12/16/32: a boot sector whose BIOS parameter block is sound and says
// FAT; the label from the root directory's volume entry, else the boot sector's.
std::string FatRootLabel(const Volume& v, const Bytes& boot, bool fat32) {
  std::uint64_t sectorBytes = Le(boot, 0x0B, 2), reserved = Le(boot, 0x0E, 2), fats = boot[0x10];
  std::uint64_t fatSectors = fat32 ? Le(boot, 0x24, 4) : Le(boot, 0x16, 2);
  std::uint64_t rootSector = reserved + fats * fatSectors;
  std::size_t length = 0;
  if (fat32) {
    std::uint32_t cluster = Le(boot, 0x2C, 4);
    if (cluster < 2) return {};
    rootSector += (cluster - 2) * std::uint64_t{boot[0x0D]};
    length = boot[0x0D] * sectorBytes;
  } else {
    length = Le(boot, 0x11, 2) * std::size_t{32};
  }
  Bytes dir = v.Read(rootSector * sectorBytes, std::min<std::size_t>(length, 0x10000));
  for (std::size_t at = 0; at + 32 <= dir.size() && dir[at] != 0; at += 32) {
    std::uint8_t attributes = dir[at + 11];
    if (dir[at] == 0xE5 || (attributes & 0x0F) == 0x0F || (attributes & 0x18) != 0x08) continue;
    if (dir[at] == 0x05) dir[at] = 0xE5;
    return Text(dir, at, 11);
  }
  return {};
}

bool Vfat(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(0, 512);
  if (b.empty() || (b[0] != 0xEB && b[0] != 0xE9)) return false;
  bool fatText = Is(b, 0x52, "FAT32   ") || Is(b, 0x36, "FAT12   ") || Is(b, 0x36, "FAT16   ") ||
                 Is(b, 0x36, "FAT     ") || Is(b, 3, "MSWIN") || Is(b, 3, "MSDOS");
  std::uint32_t sectorBytes = Le(b, 0x0B, 2), clusterSectors = b[0x0D], reserved = Le(b, 0x0E, 2), fats = b[0x10];
  std::uint8_t media = b[0x15];
  if (!fatText || !PowerOfTwo(sectorBytes, 512, 4096) || !PowerOfTwo(clusterSectors, 1, 128) || reserved == 0 ||
      fats == 0 || fats > 4 || (media != 0xF0 && media < 0xF8))
    return false;
  bool fat32 = Le(b, 0x16, 2) == 0;
  std::uint64_t fatSectors = fat32 ? Le(b, 0x24, 4) : Le(b, 0x16, 2);
  std::uint64_t total = Le(b, 0x13, 2) ? Le(b, 0x13, 2) : Le(b, 0x20, 4);
  std::uint64_t rootSectors = (Le(b, 0x11, 2) * 32 + sectorBytes - 1) / sectorBytes;
  std::uint64_t meta = reserved + fats * fatSectors + rootSectors;
  if (fatSectors == 0 || meta > total) return false;
  std::uint64_t clusters = (total - meta) / clusterSectors;
  s.type = "vfat";
  s.version = fat32 ? "FAT32" : clusters < 4085 ? "FAT12" : "FAT16";
  std::size_t extended = fat32 ? 0x40 : 0x24;  // the drive number, then the extended signature
  s.uuid = SerialText(Le(b, extended + 3, 4));
  s.label = FatRootLabel(v, b, fat32);
  std::string bootLabel = b[extended + 2] == 0x29 ? Text(b, extended + 7, 11) : "";
  if (s.label == "NO NAME")
    s.label.clear();
  else if (s.label.empty() && bootLabel != "NO NAME")
    s.label = bootLabel;
  return true;
}

// Swap: its signature in the last 10 bytes of the first page, whichever page
// size the system that made it had; version 1 has a label and a UUID.
bool Swap(const Volume& v, VolumeSignature& s) {
  for (std::uint64_t page = 4096; page <= 65536; page *= 2) {
    Bytes b = v.Read(0, static_cast<std::size_t>(page));
    if (Is(b, page - 10, "SWAP-SPACE")) {
      s = {"swap", "0", "", ""};
      return true;
    }
    if (!Is(b, page - 10, "SWAPSPACE2")) continue;
    if (Le(b, 0x400, 4) != 1 || Le(b, 0x404, 4) == 0) return false;
    s = {"swap", "1", Text(b, 0x41C, 16), UuidAt(b, 0x40C)};
    return true;
  }
  return false;
}

// XFS: "XFSB" and sizes a superblock can have, big-endian.
bool Xfs(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(0, 512);
  if (!Is(b, 0, "XFSB")) return false;
  std::uint32_t version = Be(b, 0x64, 2) & 0xF;
  if (!PowerOfTwo(Be(b, 4, 4), 512, 65536) || Be64(b, 8) == 0 || Be(b, 0x58, 4) == 0 ||
      !PowerOfTwo(Be(b, 0x66, 2), 512, 32768) || !PowerOfTwo(Be(b, 0x68, 2), 256, 2048) || version < 1 || version > 5)
    return false;
  s = {"xfs", "", Text(b, 0x6C, 12), UuidAt(b, 0x20)};
  return true;
}

// ext2/3/4: one superblock, told apart by its features as blkid tells them:
// a journal makes ext3, a feature that ext3 lacks makes ext4.
bool Ext(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(1024, 1024);
  if (b.empty() || Le(b, 0x38, 2) != 0xEF53) return false;
  std::uint32_t compat = Le(b, 0x5C, 4), incompat = Le(b, 0x60, 4), roCompat = Le(b, 0x64, 4);
  constexpr std::uint32_t kHasJournal = 0x4, kJournalDev = 0x8, kTestFilesystem = 0x4;
  constexpr std::uint32_t kExt2Incompat = 0x2 | 0x10, kExt3Incompat = kExt2Incompat | 0x4,
                          kExt3RoCompat = 0x1 | 0x2 | 0x4;
  if (incompat & kJournalDev) {
    s.type = "jbd";
  } else if (Le(b, 0x160, 4) & kTestFilesystem) {
    s.type = "ext4dev";
  } else if ((roCompat & ~kExt3RoCompat) || (incompat & ~kExt3Incompat)) {
    s.type = "ext4";
  } else {
    s.type = (compat & kHasJournal) ? "ext3" : (incompat & ~kExt2Incompat) ? "ext4" : "ext2";
  }
  s.version = std::to_string(Le(b, 0x4C, 4)) + "." + std::to_string(Le(b, 0x3E, 2));
  s.label = Text(b, 0x78, 16);
  s.uuid = UuidAt(b, 0x68);
  return true;
}

// UDF's d-string: its first byte says 8 or 16 bits a character, its last how
// many bytes are used. As UTF-8.
std::string DString(const Bytes& b, std::size_t at, std::size_t size) {
  if (at + size > b.size() || size < 2) return {};
  std::size_t used = std::min<std::size_t>(b[at + size - 1], size - 1);
  std::vector<std::uint16_t> units;
  std::uint8_t compression = b[at];
  for (std::size_t i = 1; i < used; i += compression == 16 ? 2 : 1)
    units.push_back(static_cast<std::uint16_t>(compression == 16 ? Be(b, at + i, 2) : b[at + i]));
  if (compression != 8 && compression != 16) units.clear();
  while (!units.empty() && (units.back() == ' ' || units.back() == 0)) units.pop_back();
  return Utf8FromUtf16(units);
}

// UDF makes no UUID; blkid takes one from the volume set identifier, which
// begins with 16 hex digits by the standard's advice: the digits as they are,
// or what of them there is and the rest's bytes in hex.
std::string UdfUuid(const std::string& volumeSet) {
  if (volumeSet.size() < 8) return {};
  std::string c = volumeSet.substr(0, 16);
  c.resize(16, '\0');
  std::size_t digits = 0;
  while (digits < 16 && std::isxdigit(static_cast<unsigned char>(c[digits]))) ++digits;
  std::string uuid;
  auto lower = [](char x) { return static_cast<char>(std::tolower(static_cast<unsigned char>(x))); };
  if (digits < 8) {
    for (std::size_t i = 0; i < 8; ++i) uuid += Hex(static_cast<std::uint8_t>(c[i]), 2);
  } else if (digits < 16) {
    for (std::size_t i = 0; i < 8; ++i) uuid += lower(c[i]);
    for (std::size_t i = 8; i < 12; ++i) uuid += Hex(static_cast<std::uint8_t>(c[i]), 2);
  } else {
    for (char x : c) uuid += lower(x);
  }
  return uuid;
}

// A descriptor tag: its identifier, its own location and its checksum.
bool UdfTag(const Bytes& b, std::uint32_t identifier, std::uint64_t location) {
  if (b.size() < 16 || Le(b, 0, 2) != identifier || Le(b, 12, 4) != location) return false;
  std::uint8_t sum = 0;
  for (int i = 0; i < 16; ++i) sum = static_cast<std::uint8_t>(sum + (i == 4 ? 0 : b[static_cast<std::size_t>(i)]));
  return sum == b[4];
}

bool Udf(const Volume& v, VolumeSignature& s) {
  // The volume recognition sequence from 32 KiB: BEA01, then NSR02 or NSR03
  // before TEA01, in descriptors of 2 KiB or of the block size when larger.
  bool recognised = false;
  for (std::uint64_t stride = 2048; stride <= 4096 && !recognised; stride *= 2) {
    bool begun = false;
    for (std::uint64_t n = 0; n < 64 && !recognised; ++n) {
      Bytes d = v.Read(32768 + n * stride, 8);
      if (d.empty() || AllZero(d, 1, 5) || Is(d, 1, "TEA01")) break;
      begun = begun || Is(d, 1, "BEA01");
      recognised = begun && (Is(d, 1, "NSR02") || Is(d, 1, "NSR03"));
    }
  }
  if (!recognised) return false;
  for (std::uint64_t block = 512; block <= 4096; block *= 2) {
    Bytes anchor = v.Read(256 * block, 512);
    if (!UdfTag(anchor, 2, 256)) continue;
    std::uint64_t first = Le(anchor, 20, 4), count = std::min<std::uint64_t>(Le(anchor, 16, 4) / block, 64);
    std::string volume, volumeSet, logical;
    for (std::uint64_t n = first; n < first + count; ++n) {
      Bytes d = v.Read(n * block, 512);
      if (UdfTag(d, 8, n)) break;
      if (UdfTag(d, 1, n)) volume = DString(d, 24, 32), volumeSet = DString(d, 72, 128);
      if (UdfTag(d, 6, n)) logical = DString(d, 84, 128);
    }
    s = {"udf", "", logical.empty() ? volume : logical, UdfUuid(volumeSet)};
    return true;
  }
  return false;
}

// ISO 9660: the primary volume descriptor at 32 KiB; the Joliet label where a
// supplementary descriptor has one; the date the volume was last changed (or
// made) as the UUID.
std::string IsoDate(const Bytes& d, std::size_t at) {
  std::string digits = Text(d, at, 16);
  if (digits.size() != 16 || digits == "0000000000000000") return {};
  std::string uuid;
  for (std::size_t i = 0; i < 16; i += 2) uuid += (i == 0 || i == 2 ? "" : "-") + digits.substr(i, 2);
  return uuid;
}

bool Iso9660(const Volume& v, VolumeSignature& s) {
  Bytes d = v.Read(0x8000, 2048);
  if (!Is(d, 1, "CD001")) return false;
  std::string label = Text(d, 40, 32), joliet;
  std::string uuid = IsoDate(d, 830);
  if (uuid.empty()) uuid = IsoDate(d, 813);
  for (std::uint64_t n = 17; n < 32; ++n) {
    Bytes e = v.Read(n * 2048, 2048);
    if (!Is(e, 1, "CD001") || e[0] == 0xFF) break;
    if (e[0] == 2 && e[88] == '%' && e[89] == '/' && (e[90] == '@' || e[90] == 'C' || e[90] == 'E')) {
      joliet = Utf16Text(e, 40, 16, true);
      break;
    }
  }
  // A Joliet name holds 16 characters: the rest of a longer ISO name that begins alike.
  if (!joliet.empty() && !(label.size() > joliet.size() && label.compare(0, joliet.size(), joliet) == 0))
    label = joliet;
  s = {"iso9660", "", label, uuid};
  return true;
}

// ZFS: at least four uberblocks (00BAB10Ch) in the vdev labels at 0, 256 KiB
// and the two before the end (on a 256 KiB boundary); the pool's name and GUID from the label's XDR name-value list.
constexpr std::uint64_t kZfsLabel = 256 * 1024;

void ZfsNames(const Volume& v, std::uint64_t label, VolumeSignature& s) {
  Bytes b = v.Read(label + 16 * 1024, 4096);
  std::size_t at = 12;  // the list's encoding, version and flags
  while (at + 12 <= b.size()) {
    std::uint32_t size = Be(b, at, 4), nameLength = Be(b, at + 8, 4);
    if (size == 0 || size > b.size() - at || nameLength > size) break;
    std::string name = Text(b, at + 12, nameLength);
    std::size_t value = at + 12 + ((std::size_t{nameLength} + 3) & ~std::size_t{3});
    std::uint32_t type = Be(b, value, 4);
    constexpr std::uint32_t kUint64 = 8, kString = 9;
    if (name == "name" && type == kString)
      s.label = Text(b, value + 12, std::min<std::uint32_t>(Be(b, value + 8, 4), size));
    if (name == "pool_guid" && type == kUint64) s.uuid = std::to_string(Be64(b, value + 8));
    at += size;
  }
}

bool Zfs(const Volume& v, VolumeSignature& s) {
  // blkid looks for none on less than 64 MiB.
  if (v.size < 64 * 1024 * 1024) return false;
  std::uint64_t tail = v.size - v.size % kZfsLabel;
  const std::array<std::uint64_t, 4> labels = {0, kZfsLabel, tail - 2 * kZfsLabel, tail - kZfsLabel};
  int found = 0;
  std::uint64_t version = 0;
  for (std::uint64_t label : labels) {
    Bytes b = v.Read(label + 128 * 1024, 128 * 1024);
    for (std::size_t at = 0; at + 16 <= b.size(); at += 1024) {
      if (Le64(b, at) == 0x00BAB10C) version = Le64(b, at + 8), ++found;
      if (Be64(b, at) == 0x00BAB10C) version = Be64(b, at + 8), ++found;
    }
    if (found >= 4) {
      s = {"zfs_member", std::to_string(version), "", ""};
      ZfsNames(v, label, s);
      return true;
    }
  }
  return false;
}

// HFS+ (or HFSX), alone or inside an HFS wrapper: the volume header at 1 KiB;
// the label is the name of the root folder, the first key of the catalog's
// first leaf node; the UUID is made from the 64-bit volume identifier.
std::string HfsUuid(const Bytes& header) {
  static constexpr std::array<std::uint8_t, 16> kNamespace = {0xb3, 0xe2, 0x0f, 0x39, 0xf2, 0x92, 0x11, 0xd6,
                                                              0x97, 0xa4, 0x00, 0x30, 0x65, 0x43, 0xec, 0xac};
  if (AllZero(header, 0x68, 8)) return {};
  Bytes named(kNamespace.begin(), kNamespace.end());
  named.insert(named.end(), header.begin() + 0x68, header.begin() + 0x70);
  std::array<std::uint8_t, 16> u = Md5(named);
  u[6] = static_cast<std::uint8_t>(0x30 | (u[6] & 0x0F));
  u[8] = static_cast<std::uint8_t>(0x80 | (u[8] & 0x3F));
  return UuidText(u.data());
}

std::string HfsLabel(const Volume& v, std::uint64_t start, const Bytes& h) {
  std::uint64_t block = Be(h, 0x28, 4);
  constexpr std::size_t kCatalogExtents = 0x120;
  Bytes header = v.Read(start + Be(h, kCatalogExtents, 4) * block, 512);
  if (header.empty()) return {};
  std::uint64_t leafCount = Be(header, 14 + 6, 4), firstLeaf = Be(header, 14 + 10, 4),
                nodeSize = Be(header, 14 + 18, 2);
  if (leafCount == 0 || nodeSize < 512) return {};
  // The leaf's block among the catalog's eight extents.
  std::uint64_t leafBlock = firstLeaf * nodeSize / block;
  for (std::size_t e = 0; e < 8; ++e) {
    std::uint64_t extentStart = Be(h, kCatalogExtents + 8 * e, 4), extentBlocks = Be(h, kCatalogExtents + 8 * e + 4, 4);
    if (extentBlocks == 0) return {};
    if (leafBlock >= extentBlocks) {
      leafBlock -= extentBlocks;
      continue;
    }
    Bytes leaf = v.Read(start + (extentStart + leafBlock) * block, static_cast<std::size_t>(nodeSize));
    constexpr std::uint8_t kLeafNode = 0xFF;
    constexpr std::uint32_t kRootParent = 1;
    if (leaf.size() < 22 || Be(leaf, 10, 2) == 0 || leaf[8] != kLeafNode || Be(leaf, 16, 4) != kRootParent) return {};
    return Utf16Text(leaf, 22, std::min<std::uint32_t>(Be(leaf, 20, 2), 255), true);
  }
  return {};
}

bool HfsPlus(const Volume& v, VolumeSignature& s) {
  Bytes h = v.Read(1024, 512);
  std::uint64_t start = 0;
  if (Is(h, 0, "BD") && Is(h, 0x7C, "H+")) {
    // The HFS wrapper: where its embedded volume begins, in its allocation blocks.
    start = Be(h, 0x1C, 2) * std::uint64_t{512} + Be(h, 0x7E, 2) * std::uint64_t{Be(h, 0x14, 4)};
    h = v.Read(start + 1024, 512);
  }
  if (!(Is(h, 0, "H+") && Be(h, 2, 2) == 4) && !(Is(h, 0, "HX") && Be(h, 2, 2) == 5)) return false;
  if (!PowerOfTwo(Be(h, 0x28, 4), 512, std::uint64_t{1} << 31)) return false;
  s = {"hfsplus", "", HfsLabel(v, start, h), HfsUuid(h)};
  return true;
}

// NTFS: "NTFS    " and a boot sector with none of FAT's counts; the label is
// the $VOLUME_NAME attribute of the fourth record of the MFT ($Volume).
std::string NtfsLabel(const Volume& v, const Bytes& boot) {
  std::uint64_t cluster = std::uint64_t{Le(boot, 0x0B, 2)} * boot[0x0D];
  std::int8_t perRecord = static_cast<std::int8_t>(boot[0x40]);
  std::uint64_t recordBytes = perRecord > 0 ? perRecord * cluster : perRecord > -31 ? 1u << -perRecord : 0;
  if (recordBytes < 512 || recordBytes > 65536 || Le64(boot, 0x30) > (v.size / cluster)) return {};
  Bytes r = v.Read(Le64(boot, 0x30) * cluster + 3 * recordBytes, static_cast<std::size_t>(recordBytes));
  if (!Is(r, 0, "FILE")) return {};
  // The update sequence: the last two bytes of every 512 put back.
  std::uint32_t usa = Le(r, 4, 2), usaCount = Le(r, 6, 2);
  for (std::uint32_t i = 1; i < usaCount && usa + 2 * i + 2 <= r.size() && i * 512 <= r.size(); ++i) {
    r[i * 512 - 2] = r[usa + 2 * i];
    r[i * 512 - 1] = r[usa + 2 * i + 1];
  }
  for (std::size_t at = Le(r, 0x14, 2); at + 24 <= r.size();) {
    std::uint32_t type = Le(r, at, 4), length = Le(r, at + 4, 4);
    if (type == 0xFFFFFFFF || length < 24 || length > r.size() - at) break;
    constexpr std::uint32_t kVolumeName = 0x60;
    if (type == kVolumeName && r[at + 8] == 0) {
      std::uint32_t valueLength = Le(r, at + 0x10, 4), valueOffset = Le(r, at + 0x14, 2);
      if (valueOffset > length || valueLength > length - valueOffset) break;
      constexpr std::size_t kMaxName = 128;  // characters of a volume name
      return Utf16Text(r, at + valueOffset, std::min<std::size_t>(valueLength / 2, kMaxName), false);
    }
    at += length;
  }
  return {};
}

bool Ntfs(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(0, 512);
  if (!Is(b, 3, "NTFS    ")) return false;
  std::uint32_t sectorBytes = Le(b, 0x0B, 2), clusterSectors = b[0x0D];
  if (!PowerOfTwo(sectorBytes, 256, 4096) || !PowerOfTwo(clusterSectors, 1, 128)) return false;
  // Reserved sectors, FATs, root entries, sectors, sectors of a FAT, large sectors: all 0.
  if (Le(b, 0x0E, 2) || b[0x10] || Le(b, 0x11, 2) || Le(b, 0x13, 2) || Le(b, 0x16, 2) || Le(b, 0x20, 4)) return false;
  s = {"ntfs", "", NtfsLabel(v, b), Hex(Le64(b, 0x48), 16, true)};
  return true;
}

// SquashFS: "hsqs" and its major version (4 today; older ones blkid names apart).
bool Squashfs(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(0, 96);
  if (Is(b, 0, "hsqs")) {
    std::uint32_t major = Le(b, 28, 2);
    s = {major >= 4 ? "squashfs" : "squashfs3", std::to_string(major) + "." + std::to_string(Le(b, 30, 2)), "", ""};
    return true;
  }
  if (!Is(b, 0, "sqsh")) return false;
  s = {"squashfs3", std::to_string(Be(b, 28, 2)) + "." + std::to_string(Be(b, 30, 2)), "", ""};
  return true;
}

// Btrfs: the superblock at 64 KiB (its CRC-32C unchecked, as blkid leaves it).
bool Btrfs(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(0x10000, 1024);
  if (!Is(b, 0x40, "_BHRfS_M")) return false;
  s = {"btrfs", "", Text(b, 0x12B, 256), UuidAt(b, 0x20)};
  return true;
}

// exFAT: "EXFAT   " and sound shifts; the label from the root directory.
bool ExFat(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(0, 512);
  if (!Is(b, 3, "EXFAT   ")) return false;
  std::uint32_t sectorShift = b[0x6C], clusterShift = b[0x6D];
  if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift || b[0x6E] == 0 || b[0x6E] > 2)
    return false;
  s = {"exfat", std::to_string(b[0x69]) + "." + std::to_string(b[0x68]), "", SerialText(Le(b, 0x64, 4))};
  std::uint32_t root = Le(b, 0x60, 4);
  if (root < 2) return true;
  std::uint64_t sector = Le(b, 0x58, 4) + (std::uint64_t{root - 2} << clusterShift);
  Bytes dir =
      v.Read(sector << sectorShift, std::min<std::size_t>(std::size_t{1} << (sectorShift + clusterShift), 0x10000));
  constexpr std::uint8_t kVolumeLabel = 0x83;
  for (std::size_t at = 0; at + 32 <= dir.size() && dir[at] != 0; at += 32)
    if (dir[at] == kVolumeLabel) {
      s.label = Utf16Text(dir, at + 2, std::min<std::size_t>(dir[at + 1], 11), false);
      break;
    }
  return true;
}

// F2FS: the superblock at 1 KiB; its label in UTF-16.
bool F2fs(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(1024, 1024);
  if (b.empty() || Le(b, 0, 4) != 0xF2F52010) return false;
  std::uint32_t major = Le(b, 4, 2), minor = Le(b, 6, 2);
  s = {"f2fs", std::to_string(major) + "." + std::to_string(minor), "", ""};
  // Version 1.0 kept no label or UUID where later ones do.
  if (major == 1 && minor == 0) return true;
  s.label = Utf16Text(b, 0x7C, 512 - 62, false);
  s.uuid = UuidAt(b, 0x6C);
  return true;
}

// APFS: a container superblock ("NXSB", object type 1, 4 KiB blocks) at 0.
bool Apfs(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(0, 512);
  if (!Is(b, 32, "NXSB") || Le(b, 24, 2) != 1 || Le(b, 28, 2) != 0 || Le(b, 30, 2) != 0 || Le(b, 36, 4) != 4096)
    return false;
  s = {"apfs", "", "", UuidAt(b, 72)};
  return true;
}

// BitLocker: the boot sector of Vista, of Windows 7 and later, or of To Go
// (with its GUID), and the FVE metadata block it points to.
bool BitLocker(const Volume& v, VolumeSignature& s) {
  Bytes b = v.Read(0, 512);
  std::uint64_t metadata = 0;
  static constexpr std::array<std::uint8_t, 16> kToGo = {0x3B, 0xD6, 0x67, 0x49, 0x29, 0x2E, 0xD8, 0x4A,
                                                         0x83, 0x99, 0xF6, 0xA3, 0x39, 0xE3, 0xD0, 0x01};
  if (Is(b, 0, "\xEB\x52\x90-FVE-FS-")) {
    metadata = Le64(b, 0x38) * b[0x0D] * Le(b, 0x0B, 2);
  } else if (Is(b, 0, "\xEB\x58\x90-FVE-FS-")) {
    metadata = Le64(b, 0xB0);
  } else if (Is(b, 0, "\xEB\x58\x90MSWIN4.1") && b.size() >= 0x1B8 &&
             std::equal(kToGo.begin(), kToGo.end(), b.begin() + 0x1A8)) {
    metadata = Le64(b, 0x1B8);
  } else {
    return false;
  }
  if (metadata == 0 || metadata % 64 != 0) return false;
  Bytes m = v.Read(metadata, 64);
  std::uint32_t version = Le(m, 10, 2);
  if (!Is(m, 0, "-FVE-FS-") || (version != 1 && version != 2)) return false;
  s = {"BitLocker", std::to_string(version), "", ""};
  return true;
}

using Probe = bool (*)(const Volume&, VolumeSignature&);
// blkid's order: what spans a whole device (RAID, LVM, LUKS) before what it
// may hold, and FAT after the kinds whose boot sectors resemble its own.
constexpr std::array<Probe, 18> kProbes = {RaidMember, Lvm2Member, Luks,  BitLocker, Vfat, Swap,
                                           Xfs,        Ext,        Udf,   Iso9660,   Zfs,  HfsPlus,
                                           Ntfs,       Squashfs,   Btrfs, ExFat,     F2fs, Apfs};

}  // namespace

VolumeSignature RecogniseVolume(const VolumeReader& reader) {
  Volume v(reader);
  for (Probe probe : kProbes) {
    VolumeSignature s;
    if (probe(v, s)) return s;
  }
  return {};
}

VolumeSignature RecogniseVolumeBytes(std::span<const std::uint8_t> bytes) {
  VolumeReader reader{bytes.size(), [bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
                        if (offset > bytes.size() || into.size() > bytes.size() - offset) return false;
                        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
                        return true;
                      }};
  return RecogniseVolume(reader);
}

VolumeReader DriveVolumeReader(DiskServices& disk, SectorNumber driveSectors, SectorNumber first, SectorNumber count) {
  if (first < 0 || count < 0) count = 0;
  return {static_cast<std::uint64_t>(count) * 512,
          [&disk, driveSectors, first, count](std::uint64_t offset, std::span<std::uint8_t> into) {
            if (into.empty()) return true;
            std::uint64_t firstSector = offset / 512, endSector = (offset + into.size() + 511) / 512;
            if (endSector > static_cast<std::uint64_t>(count)) return false;
            std::vector<std::uint8_t> sectors((endSector - firstSector) * 512);
            if (PeekSectors(disk, driveSectors, first + static_cast<SectorNumber>(firstSector),
                            static_cast<std::uint32_t>(endSector - firstSector), sectors.data()) != kStatusOk)
              return false;
            std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(offset % 512), into.size(), into.begin());
            return true;
          }};
}

}  // namespace glim2
