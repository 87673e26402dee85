// The folder readers of every kind on images made by the real tools, each
// listing (the root, a folder of thousands of entries, a small one, the
// deleted entries) compared with what fls and fls -d list.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "disk/posix_disk.h"
#include "fs/cluster_folder.h"
#include "fs/ext_folder.h"
#include "fs/ext_superblock.h"
#include "fs/folder_path.h"
#include "fs/ntfs_folder.h"
#include "fs/ntfs_mft_scan.h"
#include "support/exfat_images.h"
#include "support/ext_images.h"
#include "support/fs_images.h"
#include "support/ntfs_images.h"

namespace glim2::test {
namespace {

// The common form both sides are brought to: FlsRows parses the tool's lines into it, OurRows
// converts a reader's entries, and the tests compare the two as sets. The defaulted <=> also
// supplies ==, so it serves both the set's ordering and EXPECT_EQ. All three fields take part, so
// a live and a deleted entry of one name stay two rows, while wholly equal rows merge into one.
struct Row {
  std::string name;  // UTF-8
  std::uint64_t number;
  bool deleted;
  auto operator<=>(const Row&) const = default;
};
// gtest finds this by argument-dependent lookup and uses it in failure messages; a deleted
// gone.txt numbered 12 prints as "gone.txt * 12".
void PrintTo(const Row& r, std::ostream* out) { *out << r.name << (r.deleted ? " * " : " ") << r.number; }

// fls of folder `inode` ("" the root): "d/d * 12-128-1:\tname" a line; the
// virtual $OrphanFiles left out. `numbers`: keep the file's number (FAT's are
// the tool's own, not clusters, so they are not compared).
std::set<Row> FlsRows(const TempDir& dir, const std::string& image, const std::string& options,
                      const std::string& inode, bool numbers) {
  std::set<Row> rows;
  // An empty `inode` leaves the last argument out, and fls then lists the root.
  std::istringstream lines(dir.Must("fls " + options + " '" + image + "' " + inode));
  // Groups: 1 and 2 the two type letters, 3 the star of a deleted entry, 4 the leading digits of
  // the number, 5 the name. "r/r * 12-128-1:\tgone.txt" gives 12 and gone.txt; [^:]* swallows the
  // "-128-1".
  static const std::regex line(R"(^(\S)/(\S) (\* )?(\d+)[^:]*:\t(.*)$)");
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    // v/v and V/V: the tool's own virtual files ($FAT1, $OrphanFiles).
    if (!std::regex_match(text, m, line) || m[1] == "V" || m[1] == "v") continue;
    // exFAT's bitmap, up-case table and label, which fls lists as files.
    if (std::regex_search(text, std::regex(R"(\t(\$ALLOC_BITMAP|\$UPCASE_TABLE|.* \(Volume Label Entry\))$)")))
      continue;
    // fls lists each named stream of NTFS's metafiles ("$Secure:$SDS") as a row of its own.
    std::string name = m[5].str();
    // The name is cut at its first colon, and a name without one is kept whole. "$Secure:$SDS" and
    // "$Secure:$SII" both become "$Secure" with the same record number, so the set holds one row
    // for them, as a reader lists the file once.
    rows.insert({name.substr(0, name.find(':')), numbers ? std::stoull(m[4].str()) : 0, m[3].matched});
  }
  return rows;
}

// Drops the "." and ".." entries, which fls does not list. `deletedOnly` gives the counterpart of
// fls -d. With `numbers` false the number is 0 here as in FlsRows, so that rows are then compared
// by name and deleted mark alone.
std::set<Row> OurRows(const FolderListing& listing, bool numbers, bool deletedOnly = false) {
  std::set<Row> rows;
  for (const FolderEntry& e : listing.entries) {
    if (!e.dots && (e.deleted || !deletedOnly)) rows.insert({e.hostName, numbers ? e.number : 0, e.deleted});
  }
  return rows;
}

// The first live entry of that name, or null. The pointer leads into `listing.entries`, so the
// listing must outlive it and stay unchanged.
const FolderEntry* Named(const FolderListing& listing, const std::string& name) {
  for (const FolderEntry& e : listing.entries)
    if (e.hostName == name && !e.deleted) return &e;
  return nullptr;
}

// The fls inode of `name` in the root.
std::string RootFlsInode(const TempDir& dir, const std::string& image, const std::string& name) {
  // The number comes from fls itself rather than from our entry, so it can be handed back to fls
  // on FAT too, where our numbers are clusters. `name` goes into the pattern unescaped, so it must
  // hold no regex characters. [^:\n] keeps a match within one line. A name not found gives "",
  // which FlsRows would take as the root.
  std::smatch m;
  std::string out = dir.Must("fls '" + image + "'");
  std::regex_search(out, m, std::regex("(\\d+)[^:\\n]*:\\t" + name + "\\n"));
  return m[1].str();
}

// What each kind's test hands to the comparison.
struct Volume {
  // The tests' lambdas hold their disk and volume by reference, so this may be called only while
  // those locals live.
  std::function<FolderListing(const FolderEntry*)> list;  // null: the root
  bool numbers;
};

// Compares the root's full listing and its deleted entries, then the full listings of many/ and
// small/, opened through the entries the root listing gave.
void ExpectListsAsFls(const TempDir& dir, const std::string& image, const Volume& v) {
  FolderListing root = v.list(nullptr);
  EXPECT_TRUE(root.problems.empty());
  EXPECT_EQ(OurRows(root, v.numbers), FlsRows(dir, image, "", "", v.numbers));
  EXPECT_EQ(OurRows(root, v.numbers, true), FlsRows(dir, image, "-d", "", v.numbers));
  // Two empty sets would also compare equal, so this makes sure that the removed files really were
  // seen.
  EXPECT_FALSE(OurRows(root, v.numbers, true).empty());
  for (const char* name : {"many", "small"}) {
    SCOPED_TRACE(name);
    const FolderEntry* folder = Named(root, name);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->Folder());
    FolderListing listing = v.list(folder);
    EXPECT_EQ(OurRows(listing, v.numbers), FlsRows(dir, image, "", RootFlsInode(dir, image, name), v.numbers));
  }
}

