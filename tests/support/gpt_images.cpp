/*
 * Creates GPT disks with sfdisk and picks single values out of sgdisk and sfdisk reports with
 * regular expressions. Match does the searching and Number converts its result, so a report whose
 * wording does not fit fails the test at the field concerned and the rest is still read. Partition
 * rows are then collected line by line.
 */
#include "support/gpt_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

namespace glim2::test {
namespace {

std::string Match(const std::string& text, const std::string& pattern, int group = 1) {
  std::smatch m;
  if (std::regex_search(text, m, std::regex(pattern))) return m[group];
  ADD_FAILURE() << "no " << pattern << " in\n" << text;
  // "0" rather than an empty string, so that Number can convert it without stoll throwing.
  return "0";
}

std::int64_t Number(const std::string& text, const std::string& pattern, int group = 1) {
  return std::stoll(Match(text, pattern, group));
}

}  // namespace

std::string MakeSfdiskImage(const TempDir& dir, const std::string& name, const std::string& bytes,
                            const std::string& script) {
  dir.Must("truncate -s " + bytes + " " + name);
  // The script goes through a file, so its quotes and line breaks reach sfdisk without shell
  // quoting.
  dir.WriteFile(name + ".sfdisk", std::vector<std::uint8_t>(script.begin(), script.end()));
  dir.Must("sfdisk -q " + name + " < " + name + ".sfdisk");
  return dir.File(name);
}

SgdiskDisk SgdiskReport(const TempDir& dir, const std::string& image) {
  std::string p = dir.Must("sgdisk -p '" + image + "'");
  SgdiskDisk d;
  d.sectors = Number(p, R"(: (\d+) sectors,)");
  d.guid = Match(p, R"(Disk identifier \(GUID\): ([0-9A-F-]+))");
  d.entries = Number(p, R"(holds up to (\d+) entries)");
  d.arrayStart = Number(p, R"(Main partition table begins at sector (\d+) and ends at sector (\d+))");
  // One pattern serves both ends of the range: group 1 is the first sector, group 2 the last.
  d.arrayEnd = Number(p, R"(Main partition table begins at sector (\d+) and ends at sector (\d+))", 2);
  d.firstUsable = Number(p, R"(First usable sector is (\d+), last usable sector is (\d+))");
  d.lastUsable = Number(p, R"(First usable sector is (\d+), last usable sector is (\d+))", 2);
  // Cutting the report at the table's heading keeps the lines above it from being taken for
  // partitions.
  std::istringstream lines(p.substr(p.find("Number  Start")));
  std::regex row(R"(^\s+(\d+)\s+\d+\s+\d+)");
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, m, row)) d.numbers.push_back(std::stoi(m[1]));
  // Run, not Must: a disk that fails verification is a result to report in verified, not a test
  // failure here. Both the exit status and the message have to agree.
  ToolRun verify = dir.Run("sgdisk -v '" + image + "'");
  d.verified = verify.status == 0 && verify.output.find("No problems found") != std::string::npos;
  return d;
}

SgdiskPartition SgdiskInfo(const TempDir& dir, const std::string& image, int number) {
  std::string i = dir.Must("sgdisk -i " + std::to_string(number) + " '" + image + "'");
  SgdiskPartition p;
  p.typeGuid = Match(i, R"(Partition GUID code: ([0-9A-F-]+))");
  p.first = Number(i, R"(First sector: (\d+))");
  p.last = Number(i, R"(Last sector: (\d+))");
  p.sectors = Number(i, R"(Partition size: (\d+) sectors)");
  p.name = Match(i, R"(Partition name: '(.*)')");
  return p;
}

SfdiskGpt SfdiskGptDump(const TempDir& dir, const std::string& image) {
  std::string dump = dir.Must("sfdisk --dump '" + image + "'");
  SfdiskGpt d;
  d.labelId = Match(dump, R"(label-id: ([0-9A-F-]+))");
  d.firstLba = Number(dump, R"(first-lba: (\d+))");
  d.lastLba = Number(dump, R"(last-lba: (\d+))");
  std::istringstream lines(dump);
  // Unlike the MBR reader's, this type is a GUID and stays text.
  std::regex row(R"(img(\d+) : start=\s*(\d+), size=\s*(\d+), type=([0-9A-F-]+))");
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, m, row))
      d.partitions.push_back({std::stoi(m[1]), std::stoll(m[2]), std::stoll(m[3]), m[4]});
  return d;
}

std::string PrintfHex(std::uint64_t value, int digits) {
  char text[32];
  // digits is a minimum width: 0xAB with 4 gives "00AB", while 0x12345 with 4 keeps all five
  // digits. A 64-bit value needs at most 16.
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace glim2::test
