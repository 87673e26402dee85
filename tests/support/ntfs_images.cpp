/*
 * Builds NTFS images with shell tools run in a test's folder, then turns the printed text of
 * ntfsinfo and fls into values that tests can compare. An image has to be made first, since the
 * reading functions only take its name and run a tool on it. Making one goes from truncate and
 * mkntfs to a loop device and an ntfs-3g mount, where a script fills it. What this machine lacks
 * comes back as a reason text, while a volume value or path that is not found is reported as a
 * test failure.
 */
#include "support/ntfs_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace glim2::test {
namespace {

// Blank text returns early, because substr at npos would throw.
std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Base 16 takes digits with or without a 0x prefix, so "1f" and "0x1f" both give 31; text with no
// hex digits throws.
std::int64_t Hex(const std::string& text) { return std::stoll(text, nullptr, 16); }

}  // namespace

std::string MakeNtfsImage(const TempDir& dir, const std::string& name, int megabytes, const std::string& mkntfsOptions,
                          const std::string& steps) {
  if (std::string missing = MissingTool({"mkntfs", "ntfs-3g", "ntfsinfo", "losetup", "truncate"}); !missing.empty())
    return missing + " is not installed (scripts/lib/packages.sh installs it)";
  dir.Must("truncate -s " + std::to_string(megabytes) + "M " + name);
  dir.Must("mkntfs -F -Q -q " + mkntfsOptions + " " + name + " >/dev/null 2>&1");
  // A bare format needs neither root nor FUSE, so those checks wait until after this return.
  if (steps.empty()) return "";
  if (geteuid() != 0) return "loop devices and FUSE mounts need root";
  if (!std::filesystem::exists("/dev/fuse")) return "no /dev/fuse on this machine";
  Mounted m{dir, {}};
  ToolRun loop = dir.Run("losetup -f --show " + name);
  if (loop.status != 0) return "losetup could not attach the image: " + loop.output;
  // losetup ends the device name with a newline, which would split the mount command below in two.
  m.device = loop.output.substr(0, loop.output.find('\n'));
  dir.Must("mkdir -p mnt");
  ToolRun mount = dir.Run("ntfs-3g -o streams_interface=windows " + m.device + " mnt");
  if (mount.status != 0) return "ntfs-3g could not mount the image: " + mount.output;
  m.mounted = true;
  dir.WriteFile("steps.sh", std::vector<std::uint8_t>(steps.begin(), steps.end()));
  // The script lies beside the mount, so it does not become a file of the image; -e stops it at
  // the first failing step.
  dir.Must("cd mnt && bash -e ../steps.sh && sync");
  dir.Must("umount mnt");
  m.mounted = false;
  return "";
}

NtfsInfo NtfsInfoOf(const TempDir& dir, const std::string& image, std::uint64_t inode) {
  NtfsInfo info;
  std::istringstream text(dir.Must("ntfsinfo -v -i " + std::to_string(inode) + " '" + image + "'"));
  const std::regex attribute(R"(^Dumping attribute (\S+) \(0x([0-9a-f]+)\))");
  const std::regex run(R"(^\s+0x([0-9a-f]+)\s+(0x[0-9a-f]+|<HOLE>)\s+0x([0-9a-f]+)\s*$)");
  std::smatch m;
  bool inRuns = false;
  for (std::string line; std::getline(text, line);) {
    if (std::regex_search(line, m, attribute)) {
      info.attributes.push_back({m[1], static_cast<std::uint32_t>(Hex(m[2])), {}, "", "", {}});
      inRuns = false;
      continue;
    }
    // A row counts as a run only straight after a "Runlist:" line or another run. With 0x0, <HOLE>
    // and 0x10 in its columns it becomes {0, -1, 16}.
    if (inRuns && std::regex_match(line, m, run)) {
      info.attributes.back().runs.push_back({Hex(m[1]), m[2] == "<HOLE>" ? -1 : Hex(m[2]), Hex(m[3])});
      continue;
    }
    inRuns = line.find("Runlist:") != std::string::npos;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, colon));
    const std::string value = Trimmed(line.substr(colon + 1));
    // Lines before the first attribute describe the record itself. The value is cut at its first
    // blank, so "408 (0x198)" is kept as "408".
    if (info.attributes.empty()) {
      info.header[key] = value.substr(0, value.find(' '));
      continue;
    }
    NtfsInfoAttribute& a = info.attributes.back();
    // Names stand between single quotes and may hold blanks.
    if (key == "Attribute name") a.name = value.substr(1, value.size() - 2);
    if (key == "Filename") a.fileName = value.substr(1, value.size() - 2);
    // emplace keeps the first value when a key comes twice in one attribute; the header above
    // keeps the last.
    a.values.emplace(key, value.substr(0, value.find(' ')));
  }
  return info;
}

// Goes down one path part at a time: the inode found for a part is the folder listed in the next
// pass, and the empty string at the start makes fls list the root.
std::uint64_t FlsInode(const TempDir& dir, const std::string& image, const std::string& path) {
  std::string folderInode;
  std::string rest = path;
  for (;;) {
    const auto slash = rest.find('/');
    const std::string part = rest.substr(0, slash);
    std::istringstream listing(dir.Must("fls '" + image + "' " + folderInode));
    for (std::string line; std::getline(listing, line);) {
      const auto tab = line.find(":\t");
      // Lines with an asterisk, fls's mark for deleted entries, are passed over. From "r/r
      // 64-128-2:" before the tab, the number after the blank is cut at its first dash, leaving
      // 64.
      if (tab == std::string::npos || line.substr(tab + 2) != part || line.find('*') != std::string::npos) continue;
      const std::string number = line.substr(line.find(' ') + 1);
      folderInode = number.substr(0, number.find('-'));
    }
    if (slash == std::string::npos) break;
    rest = rest.substr(slash + 1);
  }
  EXPECT_FALSE(folderInode.empty()) << path << " not found by fls";
  return folderInode.empty() ? 0 : std::stoull(folderInode);
}

std::string NtfsVolumeValue(const TempDir& dir, const std::string& image, const std::string& key) {
  std::istringstream text(dir.Must("ntfsinfo -m '" + image + "'"));
  for (std::string line; std::getline(text, line);)
    if (Trimmed(line).rfind(key + ": ", 0) == 0) return Trimmed(Trimmed(line).substr(key.size() + 2));
  ADD_FAILURE() << "no " << key << " from ntfsinfo -m";
  return "";
}

}  // namespace glim2::test
