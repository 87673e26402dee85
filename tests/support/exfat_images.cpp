/*
 * Builds exFAT volumes with the system's own tools and takes them apart again from a plain byte
 * vector. MakeExFatImage attaches a file to a loop device, formats it, mounts it and plays the
 * steps in order. On the reading side ReadExFatBoot comes first, because its shifts and offsets
 * are what the FAT, directory and cluster functions compute with. ReadExFatDirectory then gives
 * sets, and ExFatClusters turns one set into the clusters of its data. The readers keep no state
 * between calls.
 */
#include "support/exfat_images.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace glim2::test {
namespace {

// Reads a little-endian number from its highest byte down: bytes 34 12 give 0x12, then 0x1234.
// Bytes past the end of the image count as 0.
std::uint64_t Le(const std::vector<std::uint8_t>& b, std::uint64_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width; i-- > 0;) v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
  return v;
}

std::string Utf8(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // A surrogate pair becomes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A high surrogate in the last place has no partner and is encoded as it stands.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::string MakeExFatImage(const TempDir& dir, const std::string& name, int megabytes, int clusterBytes,
                           const std::vector<ExFatStep>& steps, int sectorBytes) {
  // The three checks come before any file or device is made, so a caller that skips leaves nothing
  // behind.
  if (std::string missing = MissingTool({"mkfs.exfat", "mount.exfat-fuse", "losetup", "truncate"});
      !missing.empty())
    return missing + " is not installed (scripts/lib/packages.sh installs it)";
  if (geteuid() != 0) return "loop devices and FUSE mounts need root";
  if (!std::filesystem::exists("/dev/fuse")) return "no /dev/fuse on this machine";
  dir.Must("truncate -s " + std::to_string(megabytes) + "M " + name);
  // Formatted on the loop device, so that its sector size is the volume's.
  Mounted m{dir, {}};
  // -f picks a free loop device and --show prints its path, which is the only way to learn which
  // one was taken.
  ToolRun loop = dir.Run("losetup -f --show -b " + std::to_string(sectorBytes) + " " + name);
  if (loop.status != 0) return "losetup could not attach the image: " + loop.output;
  // Cut at the line break, because the path goes into the middle of later commands.
  m.device = loop.output.substr(0, loop.output.find('\n'));
  dir.Must("mkfs.exfat -c " + std::to_string(clusterBytes) + " -L GLIM2 " + m.device + " >/dev/null");
  if (steps.empty()) return "";
  dir.Must("mkdir -p mnt");
  ToolRun mount = dir.Run("mount.exfat-fuse " + m.device + " mnt");
  if (mount.status != 0) return "mount.exfat-fuse could not mount the image: " + mount.output;
  m.mounted = true;
  int n = 0;
  for (const ExFatStep& step : steps) {
    // Quoted for the shell so that names with spaces work; a path must therefore not contain a
    // single quote.
    std::string target = "'mnt/" + step.path + "'";
    if (step.kind == ExFatStep::kWrite) {
      std::string source = "step" + std::to_string(n++);
      dir.WriteFile(source, step.contents);
      // Synced after each step, so that the changes reach the volume one by one in the order
      // given.
      dir.Must("cp " + source + " " + target + " && sync");
    } else if (step.kind == ExFatStep::kRemove) {
      dir.Must("rm " + target + " && sync");
    } else {
      dir.Must("mkdir " + target + " && sync");
    }
  }
  // Unmounted before returning, so that the driver has finished with the volume when the caller
  // reads the image.
  dir.Must("umount mnt");
  m.mounted = false;
  return "";
}

ExFatBoot ReadExFatBoot(const std::vector<std::uint8_t>& b) {
  // The numbers read through Le tolerate a short image, but the single bytes at the end are
  // indexed directly, so the image must hold at least 0x71 bytes.
  ExFatBoot boot{};
  boot.partitionOffset = Le(b, 0x40, 8);
  boot.volumeLength = Le(b, 0x48, 8);
  boot.fatOffset = static_cast<std::uint32_t>(Le(b, 0x50, 4));
  boot.fatLength = static_cast<std::uint32_t>(Le(b, 0x54, 4));
  boot.heapOffset = static_cast<std::uint32_t>(Le(b, 0x58, 4));
  boot.clusterCount = static_cast<std::uint32_t>(Le(b, 0x5C, 4));
  boot.rootCluster = static_cast<std::uint32_t>(Le(b, 0x60, 4));
  boot.serial = static_cast<std::uint32_t>(Le(b, 0x64, 4));
  boot.revision = static_cast<std::uint16_t>(Le(b, 0x68, 2));
  boot.flags = static_cast<std::uint16_t>(Le(b, 0x6A, 2));
  boot.bytesShift = b[0x6C];
  boot.clusterShift = b[0x6D];
  boot.fats = b[0x6E];
  boot.driveSelect = b[0x6F];
  boot.percentInUse = b[0x70];
  return boot;
}

std::uint32_t ExFatBootRegionChecksum(const std::vector<std::uint8_t>& b) {
  std::uint32_t sum = 0;
  const std::size_t sectorBytes = std::size_t{1} << b[0x6C];
  for (std::size_t i = 0; i < 11 * sectorBytes; ++i) {
    // Bytes 106 and 107 are the volume flags and 112 is the percentage in use. They change while a
    // volume is in use, so the layout leaves them out of the sum.
    if (i == 106 || i == 107 || i == 112) continue;
    // Rotates right by one bit and adds the byte, modulo 2^32; a sum of 1 turns into 0x80000000
    // before the addition.
    sum = (sum >> 1 | sum << 31) + b[i];
  }
  return sum;
}