// The tree every image is made of: many/ (1200 files, an htree on ext), small/
// (two files: inline on ext with inline_data), and root files of which two are removed.
constexpr int kManyFiles = 1200;
// Works in the current directory, so a caller changes into its tree first. The steps are joined by
// && so that a failed one stops the rest. gone.txt and the long name are still there at the end:
// each test removes them in the way its file system needs.
std::string TreeScript() {
  return "mkdir many small && for i in $(seq 1 " + std::to_string(kManyFiles) +
         "); do echo $i > many/file_$i.txt; done && echo a > small/a.txt && echo b > 'small/Имя файла.txt' && "
         "echo keep > keep.txt && echo gone > gone.txt && echo 'long gone' > 'Long removed name.txt' && "
         "ln -s keep.txt link";
}

TEST(FolderReader, ExtAsFls) {
  GLIM2_NEED_TOOLS("mke2fs", "debugfs", "fls");
  for (const char* options : {"-t ext4 -b 1024 -O inline_data", "-t ext2 -b 4096"}) {
    SCOPED_TRACE(options);
    TempDir dir;
    dir.Must("mkdir tree && cd tree && " + TreeScript());
    dir.Must(std::string("mke2fs -q -F ") + options + " -d tree ext.img 32M");
    // The kernel's inline folders, one past i_block in system.data, before the removals.
    const bool inlineData = std::string(options).find("inline_data") != std::string::npos;
    std::string kernel;
    if (inlineData) kernel = AddKernelInlineFolders(dir, dir.File("ext.img"), "");
    // The removals come after everything else is made: a later entry could take over the freed
    // slot in the root or the freed inode, and the deleted row would be lost.
    dir.Must("debugfs -w -R 'rm gone.txt' ext.img && debugfs -w -R 'rm \"Long removed name.txt\"' ext.img");
    PosixDisk disk(dir.File("ext.img"), true);
    std::vector<std::uint8_t> bytes(1024);
    // The superblock starts 1024 bytes into the volume and is 1024 bytes long: two sectors of 512
    // from sector 2.
    ASSERT_EQ(disk.ReadSectors(2, 2, bytes.data()), kStatusOk);
    ExtVolume volume = ExtVolumeOf(DecodeExtSuperblock(bytes), 2);
    auto list = [&](const FolderEntry* f) {
      return ListExtFolder(disk, volume, f ? static_cast<std::uint32_t>(f->number) : kExtRootInode);
    };
    ExpectListsAsFls(dir, dir.File("ext.img"), {list, true});
    if (!inlineData) continue;
    if (!kernel.empty()) {
      // The comparison above has already run, so only tiny and wide are passed over; GTEST_SKIP
      // would mark the whole test as skipped.
      std::cout << "kernel inline folders left out: " << kernel << "\n";
      continue;
    }
    const FolderListing root = list(nullptr);
    for (const char* name : {"tiny", "wide"}) {
      SCOPED_TRACE(name);
      const FolderEntry* folder = Named(root, name);
      ASSERT_NE(folder, nullptr);
      const FolderListing listing = list(folder);
      EXPECT_TRUE(listing.problems.empty());
      EXPECT_EQ(OurRows(listing, true),
                FlsRows(dir, dir.File("ext.img"), "", RootFlsInode(dir, dir.File("ext.img"), name), true));
      // Counted on the raw entries, since OurRows leaves the dots out and its set would hide an
      // entry listed twice.
      EXPECT_EQ(listing.entries.size(), std::string(name) == "tiny" ? 4u : 6u);
    }
  }
}

