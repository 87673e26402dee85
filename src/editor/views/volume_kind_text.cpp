/*
 * Turns a recognised volume signature into the code page 866 text the views print. ReadVolumeKind
 * gets the signature from the drive; the other functions only format it, looking its type up in
 * kKinds and passing text that came from the volume through Shown. VolumeKindText joins the pieces
 * and shortens them to a width. A type absent from the table still shows as its own name, without
 * a description.
 */
#include "editor/views/volume_kind_text.h"

#include <array>
#include <string_view>

#include "base/cp866.h"

namespace glim2 {
namespace {

// A kind as blkid names it, the name the screen gives it (the version added
// where it tells the kinds apart) and what it is.
struct KindWords {
  std::string_view type;
  std::string_view name;  // empty: the version is the name (FAT12/16/32)
  bool withVersion;
  std::string_view description;  // UTF-8 in the source
};
// The size must equal the number of rows: a larger one would add rows with an empty type, and
// WordsOf would match them to a volume with no signature.
constexpr std::array<KindWords, 23> kKinds = {{
    {"vfat", "", false, "файловая система FAT"},
    {"exfat", "exFAT", false, "файловая система exFAT"},
    {"ntfs", "NTFS", false, "файловая система NTFS"},
    {"ext2", "ext2", false, "файловая система Linux"},
    {"ext3", "ext3", false, "файловая система Linux"},
    {"ext4", "ext4", false, "файловая система Linux"},
    {"ext4dev", "ext4dev", false, "файловая система Linux"},
    {"jbd", "jbd", false, "внешний журнал ext3/ext4"},
    {"xfs", "XFS", false, "файловая система XFS"},
    {"btrfs", "Btrfs", false, "файловая система Btrfs"},
    {"swap", "swap", false, "раздел подкачки"},
    {"LVM2_member", "LVM2", false, "физический том LVM"},
    {"crypto_LUKS", "LUKS", true, "зашифрованный том"},
    {"linux_raid_member", "RAID ", true, "часть программного RAID Linux"},
    {"iso9660", "ISO 9660", false, "файловая система компакт-диска"},
    {"udf", "UDF", false, "файловая система UDF"},
    {"hfsplus", "HFS+", false, "файловая система macOS"},
    {"apfs", "APFS", false, "контейнер APFS"},
    {"BitLocker", "BitLocker", false, "зашифрованный том Windows"},
    {"zfs_member", "ZFS", false, "часть пула ZFS"},
    {"f2fs", "F2FS", false, "файловая система F2FS"},
    {"squashfs", "SquashFS", false, "сжатая файловая система"},
    {"squashfs3", "SquashFS 3", false, "сжатая файловая система"},
}};

const KindWords* WordsOf(const VolumeSignature& s) {
  for (const KindWords& k : kKinds)
    if (k.type == s.type) return &k;
  return nullptr;
}

// UTF-8 from the volume as code page 866, with the console's controls shown as ".".
std::string Shown(const std::string& utf8) {
  // Controls are sought after the conversion, since the console acts on the code page 866 bytes.
  // Each is replaced one for one, so the length stays as converted.
  std::string text = Cp866FromUtf8(utf8);
  for (char& c : text)
    if (IsConsoleControl(static_cast<std::uint8_t>(c))) c = '.';
  return text;
}

}  // namespace

VolumeSignature ReadVolumeKind(Program& program, SectorNumber first, SectorNumber count) {
  return RecogniseVolume(DriveVolumeReader(program.disk, program.drive.totalSectors, first, count));
}

std::string VolumeKindName(const VolumeSignature& s) {
  const KindWords* k = WordsOf(s);
  if (!k) return s.type.empty() ? std::string() : Shown(s.type);
  if (k->name.empty()) return Shown(s.version.empty() ? "FAT" : s.version);
  // A LUKS volume of version "2" becomes "LUKS2"; the name "RAID " ends in a space to part it from
  // its version.
  return std::string(k->name) + (k->withVersion ? Shown(s.version) : std::string());
}

std::string VolumeKindDescription(const VolumeSignature& s) {
  const KindWords* k = WordsOf(s);
  return k ? DosText(k->description) : std::string();
}

std::string VolumeLabelText(const VolumeSignature& s) { return Shown(s.label); }
std::string VolumeUuidText(const VolumeSignature& s) { return Shown(s.uuid); }

std::string VolumeKindText(const VolumeSignature& s, std::size_t width) {
  if (s.type.empty()) return {};
  const std::string name = VolumeKindName(s), description = VolumeKindDescription(s);
  const std::string label = s.label.empty() ? "" : ", метка \""_dos + VolumeLabelText(s) + "\"";
  const std::string uuid = s.uuid.empty() ? "" : ", UUID " + VolumeUuidText(s);
  const std::string end = description.empty() ? "" : ": " + description;
  // Longest first, one byte being one screen cell. With a 36-character UUID, no label and a width
  // of 60, "LUKS2" makes 67 characters in the first form, so the second, 24 long, is taken.
  for (const std::string& text : {name + label + uuid + end, name + label + end, name + end})
    if (text.size() <= width) return text;
  return (name + end).substr(0, width);
}

}  // namespace glim2
