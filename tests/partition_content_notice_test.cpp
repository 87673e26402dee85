// Enter on an MBR entry whose partition holds a kind no view shows: the jump
// lands on its first sector and the prompt row names what it holds (as blkid
// names it, with its UUID) until the next key; a partition of no known kind,
// or one whose sector a view knows, says nothing there.
#include <gtest/gtest.h>

#include "support/fs_images.h"
#include "support/image_program.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

std::string PromptRow(const ScreenModel& s) {
  std::string row = ShownRow(s, kScreenRows - 1);
  row.erase(0, row.find_first_not_of(' '));
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(PartitionContentNotice, TheSwapPartitionIsNamedAndTheEmptyOneIsNot) {
  GLIM2_NEED_TOOLS("sfdisk", "mkswap", "blkid", "truncate", "dd");
  TempDir dir;
  dir.Must(
      "truncate -s 8M disk.img && printf 'start=2048, size=4096, type=82\\nstart=6144, type=83\\n' | "
      "sfdisk -q disk.img >/dev/null");
  dir.Must("truncate -s 2M swap.img && mkswap -q swap.img");
  dir.Must("dd if=swap.img of=disk.img bs=512 seek=2048 conv=notrunc status=none");
  const std::string uuid = dir.Must("blkid -p -o value -s UUID swap.img");
  ImageProgram p(dir.File("disk.img"));
  p.Keys({kF9, '1', kEnter});
  EXPECT_EQ(p.program.viewer.currentSector, 2048);
  EXPECT_EQ(PromptRow(p.Screen()), "swap, UUID " + uuid.substr(0, uuid.find('\n')) + ": раздел подкачки");
  // The next key takes it away.
  ImageProgram moved(dir.File("disk.img"));
  moved.Keys({kF9, '1', kEnter, kDown});
  EXPECT_EQ(PromptRow(moved.Screen()).find("swap"), std::string::npos) << PromptRow(moved.Screen());
  // The second partition holds nothing known: the prompt row keeps its key help.
  ImageProgram empty(dir.File("disk.img"));
  empty.Keys({kF9, '1', kDown, kEnter});
  EXPECT_EQ(empty.program.viewer.currentSector, 6144);
  EXPECT_EQ(PromptRow(empty.Screen()).find("UUID"), std::string::npos) << PromptRow(empty.Screen());
}

}  // namespace
}  // namespace glim2::test
