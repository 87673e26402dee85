// What a partition holds, against blkid -p: an image of each kind made by its
// own tool (mkfs.*, mkswap, pvcreate and mdadm on loop devices, cryptsetup,
// genisoimage, xorriso, mkudffs, mksquashfs), and the kinds whose tools
// Debian lacks (HFS+, APFS, BitLocker, ZFS) written here from their
// documented headers, which blkid must take for what they are too.
#include "fs/volume_signatures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/le_fields.h"
#include "disk/memory_disk.h"
#include "support/fs_images.h"
#include "support/loop_device.h"

namespace glim2::test {
namespace {

// blkid -p -o export of an image as key -> value, its escapes undone.
std::map<std::string, std::string> Blkid(const TempDir& dir, const std::string& image) {
  std::map<std::string, std::string> values;
  std::string output = dir.Run("blkid -p -o export '" + image + "'").output;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    at = end + 1;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value;
    for (std::size_t i = equals + 1; i < line.size(); ++i)
      value += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
    values[line.substr(0, equals)] = value;
  }
  return values;
}

// The image read as the drive reader reads a partition: piece by piece.
VolumeSignature RecogniseFile(const std::string& image) {
  int fd = ::open(image.c_str(), O_RDONLY);
  if (fd < 0) return {};
  off_t size = ::lseek(fd, 0, SEEK_END);
  VolumeReader reader{static_cast<std::uint64_t>(size), [fd](std::uint64_t offset, std::span<std::uint8_t> into) {
                        return ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset)) ==
                               static_cast<ssize_t>(into.size());
                      }};
  VolumeSignature s = RecogniseVolume(reader);
  ::close(fd);
  return s;
}

void ExpectAsBlkid(const TempDir& dir, const std::string& image, const std::string& type) {
  std::map<std::string, std::string> blkid = Blkid(dir, image);
  ASSERT_EQ(blkid["TYPE"], type) << dir.Run("blkid -p -o export '" + image + "'").output;
  VolumeSignature s = RecogniseFile(image);
  EXPECT_EQ(s.type, blkid["TYPE"]);
  EXPECT_EQ(s.label, blkid["LABEL"]);
  EXPECT_EQ(s.uuid, blkid["UUID"]);
  // Where blkid tells a version of its own (ISO 9660's Joliet, UDF's revision) this tells none.
  if (!s.version.empty()) {
    EXPECT_EQ(s.version, blkid["VERSION"]);
  }
}

struct MadeByTool {
  const char* type;
  const char* tool;
  std::string size;     // of the image, as truncate takes it
  std::string command;  // makes it in IMG
};

