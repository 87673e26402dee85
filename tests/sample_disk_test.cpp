// The sample disk is the fixture of many tests: its layout file must agree
// with what sfdisk and sleuthkit read from the image itself.
#include "support/sample_disk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace glim2::test {
namespace {

// Checks the sample disk's layout record against the image itself: sfdisk must list the same
// partitions, fsstat must find the expected file system in each named volume, and istat must show
// FRAGMENT.TXT in two runs of sectors. Both tests get the tools' text through one helper that runs
// a shell command and reads its output back from a file.
std::string Output(const std::string& command) {
  std::string file = TestFolder() + "/command.out";
  // A failed command gives an empty string, which callers assert against; its error text is
  // dropped.
  if (std::system((command + " >'" + file + "' 2>/dev/null").c_str()) != 0) return {};
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SampleDisk, TheLayoutAgreesWithTheTableAndTheFileSystems) {
  GLIM2_NEED_SAMPLE_DISK(sample);
  std::string dump = Output("sfdisk --dump '" + sample.path + "'");
  ASSERT_FALSE(dump.empty());
  std::regex line(R"(start=\s*(\d+), size=\s*(\d+), type=([0-9a-f]+))");
  std::vector<SamplePartition> table;
  for (std::sregex_iterator m(dump.begin(), dump.end(), line), end; m != end; ++m)
    table.push_back({"", std::stoll((*m)[1]), std::stoll((*m)[2]),
                     static_cast<std::uint8_t>(std::stoul((*m)[3], nullptr, 16))});
  // Stops here on a different count, because the loop indexes both lists with the same i.
  ASSERT_EQ(table.size(), sample.partitions.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].start, sample.partitions[i].start) << sample.partitions[i].name;
    EXPECT_EQ(table[i].size, sample.partitions[i].size) << sample.partitions[i].name;
    EXPECT_EQ(table[i].type, sample.partitions[i].type) << sample.partitions[i].name;
  }

  // The partition table has been compared by now, so a lack of sleuthkit skips only the file
  // system part.
  if (std::system("command -v fsstat >/dev/null 2>&1") != 0) GTEST_SKIP() << "fsstat (sleuthkit) is not installed";
  std::map<std::string, std::string> kinds = {{"fat16", "FAT16"}, {"fat32", "FAT32"}, {"fat12", "FAT12"}, {"ntfs", "NTFS"}};
  for (const auto& [name, kind] : kinds) {
    const SamplePartition* p = sample.Find(name);
    ASSERT_NE(p, nullptr) << name;
    std::string info = Output("fsstat -o " + std::to_string(p->start) + " '" + sample.path + "'");
    EXPECT_NE(info.find("File System Type: " + kind + "\n"), std::string::npos) << name << "\n" << info;
  }
}

// FRAGMENT.TXT fills the hole BETWEEN.TXT left and goes on after AFTER.TXT:
// its sectors, as sleuthkit lists them, do not follow each other.
TEST(SampleDisk, TheFragmentedFileIsFragmented) {
  GLIM2_NEED_SAMPLE_DISK(sample);
  if (std::system("command -v istat >/dev/null 2>&1") != 0) GTEST_SKIP() << "istat (sleuthkit) is not installed";
  for (const char* name : {"fat12", "fat16", "fat32"}) {
    std::string offset = "-o " + std::to_string(sample.Find(name)->start) + " '" + sample.path + "'";
    std::string inode = Output("ifind " + offset + " -n FRAGMENT.TXT");
    // Drops the trailing newline. On blank output npos + 1 wraps to 0 and the whole string goes,
    // which the next assertion catches.
    inode.erase(inode.find_last_not_of(" \n") + 1);
    ASSERT_FALSE(inode.empty()) << name;
    std::string info = Output("istat " + offset + " " + inode);
    std::size_t list = info.find("Sectors:");
    ASSERT_NE(list, std::string::npos) << name << "\n" << info;
    // Starts after the 8 characters of "Sectors:"; reading ends at the first text that is not a
    // number.
    std::istringstream sectors(info.substr(list + 8));
    long previous = -1, sector = 0, gaps = 0;
    while (sectors >> sector) {
      // Counts breaks between neighbours: 10 11 12 20 21 has one gap. The initial -1 keeps the
      // first sector from counting.
      if (previous >= 0 && sector != previous + 1) ++gaps;
      previous = sector;
    }
    EXPECT_EQ(gaps, 1) << name << "\n" << info;
  }
}

}  // namespace
}  // namespace glim2::test