// F6 on a folder's inode: the path down to it, each step up by its "..",
// as ffind names the inode ifind -n finds; a file's inode has no path of its own.
TEST(FolderReader, ExtFolderPathAsFfind) {
  GLIM2_NEED_TOOLS("mke2fs", "ifind", "ffind");
  TempDir dir;
  // 300 entries of 12 bytes take 3600 bytes, more than one 1024-byte block, so finding d299 by its
  // number needs more than the folder's first block.
  dir.Must(
      "mkdir -p tree/one/two/three tree/many && cd tree && touch one/two/file && "
      "for i in $(seq 1 300); do mkdir many/d$i; done");
  dir.Must("mke2fs -q -F -t ext4 -b 1024 -d tree ext.img 16M");
  PosixDisk disk(dir.File("ext.img"), true);
  std::vector<std::uint8_t> bytes(1024);
  ASSERT_EQ(disk.ReadSectors(2, 2, bytes.data()), kStatusOk);
  ExtVolume volume = ExtVolumeOf(DecodeExtSuperblock(bytes), 2);
  FolderEntry root;
  root.kind = FolderEntryKind::kFolder;
  root.number = kExtRootInode;
  auto list = [&](const FolderEntry& f) { return ListExtFolder(disk, volume, static_cast<std::uint32_t>(f.number)); };
  auto parent = [&](std::uint64_t f) { return DotDotOf(ListExtFolder(disk, volume, static_cast<std::uint32_t>(f))); };
  for (const char* path : {"/one/two/three", "/one", "/many/d299", "/"}) {
    SCOPED_TRACE(path);
    std::uint64_t inode = std::stoull(dir.Must(std::string("ifind -n '") + path + "' ext.img"));
    std::vector<FolderEntry> steps = FolderPathDownTo(root, inode, parent, list);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().number, inode);
    std::string ours;
    // Step 0 is the root, which has no name in a path. For "/" it is the only step, `ours` stays
    // empty, and "/" is put in its place below.
    for (std::size_t i = 1; i < steps.size(); ++i) ours += "/" + steps[i].hostName;
    std::string theirs = dir.Must("ffind ext.img " + std::to_string(inode));
    EXPECT_EQ((ours.empty() ? "/" : ours) + "\n", theirs);
  }
  std::uint64_t file = std::stoull(dir.Must("ifind -n /one/two/file ext.img"));
  EXPECT_TRUE(FolderPathDownTo(root, file, parent, list).empty());
}