// Each image by its own tool; the labels differ from one another so that a
// label read from the wrong place shows.
const std::vector<MadeByTool> kMadeByTool = {
    {"vfat", "mkfs.vfat", "2M", "mkfs.vfat -F 12 -n FAT12LABEL IMG"},
    {"vfat", "mkfs.vfat", "8M", "mkfs.vfat -F 16 -s 1 -n FAT16LABEL IMG"},
    {"vfat", "mkfs.vfat", "40M", "mkfs.vfat -F 32 -s 1 -n FAT32LABEL IMG"},
    {"vfat", "mkfs.vfat", "2M", "mkfs.vfat -F 12 IMG"},
    {"vfat", "mkfs.vfat", "8M", "mkfs.vfat -S 4096 -n FAT4KLABEL IMG"},
    {"exfat", "mkfs.exfat", "8M", "mkfs.exfat -L ExfatLabel IMG"},
    {"exfat", "mkfs.exfat", "8M", "mkfs.exfat -b 4096 -c 64K IMG"},
    {"ntfs", "mkntfs", "8M", "mkntfs -F -Q -L NtfsLabel IMG"},
    {"ext2", "mkfs.ext2", "4M", "mkfs.ext2 -q -F -L Ext2Label IMG"},
    {"ext3", "mkfs.ext3", "8M", "mkfs.ext3 -q -F -L Ext3Label IMG"},
    {"ext4", "mkfs.ext4", "8M", "mkfs.ext4 -q -F -L Ext4Label IMG"},
    {"ext4", "mkfs.ext2", "4M", "mkfs.ext2 -q -F -O extent IMG"},
    {"ext4", "mkfs.ext4", "8M", "mkfs.ext4 -q -F -O ^has_journal -L NoJournal IMG"},
    {"jbd", "mkfs.ext4", "8M", "mkfs.ext4 -q -F -O journal_dev -L JournalLabel IMG"},
    {"xfs", "mkfs.xfs", "300M", "mkfs.xfs -q -f -L XfsLabel IMG"},
    {"xfs", "mkfs.xfs", "300M", "mkfs.xfs -q -f -m crc=0 IMG"},
    {"btrfs", "mkfs.btrfs", "128M", "mkfs.btrfs -q -f -L BtrfsLabel IMG"},
    {"swap", "mkswap", "1M", "mkswap -L SwapLabel IMG"},
    {"swap", "mkswap", "2M", "mkswap -p 65536 -L Swap64k IMG"},
    {"swap", "mkswap", "1M", "mkswap -p 16384 IMG"},
    {"crypto_LUKS", "cryptsetup", "4M",
     "printf key >key && cryptsetup luksFormat -q --type luks1 --pbkdf-force-iterations 1000 --key-file key IMG"},
    {"crypto_LUKS", "cryptsetup", "4M",
     "printf key >key && cryptsetup luksFormat -q --type luks2 --label Luks2Label --pbkdf pbkdf2 "
     "--pbkdf-force-iterations 1000 --luks2-metadata-size 16k --luks2-keyslots-size 1m --key-file key IMG"},
    {"iso9660", "genisoimage", "", "mkdir -p t && echo x >t/a && genisoimage -quiet -J -V IsoLabel -o IMG t"},
    {"iso9660", "genisoimage", "",
     "mkdir -p t && echo x >t/a && genisoimage -quiet -V ALongerIsoLabelThanJolietHolds -J -o IMG t"},
    {"iso9660", "xorriso", "", "mkdir -p t && echo x >t/a && xorriso -as mkisofs -quiet -V XorrisoLabel -o IMG t"},
    {"udf", "genisoimage", "", "mkdir -p t && echo x >t/a && genisoimage -quiet -udf -V BridgeLabel -o IMG t"},
    {"udf", "mkudffs", "4M", "mkudffs --label=UdfLabel IMG >/dev/null"},
    {"udf", "mkudffs", "4M", "mkudffs --blocksize=1024 --media-type=hd --label=Udf1k IMG >/dev/null"},
    {"udf", "mkudffs", "4M", "mkudffs --blocksize=512 --media-type=hd --lvid=Logical --vid=Volume IMG >/dev/null"},
    {"udf", "mkudffs", "8M", "mkudffs --blocksize=4096 --fullvsid=NotHexadecimal IMG >/dev/null"},
    {"udf", "mkudffs", "4M", "mkudffs --fullvsid=0123abcdNotHex IMG >/dev/null"},
    {"f2fs", "mkfs.f2fs", "64M", "mkfs.f2fs -q -f -l F2fsLabel IMG"},
    {"squashfs", "mksquashfs", "", "mkdir -p t && echo x >t/a && mksquashfs t IMG -quiet -noappend >/dev/null"},
};

TEST(VolumeSignatures, EveryKindAsBlkidNamesIt) {
  GLIM2_NEED_TOOLS("blkid", "truncate");
  std::string missing;
  for (const MadeByTool& kind : kMadeByTool) {
    SCOPED_TRACE(kind.command);
    if (MissingTool({kind.tool}) != "") {
      missing += std::string(missing.empty() ? "" : ", ") + kind.tool;
      continue;
    }
    TempDir dir;
    std::string image = dir.File("volume.img");
    if (!kind.size.empty()) dir.Must("truncate -s " + kind.size + " '" + image + "'");
    std::string command = kind.command;
    command.replace(command.find("IMG"), 3, "'" + image + "'");
    dir.Must(command);
    ExpectAsBlkid(dir, image, kind.type);
  }
  if (!missing.empty()) GTEST_SKIP() << missing << " not installed (scripts/lib/packages.sh installs them)";
}

