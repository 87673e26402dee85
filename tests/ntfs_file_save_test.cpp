// F2 in the MFT record view on a volume made by mkntfs and filled through
// ntfs-3g: every stream saved compared byte for byte with icat of it and with
// the copy read through the mount; the image never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>

#include "support/ntfs_suite.h"
#include "support/russian_bytes.h"

namespace glim2::test {
namespace {

std::string Dec(std::uint64_t n) { return std::to_string(n); }

// A resident file, a large one, a sparse file, named streams (one resident,
// one not), one of many fragments written into the holes of a volume filled
// and then thinned out, one whose odd blocks were written before the even
// ones (ntfs-3g then keeps an attribute list, non-resident, and moves the
// $FILE_NAME to an extension record), each also copied out through the
// mount; and a file in a folder marked for compression, which ntfs-3g then
// compresses.
constexpr const char* kSteps = R"steps(
echo "hello ntfs" > small.txt
echo "stream data" > 'small.txt:поток'
head -c 3000000 /dev/urandom > large.bin
head -c 70000 /dev/urandom > 'large.bin:big'
truncate -s 1M sparse.bin
dd if=/dev/urandom of=sparse.bin bs=4096 seek=100 count=3 conv=notrunc status=none
dd if=/dev/urandom of=sparse.bin bs=1000 seek=1040 count=1 conv=notrunc status=none
truncate -s 4000K many.bin
for k in $(seq 1 2 999) $(seq 0 2 998); do
  dd if=/dev/urandom of=many.bin bs=4096 seek=$k count=1 conv=notrunc status=none
done
mkdir packed
python3 -c "import os; os.setxattr('packed', 'system.ntfs_attrib_be', bytes.fromhex('00000810'))"
yes hello | head -c 100000 > packed/hello.txt
head -c 70000 /dev/urandom > packed/random.bin
python3 -c "import os; open('packed/mixed.bin', 'wb').write(os.urandom(65536) + bytes(131072) + b'yes hello' * 20000)"
truncate -s 400000 packed/holes.bin
echo tail >> packed/holes.bin
echo small > packed/small.txt
)steps";
constexpr const char* kCopies = R"steps(
mkdir ../mounted
for f in many.bin frag.bin small.txt small.txt:поток large.bin large.bin:big sparse.bin; do
  cp "$f" "../mounted/$f"
done
truncate -s 157286400 wide.bin
head -c 65536 /dev/urandom > ../gone.copy
python3 -c "import os; open('../packed-gone.copy', 'wb').write(b'gone ' * 20000 + os.urandom(40000))"
cp ../gone.copy gone.bin
cp ../packed-gone.copy packed/gone.bin
rm gone.bin packed/gone.bin
)steps";

struct NtfsSaveFixture : NtfsImageSuite<NtfsSaveFixture> {
  static std::string Steps() { return kSteps + FragmentedFileSteps("frag.bin", 16384) + kCopies; }
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
    GLIM2_NEED_TOOLS("fls", "icat", "ntfsinfo");
    LoadImage(h, image);
    h.StartUp();
  }
  // Record `inode` in the record view, reached from the boot sector, its
  // attribute `selected` chosen, F2 answered with `line` (none: F2 asks
  // nothing); what the prompt row says.
  std::string Save(std::uint64_t inode, std::size_t selected, std::optional<std::string> line) {
    PressToRecord(inode);
    for (std::size_t i = 0; i < selected; ++i) h.console.Press(kDown);
    h.console.Press(kF2);
    if (line) h.console.Line(*line);
    RunKeys(h, {});
    std::string said = ShownRow(LastScreen(h), 24) + ShownRow(LastScreen(h), 25);
    return said.substr(std::min(said.size(), said.find_first_not_of(' ')));
  }
};

// The position of `file`'s $DATA named `stream` among its attributes, and
// icat's address of it.
struct Stream {
  std::size_t index = 0;
  std::string address;
};
Stream StreamOf(const TempDir& dir, const std::string& image, std::uint64_t inode, const std::string& stream) {
  const NtfsInfo info = NtfsInfoOf(dir, image, inode);
  for (std::size_t i = 0; i < info.attributes.size(); ++i) {
    const NtfsInfoAttribute& a = info.attributes[i];
    if (a.typeName == "$DATA" && a.name == stream)
      return {i, Dec(inode) + (stream.empty() ? "" : "-128-" + a.values.at("Attribute instance"))};
  }
  ADD_FAILURE() << "no $DATA " << stream << " in record " << inode;
  return {};
}