// F6 on an NTFS record: a folder's path up its $FILE_NAME parents, a file's
// folder with the file in it, as ffind names the record ifind -n finds.
TEST(FolderReader, NtfsRecordPathAsFfind) {
  GLIM2_NEED_TOOLS("ifind", "ffind");
  TempDir dir;
  std::string steps =
      "mkdir -p one/two/three many && echo x > one/two/file && "
      "for i in $(seq 1 300); do mkdir many/d$i; done && echo y > many/d299/deep.txt";
  if (std::string why = MakeNtfsImage(dir, "ntfs.img", 64, "-c 4096", steps); !why.empty()) GTEST_SKIP() << why;
  PosixDisk disk(dir.File("ntfs.img"), true);
  std::vector<std::uint8_t> boot(512);
  ASSERT_EQ(disk.ReadSectors(0, 1, boot.data()), kStatusOk);
  // 131072 is the image's length in sectors: 64 MiB / 512.
  NtfsPlace place{0, NtfsGeometryOf(boot), 131072};
  // Read before the lambdas are used, since both of them pass these runs on to reach a record.
  MftRuns mft = ReadMftRuns(disk, place);
  FolderEntry root;
  root.kind = FolderEntryKind::kFolder;
  root.number = kNtfsRootRecord;
  auto list = [&](const FolderEntry& f) { return ListNtfsFolder(disk, place, mft, f.number); };
  auto parent = [&](std::uint64_t r) { return NtfsParentOf(disk, place, mft, r); };
  for (auto [path, folder] : {std::pair{"/one/two/three", true}, std::pair{"/many/d299", true},
                              std::pair{"/one/two/file", false}, std::pair{"/many/d299/deep.txt", false}}) {
    SCOPED_TRACE(path);
    std::uint64_t record = std::stoull(dir.Must(std::string("ifind -n '") + path + "' ntfs.img"));
    // FolderPathDownTo walks folders only, so a file starts from its parent's record. For
    // /one/two/file the steps give "/one/two", and "/file" is added from that folder's listing.
    std::optional<std::uint64_t> up = folder ? record : parent(record);
    ASSERT_TRUE(up);
    std::vector<FolderEntry> steps = FolderPathDownTo(root, *up, parent, list);
    ASSERT_FALSE(steps.empty());
    std::string ours;
    for (std::size_t i = 1; i < steps.size(); ++i) ours += "/" + steps[i].hostName;
    if (!folder) {
      FolderListing in = list(steps.back());
      const FolderEntry* file = nullptr;
      // The file is looked up by its record number, not by its name, so the name compared with
      // ffind's comes from our own listing.
      for (const FolderEntry& e : in.entries)
        if (e.number == record && !e.deleted) file = &e;
      ASSERT_NE(file, nullptr);
      ours += "/" + file->hostName;
    }
    EXPECT_EQ(ours + "\n", dir.Must("ffind ntfs.img " + std::to_string(record)));
  }
}

TEST(FolderReader, FatAsFls) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel", "fls");
  // With one-sector clusters the sizes suit the FAT widths: FAT16 must have fewer than 65525
  // clusters, which 60000 sectors cannot reach, and FAT32 at least that many, which 140000 sectors
  // leave room for.
  for (auto [bits, sectors] : {std::pair{16, 60000}, std::pair{32, 140000}}) {
    SCOPED_TRACE(bits);
    TempDir dir;
    // FAT has no symbolic links, so the tree's link is taken out before the copy.
    dir.Must("mkdir tree && cd tree && " + TreeScript() + " && rm link");
    std::string image = MakeFatImage(dir, "fat.img", bits, sectors, 1);
    dir.Must("mcopy -s -i fat.img tree/* :: && mdel -i fat.img ::gone.txt '::Long removed name.txt'");
    PosixDisk disk(image, true);
    std::vector<std::uint8_t> boot(512);
    ASSERT_EQ(disk.ReadSectors(0, 1, boot.data()), kStatusOk);
    DrawnVolume volume = DrawnVolumeOf(LayoutOf(boot, ChooseVolumeKind(boot), 0), boot);
    // The root has no directory entry of its own on disk, so one is made from the volume for
    // ListClusterFolder, which takes an entry.
    FolderEntry root = ClusterRootEntry(volume);
    ExpectListsAsFls(
        dir, image,
        {[&, total = sectors](const FolderEntry* f) { return ListClusterFolder(disk, total, volume, f ? *f : root); },
         false});
  }
}