// pvcreate and mdadm want block devices: loop devices over the images, as root.
TEST(VolumeSignatures, PhysicalVolumeOnALoopDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  GLIM2_NEED_TOOLS("blkid", "losetup", "pvcreate", "pvremove");
  TempDir dir;
  std::string image = dir.File("pv.img");
  dir.Must("truncate -s 8M '" + image + "'");
  {
    LoopDevice loop(image);
    ASSERT_FALSE(loop.path.empty()) << "no loop device";
    dir.Must("pvcreate -q -f '" + loop.path + "' 2>&1");
  }
  ExpectAsBlkid(dir, image, "LVM2_member");
  // The label's CRC no longer matching: no physical volume for either.
  std::vector<std::uint8_t> bytes = ReadFileBytes(image);
  bytes[512 + 0x30] ^= 1;
  dir.WriteFile("pv.img", bytes);
  ExpectAsBlkid(dir, image, "");
}

TEST(VolumeSignatures, RaidMembersOfEveryMetadataVersion) {
  if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  GLIM2_NEED_TOOLS("blkid", "losetup", "mdadm");
  if (::access("/proc/mdstat", F_OK) != 0) GTEST_SKIP() << "this kernel has no md driver (no /proc/mdstat)";
  for (const char* metadata : {"0.90", "1.0", "1.1", "1.2"}) {
    SCOPED_TRACE(metadata);
    TempDir dir;
    std::string first = dir.File("a.img"), second = dir.File("b.img");
    dir.Must("truncate -s 4M '" + first + "' '" + second + "'");
    {
      LoopDevice a(first), b(second);
      ASSERT_FALSE(a.path.empty() || b.path.empty()) << "no loop device";
      std::string array = "/dev/md/glim2-test-" + std::to_string(::getpid());
      ToolRun made =
          dir.Run("mdadm --create '" + array + "' --run --quiet --level=1 --raid-devices=2 --metadata=" + metadata +
                  " --name=RaidLabel --homehost=glim2 '" + a.path + "' '" + b.path + "'");
      dir.Run("mdadm --stop '" + array + "'");
      ASSERT_EQ(made.status, 0) << made.output;
    }
    ExpectAsBlkid(dir, first, "linux_raid_member");
  }
}

// Swap of version 0 ("SWAP-SPACE"), which mkswap no longer makes: the
// signature ends the first page, of 4 KiB or of 8 KiB.
TEST(VolumeSignatures, OldSwapAtEitherPageSize) {
  GLIM2_NEED_TOOLS("blkid");
  for (std::size_t page : {4096u, 8192u}) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(1 << 20);
    std::memcpy(bytes.data() + page - 10, "SWAP-SPACE", 10);
    dir.WriteFile("swap.img", bytes);
    ExpectAsBlkid(dir, dir.File("swap.img"), "swap");
  }
}

void Put(std::vector<std::uint8_t>& b, std::size_t at, std::string_view text) {
  std::memcpy(b.data() + at, text.data(), text.size());
}
void PutBe(std::vector<std::uint8_t>& b, std::size_t at, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}
void PutUtf16Be(std::vector<std::uint8_t>& b, std::size_t at, std::string_view ascii) {
  for (std::size_t i = 0; i < ascii.size(); ++i) PutBe(b, at + 2 * i, 2, static_cast<std::uint8_t>(ascii[i]));
}

