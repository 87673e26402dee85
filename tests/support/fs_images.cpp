/*
 * Runs command-line disk tools in a temporary directory to make FAT and partitioned images, and
 * turns the reports of other tools into values a test can compare. The image makers and the
 * readers that start a tool go through Must, which calls Run: a failing tool marks the test
 * failed, but the helper carries on with whatever output it got. FsckNumber and FsstatValue
 * instead parse report text the caller already has. Relative names in commands resolve inside the
 * TempDir, while the image makers return full paths for use outside the shell.
 */
#include "support/fs_images.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace glim2::test {

std::string MissingTool(std::initializer_list<const char*> commands) {
  for (const char* command : commands) {
    // command -v is a shell builtin, so the lookup needs the shell that system() starts.
    std::string check = std::string("command -v ") + command + " >/dev/null 2>&1";
    if (system(check.c_str()) != 0) return command;
  }
  return "";
}

TempDir::TempDir() {
  // mkdtemp replaces the X characters in place, so the string must be writable and path is taken
  // from it after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "glim2-fs-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

ToolRun TempDir::Run(const std::string& command) const {
  ToolRun run;
  // The braces put the whole command behind cd and under one redirection: with "a; b", neither
  // runs if cd fails, and the error output of both is captured.
  std::string line = "cd '" + path + "' && { " + command + " ; } 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  // The returned status is still the default -1, so Must reports this as a failure too.
  if (pipe == nullptr) return run;
  char chunk[4096];
  std::size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, got);
  int status = pclose(pipe);
  // A shell that exits with 3 gives 3; one ended by a signal has no exit code and gives -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string TempDir::Must(const std::string& command) const {
  ToolRun run = Run(command);
  // EXPECT does not end the test, so callers still receive the output and must cope with an empty
  // or partial one.
  EXPECT_EQ(run.status, 0) << command << "\n" << run.output;
  return run.output;
}