TEST(FolderReader, ExFatAsFls) {
  GLIM2_NEED_TOOLS("fls");
  TempDir dir;
  std::vector<ExFatStep> steps = {{ExFatStep::kMkdir, "many"}, {ExFatStep::kMkdir, "small"}};
  for (int i = 1; i <= kManyFiles; ++i) {
    std::string text = std::to_string(i) + "\n";
    steps.push_back({ExFatStep::kWrite, "many/file_" + std::to_string(i) + ".txt", {text.begin(), text.end()}});
  }
  for (const char* name : {"small/a.txt", "small/Имя файла.txt", "keep.txt", "gone.txt", "Long removed name.txt"})
    steps.push_back({ExFatStep::kWrite, name, {'x', '\n'}});
  // Removed only after every write, so that no later file can reuse the freed entries.
  steps.push_back({ExFatStep::kRemove, "gone.txt"});
  steps.push_back({ExFatStep::kRemove, "Long removed name.txt"});
  if (std::string why = MakeExFatImage(dir, "exfat.img", 64, 4096, steps); !why.empty()) GTEST_SKIP() << why;
  std::string image = dir.File("exfat.img");
  PosixDisk disk(image, true);
  std::vector<std::uint8_t> boot(512);
  ASSERT_EQ(disk.ReadSectors(0, 1, boot.data()), kStatusOk);
  DrawnVolume volume = DrawnVolumeOf(LayoutOf(boot, kExFat, 0), boot);
  FolderEntry root = ClusterRootEntry(volume);
  ExpectListsAsFls(
      dir, image,
      {[&](const FolderEntry* f) { return ListClusterFolder(disk, 131072, volume, f ? *f : root); }, false});
}

TEST(FolderReader, NtfsAsFls) {
  GLIM2_NEED_TOOLS("fls");
  TempDir dir;
  std::string steps = TreeScript() + " && rm gone.txt 'Long removed name.txt'";
  if (std::string why = MakeNtfsImage(dir, "ntfs.img", 64, "-c 4096", steps); !why.empty()) GTEST_SKIP() << why;
  std::string image = dir.File("ntfs.img");
  PosixDisk disk(image, true);
  std::vector<std::uint8_t> boot(512);
  ASSERT_EQ(disk.ReadSectors(0, 1, boot.data()), kStatusOk);
  NtfsPlace place{0, NtfsGeometryOf(boot), 131072};
  MftRuns mft = ReadMftRuns(disk, place);
  // One scan of the $MFT gathers the deleted records by parent folder, and every listing below
  // draws on it.
  std::optional<NtfsDeletedRecords> deleted = ScanNtfsDeletedRecords(disk, place, mft, nullptr);
  ASSERT_TRUE(deleted);
  ExpectListsAsFls(dir, image,
                   {[&](const FolderEntry* f) {
                      // A folder without deleted records is not in the map and gets a null
                      // pointer. Otherwise the pointer leads into `deleted`, which outlives the
                      // listings.
                      std::uint64_t record = f ? f->number : kNtfsRootRecord;
                      auto found = deleted->byFolder.find(record);
                      return ListNtfsFolder(disk, place, mft, record,
                                            found == deleted->byFolder.end() ? nullptr : &found->second);
                    },
                    true});
}

}  // namespace
}  // namespace glim2::test