// HFS+ after Apple's TN1150: the volume header at 1 KiB (block size, the
// catalog file's first extent, the 64-bit identifier in the Finder info), the
// catalog's header node and its first leaf, whose first key is the root
// folder's thread: parent 1, the volume's name.
std::vector<std::uint8_t> HfsPlusImage() {
  constexpr std::size_t kBlock = 4096, kNode = 4096;
  std::vector<std::uint8_t> b(1 << 20);
  Put(b, 1024, "H+");
  PutBe(b, 1024 + 2, 2, 4);
  PutBe(b, 1024 + 0x28, 4, kBlock);
  PutBe(b, 1024 + 0x2C, 4, b.size() / kBlock);
  PutBe(b, 1024 + 0x68, 8, 0x0123456789ABCDEFull);
  PutBe(b, 1024 + 0x120, 4, 16);  // the catalog from block 16, 4 blocks
  PutBe(b, 1024 + 0x124, 4, 4);
  const std::size_t header = 16 * kBlock, leaf = header + 2 * kNode;
  b[header + 8] = 1;                 // a header node
  PutBe(b, header + 14 + 6, 4, 1);   // leaf records
  PutBe(b, header + 14 + 10, 4, 2);  // first leaf node
  PutBe(b, header + 14 + 18, 2, kNode);
  b[leaf + 8] = 0xFF;  // a leaf node
  PutBe(b, leaf + 10, 2, 1);
  PutBe(b, leaf + 14, 2, 6 + 2 * 9);
  PutBe(b, leaf + 16, 4, 1);
  PutBe(b, leaf + 20, 2, 9);
  PutUtf16Be(b, leaf + 22, "HfsVolume");
  return b;
}

// An APFS container superblock: object type 1, "NXSB", 4 KiB blocks, the UUID.
std::vector<std::uint8_t> ApfsImage() {
  std::vector<std::uint8_t> b(1 << 20);
  WriteLe(b, 24, 2, 1);
  Put(b, 32, "NXSB");
  WriteLe(b, 36, 4, 4096);
  WriteLe(b, 40, 8, b.size() / 4096);
  for (std::size_t i = 0; i < 16; ++i) b[72 + i] = static_cast<std::uint8_t>(0xA0 + i);
  return b;
}

// BitLocker of Windows 7 and later, after libbde's description: "-FVE-FS-"
// in the boot sector, the first FVE metadata block's offset at B0h, and there
// the block's own signature and version 2.
std::vector<std::uint8_t> BitLockerImage() {
  std::vector<std::uint8_t> b(1 << 20);
  Put(b, 0, "\xEB\x58\x90-FVE-FS-");
  WriteLe(b, 0x0B, 2, 512);
  b[0x0D] = 8;
  WriteLe(b, 0x0E, 2, 0);
  b[0x15] = 0xF8;
  WriteLe(b, 0xB0, 8, 0x20000);
  WriteLe(b, 0x1FE, 2, 0xAA55);
  Put(b, 0x20000, "-FVE-FS-");
  WriteLe(b, 0x20000 + 8, 2, 64);
  WriteLe(b, 0x20000 + 10, 2, 2);
  return b;
}

// A ZFS vdev label at 0 after the on-disk format: the name-value list at
// 16 KiB in XDR (version, name, pool_guid), and uberblocks (00BAB10Ch, in
// the host's order) in the array at 128 KiB.
std::vector<std::uint8_t> ZfsImage() {
  std::vector<std::uint8_t> b(4 << 20);
  std::size_t at = 16 * 1024;
  b[at] = 1;  // XDR
  b[at + 1] = 1;
  at += 12;
  auto pair = [&](std::string_view name, std::uint32_t type, const std::function<std::size_t(std::size_t)>& value) {
    std::size_t start = at, nameBytes = (name.size() + 3) & ~std::size_t{3};
    PutBe(b, start + 8, 4, name.size());
    Put(b, start + 12, name);
    PutBe(b, start + 12 + nameBytes, 4, type);
    PutBe(b, start + 16 + nameBytes, 4, 1);
    std::size_t end = value(start + 20 + nameBytes);
    PutBe(b, start, 4, end - start);
    PutBe(b, start + 4, 4, end - start);
    at = end;
  };
  pair("version", 8, [&](std::size_t v) { return PutBe(b, v, 8, 5000), v + 8; });
  pair("name", 9, [&](std::size_t v) {
    PutBe(b, v, 4, 8);
    Put(b, v + 4, "zfspool1");
    return v + 12;
  });
  pair("pool_guid", 8, [&](std::size_t v) { return PutBe(b, v, 8, 1234567890123456789ull), v + 8; });
  for (std::size_t n = 0; n < 4; ++n) {
    WriteLe(b, 128 * 1024 + n * 1024, 8, 0x00BAB10C);
    WriteLe(b, 128 * 1024 + n * 1024 + 8, 8, 5000);
  }
  return b;
}

