// The chain of extended boot records as sfdisk writes it: from the MBR
// through every link, each record leads to the logical partition sfdisk
// --dump names and to the next record.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/number_format.h"
#include "support/fs_images.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

TEST(RealEbrChain, EveryLinkLeadsToTheNextRecordAndItsLogicalPartition) {
  GLIM2_NEED_TOOLS("sfdisk", "truncate");
  struct Case {
    const char* what;
    const char* extendedType;
    int logicals;
  };
  for (Case c : {Case{"type 05h, five logical drives", "5", 5}, Case{"type 0Fh, four", "f", 4},
                 Case{"type 85h, six", "85", 6}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Must("truncate -s 64M disk.img");
    std::string script =
        "label: dos\\nstart=2048, size=8192, type=6\\nstart=10240, type=" + std::string(c.extendedType) +
        "\\n";
    for (int k = 0; k < c.logicals; ++k) script += "size=" + std::to_string(4096 + 2048 * k) + ", type=83\\n";
    dir.Must("printf '" + script + "' | sfdisk -q disk.img");
    std::vector<Partition> parts = SfdiskPartitions(dir, dir.File("disk.img"));
    std::vector<Partition> logical;
    for (const Partition& p : parts)
      if (p.number >= 5) logical.push_back(p);
    std::sort(logical.begin(), logical.end(), [](auto& a, auto& b) { return a.number < b.number; });
    ASSERT_EQ(logical.size(), static_cast<std::size_t>(c.logicals));

    Harness h;
    LoadImage(h, dir.File("disk.img"));
    h.StartUp();
    RunKeys(h, {kF9, '1', kDown, kEnter});  // the extended partition: its first record
    std::int64_t previous = 0;
    for (std::size_t k = 0; k < logical.size(); ++k) {
      SCOPED_TRACE("logical partition " + std::to_string(logical[k].number));
      std::int64_t record = h.program.viewer.currentSector;
      EXPECT_GT(record, previous);
      EXPECT_LT(record, logical[k].start);
      previous = record;
      // Entry 1 names the logical partition, as sfdisk does.
      EXPECT_TRUE(RowBegins(LastScreen(h), 14,
                            "  >00 - " + HexLong(static_cast<std::uint32_t>(logical[k].start)) + " + " +
                                HexLong(static_cast<std::uint32_t>(logical[k].size))))
          << ShownRow(LastScreen(h), 14);
      RunKeys(h, {kF9, '1', kEnter});  // a script that runs out ends the view: open it again
      EXPECT_EQ(h.program.viewer.currentSector, logical[k].start);
      // Back to the record, and on along its link.
      RunKeys(h, {kBackspace, kF9, '1', kDown, kEnter});
    }
    // The last record has no link: its second entry is empty and leads back to itself.
    EXPECT_EQ(h.program.viewer.currentSector, previous);
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

}  // namespace
}  // namespace glim2::test