std::uint32_t ExFatFatEntry(const std::vector<std::uint8_t>& b, const ExFatBoot& boot,
                            std::uint32_t cluster) {
  // Entries are four bytes each: with the FAT at sector 128 of 512 bytes, cluster 5 lies at 65536
  // + 20 = 65556.
  return static_cast<std::uint32_t>(
      Le(b, std::uint64_t{boot.fatOffset} * boot.Sector() + 4ull * cluster, 4));
}

std::vector<ExFatSet> ReadExFatDirectory(const std::vector<std::uint8_t>& b, const ExFatBoot& boot,
                                         std::uint32_t cluster) {
  // The directory's bytes in order, cluster by cluster along the FAT.
  std::vector<std::uint64_t> entries;
  const std::uint64_t clusterBytes = std::uint64_t{boot.SectorsPerCluster()} * boot.Sector();
  // Clusters are numbered from 2, so 100 clusters end at number 101. The end-of-chain mark lies
  // outside that range and stops the walk.
  for (std::uint32_t c = cluster; c >= 2 && c <= boot.clusterCount + 1; c = ExFatFatEntry(b, boot, c))
    for (std::uint64_t at = 0; at < clusterBytes; at += 32)
      entries.push_back(boot.ClusterSector(c) * boot.Sector() + at);
  std::vector<ExFatSet> sets;
  for (std::size_t i = 0; i < entries.size();) {
    std::uint64_t at = entries[i];
    std::uint8_t type = b[at];
    if (type == 0) break;
    ExFatSet set;
    set.type = type;
    set.byte = at;
    // The top bit of a type says whether the entry is in use. Masking it lets removed files (0x05)
    // be returned like live ones (0x85), and the unmasked type in the set tells them apart.
    int secondaries = (type & 0x7F) == 0x05 ? b[at + 1] : 0;
    if ((type & 0x7F) == 0x05) {
      set.attributes = static_cast<std::uint16_t>(Le(b, at + 4, 2));
      set.modified = static_cast<std::uint32_t>(Le(b, at + 12, 4));
      set.modified10ms = b[at + 0x15];
    } else if ((type & 0x7F) == 0x01 || (type & 0x7F) == 0x02) {
      set.firstCluster = static_cast<std::uint32_t>(Le(b, at + 20, 4));
      set.dataLength = Le(b, at + 24, 8);
    }
    std::vector<std::uint16_t> name;
    std::size_t nameLength = 0;
    for (int k = 1; k <= secondaries && i + k < entries.size(); ++k) {
      std::uint64_t e = entries[i + k];
      // This secondary entry carries the name length and where the data lies; the 0x41 entries
      // after it carry the name, 15 units each.
      if ((b[e] & 0x7F) == 0x40) {
        set.noFatChain = (b[e + 1] & 2) != 0;
        nameLength = b[e + 3];
        set.firstCluster = static_cast<std::uint32_t>(Le(b, e + 20, 4));
        set.dataLength = Le(b, e + 24, 8);
      } else if ((b[e] & 0x7F) == 0x41) {
        for (int u = 0; u < 15; ++u) name.push_back(static_cast<std::uint16_t>(Le(b, e + 2 + 2 * u, 2)));
      }
    }
    if ((type & 0x7F) == 0x03) {
      for (int u = 0; u < b[at + 1] && u < 11; ++u)
        name.push_back(static_cast<std::uint16_t>(Le(b, at + 2 + 2 * u, 2)));
      nameLength = name.size();
    }
    // Cuts the padding of the last name entry: a name of 20 units arrives as 30 and is shortened
    // to 20. The minimum keeps it from growing when name entries are lacking.
    name.resize(std::min(name.size(), nameLength));
    set.name = Utf8(name);
    sets.push_back(set);
    i += 1 + static_cast<std::size_t>(secondaries);
  }
  return sets;
}

std::vector<std::uint32_t> ExFatClusters(const std::vector<std::uint8_t>& b, const ExFatBoot& boot,
                                         const ExFatSet& set) {
  std::vector<std::uint32_t> clusters;
  const std::uint64_t clusterBytes = std::uint64_t{boot.SectorsPerCluster()} * boot.Sector();
  // Rounds up, so 5000 bytes in clusters of 4096 need 2. An empty file needs none, and both
  // branches below then return an empty list.
  const std::uint64_t count = (set.dataLength + clusterBytes - 1) / clusterBytes;
  if (set.noFatChain) {
    for (std::uint64_t k = 0; k < count; ++k)
      clusters.push_back(set.firstCluster + static_cast<std::uint32_t>(k));
    return clusters;
  }
  // Also stops at the count, so a chain longer than the data adds no extra clusters.
  for (std::uint32_t c = set.firstCluster; c >= 2 && c <= boot.clusterCount + 1 && clusters.size() < count;
       c = ExFatFatEntry(b, boot, c))
    clusters.push_back(c);
  return clusters;
}

// Years count from 1980 and seconds are stored halved. The 10 ms part runs past 99 to supply the
// odd second: a field of 5 with 150 gives 5 * 2 + 1 = 11.
std::string ExFatTimeText(std::uint32_t t, std::uint8_t tenMs) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", (t >> 16) & 0x1F, (t >> 21) & 0x0F,
                1980 + (t >> 25), (t >> 11) & 0x1F, (t >> 5) & 0x3F, (t & 0x1F) * 2 + tenMs / 100);
  return text;
}

}  // namespace glim2::test