// Linux MD superblocks after the kernel's md_p.h, for kernels without the md
// driver that mdadm needs: 0.90 at the last whole 64 KiB block, 1.x with
// its own sector in it and its checksum (the words summed, folded to 32 bits).
constexpr std::size_t kMdImage = 4 << 20;
std::vector<std::uint8_t> MdImage(std::size_t at, bool version1) {
  std::vector<std::uint8_t> b(kMdImage);
  WriteLe(b, at, 4, 0xA92B4EFC);
  if (!version1) {
    WriteLe(b, at + 8, 4, 90);
    const std::size_t words[] = {0x14, 0x34, 0x38, 0x3C};
    for (std::size_t w = 0; w < 4; ++w) WriteLe(b, at + words[w], 4, 0x01234567u * (w + 1));
    WriteLe(b, at + 0x1C, 4, 1);  // level
    WriteLe(b, at + 0x28, 4, 2);  // raid disks
    return b;
  }
  WriteLe(b, at + 4, 4, 1);
  for (std::size_t i = 0; i < 16; ++i) b[at + 0x10 + i] = static_cast<std::uint8_t>(0x10 * i + 1);
  Put(b, at + 0x20, "glim2:RaidLabel");
  WriteLe(b, at + 0x48, 4, 1);
  WriteLe(b, at + 0x5C, 4, 2);
  WriteLe(b, at + 0x90, 8, at / 512);
  WriteLe(b, at + 0xDC, 4, 384);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < 256 + 2 * 384; i += 4) sum += ReadLe(b, at + i, 4);
  WriteLe(b, at + 0xD8, 4, (sum & 0xFFFFFFFF) + (sum >> 32));
  return b;
}