TEST_F(NtfsSaveFixture, StreamsAgreeWithIcatAndTheMount) {
  const std::vector<std::uint8_t> original = ReadFileBytes(image);
  struct Case {
    std::string file, stream;
    bool selectStream;  // else F2 on the first attribute, which takes the unnamed $DATA
  };
  for (const Case& c : {Case{"small.txt", "", false}, Case{"small.txt", "поток", true}, Case{"large.bin", "", true},
                        Case{"large.bin", "big", true}, Case{"frag.bin", "", false}, Case{"sparse.bin", "", true},
                        Case{"many.bin", "", false}}) {
    SCOPED_TRACE(c.file + ":" + c.stream);
    const std::uint64_t inode = FlsInode(*dir, image, c.file);
    const Stream s = StreamOf(*dir, image, inode, c.stream);
    const std::string out = dir->File("out-" + c.file + "-" + c.stream);
    const std::string said = Save(inode, c.selectStream ? s.index : 0, out);
    dir->Must("icat '" + image + "' " + s.address + " > expected");
    const std::vector<std::uint8_t> expected = ReadFileBytes(dir->File("expected"));
    EXPECT_EQ(said, "Сохранено " + RussianBytes(expected.size()) + " в " + out);
    EXPECT_EQ(ReadFileBytes(out), expected);
    const std::string mounted = dir->File("mounted/" + c.file + (c.stream.empty() ? "" : ":" + c.stream));
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(mounted));
    EXPECT_FALSE(std::filesystem::exists(out + ".part"));
  }
  // The fragmented file really is in pieces, and the sparse one has holes.
  const NtfsInfo frag = NtfsInfoOf(*dir, image, FlsInode(*dir, image, "frag.bin"));
  const NtfsInfo sparse = NtfsInfoOf(*dir, image, FlsInode(*dir, image, "sparse.bin"));
  for (const NtfsInfoAttribute& a : frag.attributes)
    if (a.typeName == "$DATA") {
      EXPECT_GT(a.runs.size(), 4u) << "frag.bin lies in " << a.runs.size() << " runs";
    }
  bool hole = false;
  for (const NtfsInfoAttribute& a : sparse.attributes)
    for (const NtfsInfoRun& r : a.runs) hole = hole || r.lcn < 0;
  EXPECT_TRUE(hole);
  const NtfsInfo many = NtfsInfoOf(*dir, image, FlsInode(*dir, image, "many.bin"));
  EXPECT_TRUE(std::any_of(many.attributes.begin(), many.attributes.end(), [](const NtfsInfoAttribute& a) {
    return a.typeName == "$ATTRIBUTE_LIST" && a.values.at("Resident") == "No";
  }));
  EXPECT_EQ(h.disk.bytes, original);
}

// Enter alone takes the record's own name (found in an extension record
// where it stands there), a named stream's after "_".
TEST_F(NtfsSaveFixture, EnterTakesTheRecordsName) {
  struct BackHome {
    std::filesystem::path cwd = std::filesystem::current_path();
    ~BackHome() { std::filesystem::current_path(cwd); }
  } home;
  TempDir here;
  std::filesystem::current_path(here.path);
  const std::uint64_t inode = FlsInode(*dir, image, "small.txt");
  EXPECT_EQ(Save(inode, 0, ""), "Сохранено 11 байт в small.txt");
  EXPECT_EQ(ReadFileBytes(here.File("small.txt")), ReadFileBytes(dir->File("mounted/small.txt")));
  EXPECT_EQ(Save(inode, StreamOf(*dir, image, inode, "поток").index, ""), "Сохранено 12 байт в small.txt_поток");
  EXPECT_EQ(ReadFileBytes(here.File("small.txt_поток")), ReadFileBytes(dir->File("mounted/small.txt:поток")));
  // ntfs-3g moves the $FILE_NAME of a file of many runs to an extension record.
  EXPECT_EQ(Save(FlsInode(*dir, image, "many.bin"), 0, ""), "Сохранено 4096000 байт в many.bin");
}

