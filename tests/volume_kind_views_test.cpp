// What the partitions hold, on the screens of the partition tables: the GPT
// view on the free row above the selected entry's type, the MBR view below
// the summary. Disks partitioned by sfdisk, volumes made by their own tools,
// labels and UUIDs as blkid reads them; every other row as it stands on the
// same disk with the partitions wiped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "support/fs_images.h"
#include "support/image_program.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

// A volume made in a file of its own and put into the disk at `start`.
struct Volume {
  std::int64_t start;
  std::string size;
  std::string command;  // makes it in part.img
};

void PutVolumes(const TempDir& dir, const std::vector<Volume>& volumes) {
  for (const Volume& v : volumes) {
    dir.Must("rm -f part.img && truncate -s " + v.size + " part.img && " + v.command);
    dir.Must("dd if=part.img of=disk.img bs=512 seek=" + std::to_string(v.start) + " conv=notrunc status=none");
  }
}

// blkid -p of the disk's sectors from `start`: its LABEL and UUID.
std::map<std::string, std::string> BlkidAt(const TempDir& dir, std::int64_t start) {
  std::string output = dir.Must("blkid -p -o export --offset " + std::to_string(start * 512) + " disk.img");
  std::map<std::string, std::string> values;
  for (std::size_t at = 0, end; at < output.size(); at = end + 1) {
    end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    if (std::size_t equals = line.find('='); equals != std::string::npos)
      values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// The screen after the keys, row by row.
std::vector<std::string> Rows(const std::string& image, std::initializer_list<KeyCode> keys) {
  ImageProgram p(image);
  for (KeyCode key : keys) p.console.Press(key);
  p.Keys({});
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(ShownRow(p.Screen(), row));
  return rows;
}

void ExpectOtherRowsAsWiped(const std::vector<std::string>& shown, const std::vector<std::string>& wiped,
                            std::initializer_list<int> rowsOfTheKind) {
  for (int row = 1; row <= 25; ++row) {
    if (std::find(rowsOfTheKind.begin(), rowsOfTheKind.end(), row) != rowsOfTheKind.end()) continue;
    EXPECT_EQ(shown[row - 1], wiped[row - 1]) << "row " << row;
  }
}

TEST(VolumeKindViews, TheGptViewNamesWhatTheSelectedEntryHolds) {
  GLIM2_NEED_TOOLS("sfdisk", "mkfs.ext4", "mkswap", "blkid", "truncate", "dd");
  TempDir dir;
  dir.Must(
      "truncate -s 8M disk.img && printf 'label: gpt\\nstart=2048, size=8192, type=linux, name=root\\n"
      "start=10240, size=2048, type=swap\\nstart=12288, size=2048\\n' | sfdisk -q disk.img");
  dir.Must("cp disk.img wiped.img");
  PutVolumes(dir, {{2048, "4M", "mkfs.ext4 -q -F -L RootLabel part.img"},
                   {10240, "1M", "mkswap -L SwapLabel part.img >/dev/null 2>&1"}});
  ASSERT_EQ(BlkidAt(dir, 2048)["LABEL"], "RootLabel");
  ASSERT_EQ(BlkidAt(dir, 10240)["LABEL"], "SwapLabel");
  // The protective entry's Enter opens the GPT view by itself.
  const struct {
    std::initializer_list<KeyCode> keys;
    std::string row23;
  } cases[] = {
      // The UUID does not fit beside a label: the MBR view has the room for it.
      {{kF9, '1', kEnter}, "  Содержимое: ext4, метка \"RootLabel\": файловая система Linux"},
      {{kF9, '1', kEnter, kDown}, "  Содержимое: swap, метка \"SwapLabel\": раздел подкачки"},
      {{kF9, '1', kEnter, kDown, kDown}, ""},  // nothing known: the row stays free
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row23);
    std::vector<std::string> shown = Rows(dir.File("disk.img"), c.keys), wiped = Rows(dir.File("wiped.img"), c.keys);
    EXPECT_EQ(shown[22], c.row23);
    ExpectOtherRowsAsWiped(shown, wiped, {23});
  }
}

TEST(VolumeKindViews, TheMbrViewShowsItBelowTheSummary) {
  GLIM2_NEED_TOOLS("sfdisk", "mkfs.vfat", "cryptsetup", "blkid", "truncate", "dd");
  TempDir dir;
  dir.Must(
      "truncate -s 16M disk.img && printf 'label: dos\\nstart=2048, size=4096, type=e\\n"
      "start=6144, size=4096, type=5\\nstart=10240, size=8192, type=83\\n' | sfdisk -q disk.img");
  dir.Must("cp disk.img wiped.img");
  PutVolumes(dir, {{2048, "2M", "mkfs.vfat -F 12 -n FATLABEL part.img >/dev/null"},
                   {10240, "4M",
                    "printf key >key && cryptsetup luksFormat -q --type luks2 --label Luks2Label --pbkdf pbkdf2 "
                    "--pbkdf-force-iterations 1000 --luks2-metadata-size 16k --luks2-keyslots-size 1m "
                    "--key-file key part.img"}});
  const std::string fatUuid = BlkidAt(dir, 2048)["UUID"], luksUuid = BlkidAt(dir, 10240)["UUID"];
  ASSERT_FALSE(fatUuid.empty() || luksUuid.empty());
  const struct {
    std::initializer_list<KeyCode> keys;
    std::vector<std::string> rows;  // from row 18
  } cases[] = {
      {{kF9, '1'},
       {"", "                    Содержимое: FAT12, файловая система FAT",
        "                         Метка: \"FATLABEL\"", "                          UUID: " + fatUuid}},
      {{kF9, '1', kDown}, {"", ""}},  // an extended partition holds partitions, not a volume
      {{kF9, '1', kDown, kDown},
       {"", "                    Содержимое: LUKS2, зашифрованный том",
        "                         Метка: \"Luks2Label\"", "                          UUID: " + luksUuid}},
      {{kF9, '1', kDown, kDown, kDown}, {"", ""}},  // an entry not in use
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows[1]);
    std::vector<std::string> shown = Rows(dir.File("disk.img"), c.keys), wiped = Rows(dir.File("wiped.img"), c.keys);
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(shown[17 + i], c.rows[i]) << "row " << 18 + i;
    ExpectOtherRowsAsWiped(shown, wiped, {19, 20, 21});
  }
}

}  // namespace
}  // namespace glim2::test
