// The search on a real FAT volume made with mkfs.fat and mcopy, holding one
// Russian text in each of the three encodings (converted with iconv).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "disk/posix_disk.h"
#include "editor/startup.h"
#include "editor/tools/search.h"
#include "support/harness.h"
#include "support/sample_disk.h"

namespace glim2::test {
namespace {

// 25 characters stand before the word the test looks for, which gives the cursor offsets checked
// below: 25 in the one-byte encodings and 50 in UTF-16LE. Each character has to exist in CP866 and
// CP1251, or iconv fails and SetUp stops there.
constexpr const char* kSentence = "Съешь же ещё этих мягких французских булок, да выпей чаю. ";

bool HaveCommands() {
  return std::system("command -v mkfs.fat && command -v mcopy && command -v iconv >/dev/null 2>&1") == 0;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TextFile {
  const char* name;
  const char* charset;
  // The value the viewer's encoding must have after a hit in this file; 3 also tells the test that
  // a character takes two bytes.
  int reading;
  std::vector<std::uint8_t> bytes;  // as stored on the volume
};

// Each file: the sentence at its start and again 1024 bytes on, Latin filler
// between, so the two occurrences lie in sectors 0 and 2 of the file.
class SearchFat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveCommands()) GTEST_SKIP() << "mkfs.fat, mcopy or iconv missing";
    // mkdtemp replaces the X's in place, so the name must be a writable array. dir_ is set after
    // that succeeds: TearDown runs after a skip too, and an empty dir_ tells it there is nothing
    // to remove.
    char pattern[] = "/tmp/glim2-search-fat-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string plain = dir_ + "/plain.txt";
    {
      std::string text = kSentence;
      // The temporary stream closes at the end of the statement, so the text is in the file before
      // iconv reads it.
      std::ofstream(plain, std::ios::binary) << text;
    }
    for (TextFile& file : files_) {
      std::string path = dir_ + "/" + file.name;
      std::string sentence = dir_ + "/sentence." + file.name;
      ASSERT_EQ(Run("iconv -f UTF-8 -t " + std::string(file.charset) + " -o " + sentence + " " + plain), 0);
      std::vector<std::uint8_t> once = ReadAll(sentence);
      file.bytes = once;
      // The sentence takes 58 bytes, or 116 in UTF-16LE. Padding to 1024 puts the second copy at
      // the start of sector 2, and the last resize makes four whole sectors. The two fillers
      // differ so that sectors 0 and 2 differ as well, which lets the test tell the two hits of a
      // file apart.
      file.bytes.resize(1024, 'x');
      file.bytes.insert(file.bytes.end(), once.begin(), once.end());
      file.bytes.resize(2048, 'y');
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.bytes.data()),
                                                  static_cast<std::streamsize>(file.bytes.size()));
    }
    image_ = dir_ + "/fat.img";
    // The size is counted in blocks of 1024 bytes: 8192 make 8 MiB, or 16384 sectors.
    ASSERT_EQ(Run("mkfs.fat -C -n SEARCH " + image_ + " 8192"), 0);
    for (const TextFile& file : files_)
      ASSERT_EQ(Run("mcopy -i " + image_ + " " + dir_ + "/" + file.name + " ::/" + file.name), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) Run("rm -rf " + dir_);
  }
  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

  std::string dir_, image_;
  TextFile files_[3] = {{"dos.txt", "CP866", 1, {}}, {"win.txt", "CP1251", 2, {}}, {"uni.txt", "UTF-16LE", 3, {}}};
};

TEST_F(SearchFat, FindsTheTextInEveryEncodingAndShiftF7MovesOn) {
  std::vector<std::uint8_t> image = ReadAll(image_);
  Harness h(static_cast<std::int64_t>(image.size() / kSectorSize));
  h.disk.bytes = image;
  h.StartUp();
  h.console.Line("ФРАНЦУЗСКИХ булок");
  StartSearch(h.program, false);

  // Which file chunk each hit sector is, told by the bytes themselves.
  std::vector<std::pair<int, int>> found;  // (file, chunk)
  std::int32_t previous = 0;
  // Six hits are expected, and the seventh round sees the miss, which leaves the viewer on the
  // last sector. The bound ends the loop even if the search keeps finding something.
  for (int hit = 0; hit < 7; ++hit) {
    const ViewerState& viewer = h.program.viewer;
    if (viewer.currentSector == h.program.drive.totalSectors - 1) break;
    EXPECT_GT(viewer.currentSector, previous);
    previous = viewer.currentSector;
    int file = -1, chunk = -1;
    for (int f = 0; f < 3; ++f)
      for (int c : {0, 2})
        if (std::memcmp(h.program.sectorBuffer.data(), files_[f].bytes.data() + c * kSectorSize, kSectorSize) == 0) {
          file = f;
          chunk = c;
        }
    // Fatal, because file is an index into files_ from here on.
    ASSERT_GE(file, 0) << "sector " << viewer.currentSector << " is no chunk of a text file";
    EXPECT_EQ(viewer.encoding, files_[file].reading) << files_[file].name;
    EXPECT_EQ(viewer.cursorOffset, files_[file].reading == 3 ? 2 * 25 : 25) << files_[file].name;
    EXPECT_EQ(viewer.editMode, kCharEditing);
    found.emplace_back(file, chunk);
    StartSearch(h.program, true);
  }
  // The order of the hits depends on where the files landed on the volume, so the pairs are sorted
  // before they are compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 2}}));
  EXPECT_EQ(h.program.viewer.currentSector, h.program.drive.totalSectors - 1);
  EXPECT_EQ(h.program.viewer.cursorOffset, 0);
  // One bell for each of the six hits and one for the miss at the end.
  EXPECT_EQ(h.console.screen.bells, 7);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// The sample disk holds one sentence in the three encodings on each of its FAT
// volumes; the partitions are those sfdisk made.
TEST(SearchSampleDisk, FindsTheSentenceThriceOnEveryFatVolume) {
  GLIM2_NEED_SAMPLE_DISK(info);
  PosixDisk disk(info.path, true);
  ScriptedConsole console;
  Program program(console, disk);
  std::ostringstream out;
  ASSERT_EQ(StartDrive(program, out), 0);
  std::map<std::string, std::vector<int>> readings;  // partition -> readings of its hits
  // Three volumes with three readings make nine hits, and the tenth search should end on the last
  // sector; 20 is just an upper bound.
  for (int hit = 0; hit < 20; ++hit) {
    if (hit == 0)
      console.Line("ГОВОРИТ привет");
    StartSearch(program, hit > 0);
    const ViewerState& viewer = program.viewer;
    if (viewer.currentSector == program.drive.totalSectors - 1) break;
    std::string where = "none";
    // The extended partition is left out because its range encloses the logical ones, and a later
    // match overwrites an earlier one here.
    for (const SamplePartition& p : info.partitions)
      if (p.name != "extended" && viewer.currentSector >= p.start && viewer.currentSector < p.start + p.size)
        where = p.name;
    readings[where].push_back(viewer.encoding);
  }
  const std::vector<int> all = {1, 2, 3};
  for (std::string name : {"fat12", "fat16", "fat32"}) {
    std::vector<int> found = readings[name];
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, all) << name;
  }
  // The lookups above made an entry for each of the three names, so a fourth entry means a hit
  // outside those volumes.
  EXPECT_EQ(readings.size(), 3u);
  EXPECT_EQ(program.viewer.cursorOffset, 0);
}

}  // namespace
}  // namespace glim2::test