// Compressed streams (ntfs-3g compresses what is written in a folder marked
// for it): units compressed, stored as they are (random bytes) and holes, the
// last one short, each file as ntfscat gives it; a small one stays resident.
TEST_F(NtfsSaveFixture, CompressedStreamsAgreeWithNtfscat) {
  GLIM2_NEED_TOOLS("ntfscat");
  const std::uint64_t inode = FlsInode(*dir, image, "packed/hello.txt");
  const Stream s = StreamOf(*dir, image, inode, "");
  ASSERT_EQ(NtfsInfoOf(*dir, image, inode).attributes[s.index].values.at("Attribute flags"), "0x0001");
  for (std::string file : {"hello.txt", "random.bin", "mixed.bin", "holes.bin", "small.txt"}) {
    SCOPED_TRACE(file);
    const std::string out = dir->File("packed-" + file);
    dir->Must("ntfscat '" + image + "' 'packed/" + file + "' > expected");
    const std::vector<std::uint8_t> expected = ReadFileBytes(dir->File("expected"));
    EXPECT_EQ(Save(FlsInode(*dir, image, "packed/" + file), 0, out),
              "Сохранено " + RussianBytes(expected.size()) + " в " + out);
    EXPECT_EQ(ReadFileBytes(out), expected);
    // The non-resident ones are compressed, and mixed.bin keeps a unit of holes only.
    const std::uint64_t number = FlsInode(*dir, image, "packed/" + file);
    const NtfsInfo info = NtfsInfoOf(*dir, image, number);
    const NtfsInfoAttribute& data = info.attributes.at(StreamOf(*dir, image, number, "").index);
    if (file != "small.txt") {
      EXPECT_EQ(data.values.at("Attribute flags"), "0x0001");
    }
    if (file == "mixed.bin") {
      EXPECT_TRUE(std::any_of(data.runs.begin(), data.runs.end(),
                              [](const NtfsInfoRun& r) { return r.lcn < 0 && r.length >= 16; }));
    }
  }
}

// A unit whose data breaks the format stops the save at the unit's first
// byte, with the bell, the part kept.
TEST_F(NtfsSaveFixture, ACompressedUnitThatDoesNotDecompressStopsTheSave) {
  const std::uint64_t inode = FlsInode(*dir, image, "packed/hello.txt");
  const NtfsInfo info = NtfsInfoOf(*dir, image, inode);
  std::int64_t lcn = -1;
  for (const NtfsInfoAttribute& a : info.attributes)
    for (const NtfsInfoRun& r : a.runs)
      if (a.typeName == "$DATA" && r.vcn == 16 && r.lcn >= 0) lcn = r.lcn;
  ASSERT_GE(lcn, 0) << "no clusters at the second unit";
  // A chunk header that claims 4096 bytes of the one cluster the unit stores.
  h.disk.bytes.at(static_cast<std::size_t>(lcn) * 4096) = 0xFF;
  h.disk.bytes.at(static_cast<std::size_t>(lcn) * 4096 + 1) = 0x8F;
  const std::string out = dir->File("broken.txt");
  const int bells = h.console.screen.bells;
  EXPECT_EQ(Save(inode, 0, out),
            "Сохранено 65536 байт из 100000 в " + out + ".part: сжатый блок с байта 65536 не распаковывается");
  EXPECT_EQ(h.console.screen.bells - bells, 1);
  dir->Must("ntfscat '" + image + "' packed/hello.txt | head -c 65536 > expected");
  EXPECT_EQ(ReadFileBytes(out + ".part"), ReadFileBytes(dir->File("expected")));
}

// A record without a $DATA (the root folder) says so and writes nothing.
TEST_F(NtfsSaveFixture, ARecordWithoutDataSaysSo) {
  const int bells = h.console.screen.bells;
  EXPECT_EQ(Save(5, 0, std::nullopt), "В записи нет потока $DATA");
  EXPECT_EQ(h.console.screen.bells - bells, 1);
}