// A checksum that fails or a field that contradicts the signature: what
// blkid then names (nothing, or the kind still where it checks no more than
// the signature) and this the same.
TEST(VolumeSignatures, DamagedSignatures) {
  GLIM2_NEED_TOOLS("blkid", "truncate");
  const struct {
    const char* what;
    const char* tool;
    std::string command;  // makes it in volume.img
    std::size_t at;
    std::uint8_t value;
    const char* type = "";  // what blkid names then
  } cases[] = {
      {"a Btrfs superblock's label changed under its CRC-32C (still Btrfs)", "mkfs.btrfs",
       "truncate -s 128M volume.img && mkfs.btrfs -q -f -L BtrfsLabel volume.img", 0x10000 + 0x12B, 'X', "btrfs"},
      {"swap of version 2", "mkswap", "truncate -s 1M volume.img && mkswap volume.img", 0x400, 2},
      {"swap whose last page is 0", "mkswap", "truncate -s 1M volume.img && mkswap volume.img", 0x404, 0},
      {"LUKS of version 3 (still LUKS)", "cryptsetup",
       "truncate -s 4M volume.img && printf key >key && cryptsetup luksFormat -q --type luks1 "
       "--pbkdf-force-iterations 1000 --key-file key volume.img",
       7, 3, "crypto_LUKS"},
      {"an FAT boot sector with no FATs", "mkfs.vfat", "truncate -s 2M volume.img && mkfs.vfat volume.img", 0x10, 0},
      {"an NTFS boot sector with reserved sectors", "mkntfs", "truncate -s 8M volume.img && mkntfs -F -Q volume.img",
       0x0E, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (MissingTool({c.tool}) != "") continue;
    TempDir dir;
    dir.Must(c.command);
    std::vector<std::uint8_t> bytes = ReadFileBytes(dir.File("volume.img"));
    bytes[c.at] = c.value;
    dir.WriteFile("volume.img", bytes);
    ExpectAsBlkid(dir, dir.File("volume.img"), c.type);
  }
  // An MD 1.2 superblock whose name changed under its checksum (still a
  // member), and one that says it lies elsewhere.
  for (auto [at, type] : {std::pair{0x20u, "linux_raid_member"}, std::pair{0x90u, ""}}) {
    SCOPED_TRACE(at);
    TempDir dir;
    std::vector<std::uint8_t> bytes = MdImage(0x1000, true);
    bytes[0x1000 + at] ^= 1;
    dir.WriteFile("volume.img", bytes);
    ExpectAsBlkid(dir, dir.File("volume.img"), type);
  }
}

// A partition in the middle of a drive, read through the drive: its own
// offsets, nothing before or after it; a sector that cannot be read takes
// what lies in it away and no more.
TEST(VolumeSignatures, APartitionReadThroughTheDrive) {
  GLIM2_NEED_TOOLS("mkfs.vfat");
  TempDir dir;
  dir.Must("truncate -s 2M volume.img && mkfs.vfat -F 12 -n INSIDE volume.img");
  std::vector<std::uint8_t> volume = ReadFileBytes(dir.File("volume.img"));
  constexpr SectorNumber kFirst = 100;
  const SectorNumber count = static_cast<SectorNumber>(volume.size() / 512);
  MemoryDisk disk(kFirst + count + 100);
  std::copy(volume.begin(), volume.end(), disk.Sector(kFirst));
  std::vector<std::uint8_t> after = HfsPlusImage();  // a signature right after the partition's end
  std::copy_n(after.begin(), 4096, disk.Sector(kFirst + count));
  VolumeSignature s = RecogniseVolume(DriveVolumeReader(disk, disk.Sectors(), kFirst, count));
  EXPECT_EQ(s.type, "vfat");
  EXPECT_EQ(s.label, "INSIDE");
  EXPECT_EQ(RecogniseVolume(DriveVolumeReader(disk, disk.Sectors(), kFirst, 1)).type, "vfat");
  // A partition said to reach past the drive's end: what of it the drive holds still tells.
  EXPECT_EQ(RecogniseVolume(DriveVolumeReader(disk, disk.Sectors(), kFirst + count, 1000)).type, "hfsplus");
  EXPECT_EQ(RecogniseVolume(DriveVolumeReader(disk, disk.Sectors(), disk.Sectors(), 1000)).type, "");
  // The root directory's sector unreadable: the boot sector's label stands in.
  const std::int64_t root = kFirst + ReadLe(volume, 0x0E, 2) + volume[0x10] * ReadLe(volume, 0x16, 2);
  disk.failRead = {root};
  s = RecogniseVolume(DriveVolumeReader(disk, disk.Sectors(), kFirst, count));
  EXPECT_EQ(s.type, "vfat");
  EXPECT_EQ(s.label, "INSIDE");
  disk.failRead = {kFirst};
  EXPECT_EQ(RecogniseVolume(DriveVolumeReader(disk, disk.Sectors(), kFirst, count)).type, "");
}

TEST(VolumeSignatures, KindsWrittenFromTheirDocumentedHeaders) {
  GLIM2_NEED_TOOLS("blkid");
  const struct {
    const char* type;
    std::vector<std::uint8_t> (*make)();
    const char* size;  // blkid takes no ZFS member below 64 MiB
  } kinds[] = {{"hfsplus", HfsPlusImage, "1M"},
               {"apfs", ApfsImage, "1M"},
               {"BitLocker", BitLockerImage, "1M"},
               {"zfs_member", ZfsImage, "64M"},
               {"linux_raid_member", [] { return MdImage(kMdImage - 0x10000, false); }, "4M"},
               {"linux_raid_member", [] { return MdImage(kMdImage - 0x2000, true); }, "4M"},
               {"linux_raid_member", [] { return MdImage(0, true); }, "4M"},
               {"linux_raid_member", [] { return MdImage(0x1000, true); }, "4M"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.type);
    TempDir dir;
    dir.WriteFile("volume.img", kind.make());
    dir.Must("truncate -s " + std::string(kind.size) + " volume.img");
    ExpectAsBlkid(dir, dir.File("volume.img"), kind.type);
  }
}

}  // namespace
}  // namespace glim2::test