void TempDir::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  // The stream closes on return, so a tool started afterwards sees the flushed file.
  std::ofstream out(File(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The mount goes first because it keeps the loop device busy. Declare a Mounted after its TempDir:
// it is then destroyed earlier, before remove_all could descend into the mounted volume.
Mounted::~Mounted() {
  if (mounted) dir.Run("umount mnt");
  if (!device.empty()) dir.Run("losetup -d " + device);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators keep whitespace bytes that >> would skip. A file that cannot be opened
  // gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // With seed 3, byte 0 is 3 and byte 36 is (252 + 3) % 251 = 4. The period of 251 does not divide
  // 512, so neighbouring sectors differ, and two seeds below 251 differ at each offset.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251);
  return bytes;
}

std::string MakeFatImage(const TempDir& dir, const std::string& name, int fatBits, std::int64_t sectors,
                         int sectorsPerCluster, const std::string& extra) {
  dir.Must("truncate -s " + std::to_string(sectors * 512) + " " + name);
  // extra reaches the shell unquoted, so it can carry a switch with its value, such as "-h 2048".
  dir.Must("mkfs.fat -F " + std::to_string(fatBits) + " -s " + std::to_string(sectorsPerCluster) + " " +
           extra + " " + name + " >/dev/null");
  return dir.File(name);
}

void PutFile(const TempDir& dir, const std::string& image, const std::string& dosName,
             const std::vector<std::uint8_t>& contents) {
  // The prefix keeps the host copy apart from other files in the directory; it stays there until
  // the TempDir goes.
  std::string source = "put-" + dosName;
  dir.WriteFile(source, contents);
  dir.Must("mcopy -i '" + image + "' '" + source + "' ::" + dosName);
}

std::vector<std::uint8_t> PutFragmentedFile(const TempDir& dir, const std::string& image, int clusterBytes) {
  // clusterBytes must be the image's real cluster size. With 2048, B.BIN leaves a hole of 2
  // clusters, and FRAG.BIN's 8 * 2048 - 100 = 16284 bytes need 8 clusters, the last one not full.
  // The four seeds differ, so data read from a wrong cluster shows.
  auto size = static_cast<std::size_t>(clusterBytes);
  PutFile(dir, image, "A.BIN", PatternBytes(size, 1));
  PutFile(dir, image, "B.BIN", PatternBytes(2 * size, 2));
  PutFile(dir, image, "C.BIN", PatternBytes(3 * size, 3));
  dir.Must("mdel -i '" + image + "' ::B.BIN");
  // FAT32 keeps a next-free hint in its FSInfo sector that would send the new
  // file past C.BIN; marking the hint unknown makes mtools fill the hole first.
  // The sector is counted in the volume's own sectors.
  std::vector<std::uint8_t> boot = ReadFileBytes(image);
  // A zero 16-bit FAT size at 0x16 marks FAT32; FAT12 and FAT16 have no FSInfo sector to change.
  if (boot.size() > 0x31 && boot[0x16] == 0 && boot[0x17] == 0) {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    // Both fields are little-endian. FSInfo in sector 1 with 512-byte sectors gives 1 * 512 + 492
    // = byte 1004.
    file.seekp((boot[0x30] | boot[0x31] << 8) * (boot[0x0B] | boot[0x0C] << 8) + 0x1EC);
    file.write("\xFF\xFF\xFF\xFF", 4);
  }
  std::vector<std::uint8_t> contents = PatternBytes(8 * size - 100, 4);
  PutFile(dir, image, "FRAG.BIN", contents);
  return contents;
}

std::string MakePartitionedImage(const TempDir& dir) {
  const std::string image = dir.File("disk.img");
  dir.Must("truncate -s 80M disk.img");
  dir.Must(
      "printf 'label: dos\\nstart=2048, size=32768, type=6, bootable\\nstart=34816, type=5\\n"
      "start=36864, size=16384, type=e\\nstart=55296, size=81920, type=b\\n' | sfdisk -q disk.img");
  for (const Partition& p : SfdiskPartitions(dir, image)) {
    // The extended partition is only a container; formatting it would overwrite the tables that
    // describe partitions 5 and 6.
    if (p.type == 5) continue;
    std::string part = "part" + std::to_string(p.number) + ".img";
    // The cluster sizes keep the counts within each FAT type's limits: 32768 / 4 = 8192 and 16384
    // / 1 = 16384 clusters at most suit FAT16, and close to 81920 is enough for FAT32. At 4
    // sectors per cluster, partition 5 would fall below FAT16's minimum of 4085.
    MakeFatImage(dir, part, p.type == 0x0B ? 32 : 16, p.size, p.type == 0x06 ? 4 : 1,
                 "-h " + std::to_string(p.start));
    // Without notrunc, dd would cut disk.img off at the seek position and lose the partitions
    // after it.
    dir.Must("dd if=" + part + " of=disk.img bs=512 seek=" + std::to_string(p.start) +
             " conv=notrunc status=none");
  }
  return image;
}

std::vector<Partition> SfdiskPartitions(const TempDir& dir, const std::string& image) {
  std::vector<Partition> parts;
  std::istringstream dump(dir.Must("sfdisk --dump '" + image + "'"));
  // The image name must end in "img". "disk.img6 : start= 55296, size= 81920, type=b" becomes {6,
  // 55296, 81920, 11}, the type being read as hex; header lines do not match and are passed over.
  std::regex row(R"(img(\d+) : start=\s*(\d+), size=\s*(\d+), type=([0-9a-f]+))");
  std::smatch m;
  for (std::string line; std::getline(dump, line);)
    if (std::regex_search(line, m, row))
      parts.push_back({std::stoi(m[1]), std::stoll(m[2]), std::stoll(m[3]), std::stoi(m[4], nullptr, 16)});
  return parts;
}

std::map<std::string, std::string> MinfoReport(const TempDir& dir, const std::string& image) {
  std::map<std::string, std::string> report;
  std::istringstream text(dir.Must("minfo -i '" + image + "' ::"));
  // The lazy key stops at the first colon or equals sign that fits. A key that comes up again
  // keeps its first value.
  std::regex pair(R"(^([A-Za-z ()0-9]+?)\s*[:=]\s*(.*)$)");
  std::smatch m;
  for (std::string line; std::getline(text, line);)
    if (std::regex_match(line, m, pair) && !report.count(m[1])) report[m[1]] = m[2];
  return report;
}

std::int64_t FsckNumber(const std::string& report, const std::string& phrase, int which) {
  std::istringstream text(report);
  for (std::string line; std::getline(text, line);) {
    if (line.find(phrase) == std::string::npos) continue;
    std::regex number(R"(\d+)");
    auto it = std::sregex_iterator(line.begin(), line.end(), number);
    // which must be below the count of numbers in the line. In "3 files, 12/4080 clusters", 0
    // gives 3, 1 gives 12 and 2 gives 4080.
    std::advance(it, which);
    return std::stoll(it->str());
  }
  ADD_FAILURE() << "no line with " << phrase << " in\n" << report;
  return -1;
}

std::string FsstatValue(const std::string& report, const std::string& key) {
  std::istringstream text(report);
  for (std::string line; std::getline(text, line);)
    if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
  ADD_FAILURE() << "no " << key << " in\n" << report;
  return "";
}

std::vector<std::int64_t> FileSectors(const TempDir& dir, const std::string& image, const std::string& name) {
  std::smatch m;
  std::string listing = dir.Must("fls '" + image + "'");
  // fls puts a star before the inode of a deleted file, so such entries do not match.
  std::regex entry("r/r (\\d+):\\s+" + name + "\\s*$");
  std::istringstream lines(listing);
  std::string inode;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, m, entry)) inode = m[1];
  EXPECT_FALSE(inode.empty()) << name << " not in\n" << listing;
  std::string report = dir.Must("istat '" + image + "' " + inode);
  std::vector<std::int64_t> sectors;
  // The 8 is the length of "Sectors:". Extraction runs across line ends and stops at the first
  // word that is not a number.
  std::istringstream rest(report.substr(report.find("Sectors:") + 8));
  for (std::int64_t s; rest >> s;) sectors.push_back(s);
  return sectors;
}

void LoadImage(Harness& harness, const std::string& image) {
  harness.disk.bytes = ReadFileBytes(image);
  // The division drops a partial last sector. Remember then makes the image itself the baseline
  // for ChangedSectors.
  harness.disk.reportedSectors = harness.disk.bytes.size() / kSectorSize;
  harness.Remember();
}

}  // namespace glim2::test