// The clusters istat lists for the $DATA of `inode`, in order.
std::vector<std::uint64_t> IstatClusters(const TempDir& dir, const std::string& image, std::uint64_t inode) {
  const std::string report = dir.Must("istat '" + image + "' " + Dec(inode));
  std::vector<std::uint64_t> clusters;
  std::istringstream lines(report.substr(report.find("Type: $DATA")));
  std::string line;
  std::getline(lines, line);
  for (std::uint64_t n; std::getline(lines, line) && !line.starts_with("Type:");)
    for (std::istringstream words(line); words >> n;) clusters.push_back(n);
  return clusters;
}

// A deleted file (ntfs-3g's rm frees its record and clusters, keeps the runs):
// saved plainly while its clusters are free, with the warning once $Bitmap
// marks one of them in use again; a compressed one (its units decompressed)
// the same.
TEST_F(NtfsSaveFixture, ADeletedFileWhoseClustersAreTakenSaysSo) {
  const std::vector<std::uint64_t> bitmap = IstatClusters(*dir, image, 6);
  for (std::string folder : {"", "packed"}) {
    SCOPED_TRACE("gone.bin in /" + folder);
    std::smatch m;
    const std::string deleted =
        dir->Must("fls -d '" + image + "' " + (folder.empty() ? "" : Dec(FlsInode(*dir, image, folder))));
    ASSERT_TRUE(std::regex_search(deleted, m, std::regex("\\* (\\d+)-128-\\d+:\\s+gone\\.bin"))) << deleted;
    const std::uint64_t inode = std::stoull(m[1].str());
    const std::vector<std::uint64_t> gone = IstatClusters(*dir, image, inode);
    ASSERT_FALSE(gone.empty());
    const std::vector<std::uint8_t> copy = ReadFileBytes(dir->File(folder.empty() ? "gone.copy" : "packed-gone.copy"));
    const std::string out = dir->File(folder + "gone.out"), size = Dec(copy.size());
    EXPECT_EQ(Save(inode, 0, out), "Сохранено " + size + " байт в " + out);
    EXPECT_EQ(ReadFileBytes(out), copy);
    // Its last cluster marked in use, as when another file takes it.
    const std::uint64_t cluster = gone.back(), byte = cluster / 8;
    h.disk.bytes.at(bitmap.at(byte / 4096) * 4096 + byte % 4096) |= static_cast<std::uint8_t>(1u << (cluster % 8));
    EXPECT_EQ(Save(inode, 0, out + "2"),
              "Сохранено " + size + " байт в " + out + "2; часть кластеров занята другими файлами");
  }
}

// A size of nine digits (a sparse file of 150 MiB) keeps a blank between the
// storage column and itself, as every size does.
TEST_F(NtfsSaveFixture, ANineDigitSizeKeepsTheColumnsApart) {
  const std::uint64_t inode = FlsInode(*dir, image, "wide.bin");
  PressToRecord(inode);
  RunKeys(h, {});
  const ScreenModel& s = LastScreen(h);
  int row = 1;
  while (row <= kScreenRows && ShownRow(s, row).find("$DATA") == std::string::npos) ++row;
  ASSERT_LE(row, kScreenRows);
  EXPECT_TRUE(ShownRow(s, row).ends_with("нерезидентный " +
                                         NtfsInfoOf(*dir, image, inode).attributes.back().values.at("Data size")))
      << ShownRow(s, row);
}

// $STANDARD_INFORMATION's file flags name sparse and compressed files beside
// the DOS letters (0x220 and 0x820 no longer both read "A").
TEST_F(NtfsSaveFixture, FileFlagsNameSparseAndCompressed) {
  for (auto [file, words] : {std::pair<std::string, std::string>{"small.txt", ""},
                             {"sparse.bin", " разреженный"},
                             {"packed/hello.txt", " сжатый"}}) {
    SCOPED_TRACE(file);
    PressToRecord(FlsInode(*dir, image, file));
    RunKeys(h, {});
    const std::string flags = LabelValue(LastScreen(h), "Атрибуты файла: ");
    EXPECT_TRUE(flags.ends_with(" A" + words)) << flags;
  }
}

}  // namespace
}  // namespace glim2::test
