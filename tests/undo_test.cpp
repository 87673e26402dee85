// Undo files: every write of glim2 recorded below the commands, and
// glim2-undo putting the drive back. Runs go through the real POSIX backend on
// image files, with the undo record layered over it as start-up does.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "disk/memory_disk.h"
#include "disk/posix_disk.h"
#include "disk/undo_disk.h"
#include "disk/undo_format.h"
#include "disk/undo_place.h"
#include "disk/undo_reader.h"
#include "disk/undo_replay.h"
#include "editor/end_notes.h"
#include "support/fs_images.h"
#include "support/layered_run.h"
#include "support/loop_device.h"

namespace glim2::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Keys = std::function<void(ScriptedConsole&)>;
constexpr std::int64_t kSectors = 64;
// The account no file belongs to: a stand-in for another user.
constexpr uid_t kNobody = 65534;

// An environment of the test's own, so nothing of the runner's leaks in.
struct Environment {
  std::map<std::string, std::string> values;
  EnvironmentLookup Lookup() const {
    return [this](const char* name) -> const char* {
      auto found = values.find(name);
      return found == values.end() ? nullptr : found->second.c_str();
    };
  }
};

struct UndoRun {
  int status = -1;
  std::string out, err;
};

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.File("disk.img");
    undo_ = dir_.File("disk.undo");
    original_ = PatternBytes(kSectors * kSectorSize, 5);
    dir_.WriteFile("disk.img", original_);
  }

  UndoPlace NamedPlace() const {
    UndoPlace place;
    place.file = undo_;
    return place;
  }

  // One run of glim2 on the image; returns the bells it rang. promptRow:
  // row 24 as the last key (F10) found it.
  int Glim2(const Keys& keys, const UndoPlace& place, std::string* failure = nullptr,
            std::string* promptRow = nullptr) {
    PosixDisk backend(image_);
    UndoDisk disk(backend, image_, place);
    ScriptedConsole console;
    keys(console);
    console.Press(kF10);
    EXPECT_EQ(RunWholeOn(console, disk), 0);
    if (failure) *failure = disk.failure();
    if (promptRow && !console.seen.empty()) *promptRow = console.seen.back().RowUtf8(24);
    return console.screen.bells;
  }
  int Glim2(const Keys& keys) { return Glim2(keys, NamedPlace()); }

  UndoRun Undo(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    UndoRun run;
    run.status = RunUndoProgram(arguments, Environment{}.Lookup(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  std::uint64_t Records() {
    UndoReader reader;
    EXPECT_TRUE(reader.Open(undo_)) << reader.failure();
    return reader.records();
  }

  Bytes Image() const { return ReadFileBytes(image_); }
  Bytes SectorOf(const Bytes& bytes, std::int64_t sector) const {
    return Bytes(bytes.begin() + sector * kSectorSize, bytes.begin() + (sector + 1) * kSectorSize);
  }
  void PutSector(std::int64_t sector, std::uint8_t fill) {
    Bytes now = Image();
    std::fill_n(now.begin() + sector * kSectorSize, kSectorSize, fill);
    dir_.WriteFile("disk.img", now);
  }
  std::vector<std::int64_t> Changed() const {
    Bytes now = Image();
    std::vector<std::int64_t> changed;
    for (std::int64_t s = 0; s < kSectors; ++s)
      if (SectorOf(now, s) != SectorOf(original_, s)) changed.push_back(s);
    return changed;
  }

  void ExpectRefusedUnlessForced(const std::function<void(const std::string&)>& change, const std::string& why);

  // GLIM2_UNDO naming path, which is no regular file: the write is refused,
  // and the reason stands on the prompt row and at the end.
  void ExpectNoFile(const std::string& path) {
    SCOPED_TRACE(path);
    UndoPlace place;
    place.file = path;
    std::string failure, prompt;
    int bells =
        Glim2([](ScriptedConsole& c) { c.Press(kCtrlF3).Press(kShiftF2).Type("YN"); }, place, &failure, &prompt);
    EXPECT_EQ(bells, 3) << "two questions, then the refused write";
    EXPECT_EQ(failure, "файл отмены " + path + " не обычный файл");
    EXPECT_NE(prompt.find("Файл отмены не обычный файл: запись запрещена"), std::string::npos) << prompt;
    EXPECT_TRUE(Image() == original_);
  }

  TempDir dir_;
  std::string image_, undo_;
  Bytes original_;
};

// Writes sectors 1 (twice) and 5.
void EditThreeTimes(ScriptedConsole& c) {
  c.Press(kF5).Line("1").Press(kF4).Type("AB").Press(kShiftF2).Type("YN");
  c.Type("CD").Press(kShiftF2).Type("yn");
  c.Press(kF3).Press(kF5).Line("5").Press(kCtrlF3).Press(kShiftF2).Type("YN");
}

TEST(UndoFormat, Crc32IsTheOneOfZlib) {
  // The check value every CRC-32 (zlib, gzip, PNG) gives for "123456789".
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  if (auto missing = MissingTool({"python3"}); !missing.empty()) GTEST_SKIP() << missing << " is missing";
  // Every length around the eight-byte steps, against zlib itself.
  TempDir dir;
  Bytes bytes = PatternBytes(1031, 9);
  for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 512u, 1031u}) {
    dir.WriteFile("data", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    std::string zlib = dir.Must("python3 -c 'import zlib; print(zlib.crc32(open(\"data\", \"rb\").read()))'");
    EXPECT_EQ(std::to_string(Crc32(bytes.data(), length)) + "\n", zlib) << length;
  }
}

TEST(UndoFormat, HeaderAndRecordsReadBackAndDamageShows) {
  UndoHeader header{"/dev/sdb", 123456789012ull};
  Bytes bytes = EncodeUndoHeader(header);
  UndoHeader back;
  std::size_t size = 0;
  ASSERT_EQ(DecodeUndoHeader(bytes.data(), bytes.size(), back, size), UndoHeaderResult::kOk);
  EXPECT_EQ(back.drivePath, header.drivePath);
  EXPECT_EQ(back.driveSectors, header.driveSectors);
  EXPECT_EQ(size, bytes.size());
  EXPECT_EQ(DecodeUndoHeader(bytes.data(), bytes.size() - 1, back, size), UndoHeaderResult::kIncomplete);
  Bytes damaged = bytes;
  damaged[14] ^= 1;
  EXPECT_EQ(DecodeUndoHeader(damaged.data(), damaged.size(), back, size), UndoHeaderResult::kDamaged);
  damaged = bytes;
  damaged[0] = 'X';
  EXPECT_EQ(DecodeUndoHeader(damaged.data(), damaged.size(), back, size), UndoHeaderResult::kNotAnUndoFile);

  UndoRecord record;
  record.sector = (std::uint64_t{1} << 40) + 7;
  record.flags = kUndoPreviousUnreadable;
  record.writtenCrc = 0xDEADBEEF;
  for (int i = 0; i < kSectorSize; ++i) record.previous[i] = static_cast<std::uint8_t>(i * 3);
  Bytes encoded(kUndoRecordSize);
  EncodeUndoRecord(record, encoded.data());
  UndoRecord read;
  ASSERT_TRUE(DecodeUndoRecord(encoded.data(), read));
  EXPECT_EQ(read.sector, record.sector);
  EXPECT_EQ(read.flags, record.flags);
  EXPECT_EQ(read.writtenCrc, record.writtenCrc);
  EXPECT_EQ(read.previous, record.previous);
  for (std::size_t at : {std::size_t{0}, std::size_t{200}, kUndoRecordSize - 1}) {
    Bytes broken = encoded;
    broken[at] ^= 0x40;
    EXPECT_FALSE(DecodeUndoRecord(broken.data(), read)) << at;
  }
}

TEST(UndoPlaceTest, NamesNeverShareAFile) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/dev/sdb", "dev-sdb.undo"},
      {"/dev/disk/by-id/usb-A_B-0:0", "dev-disk-by%2Did-usb%2DA_B%2D0%3A0.undo"},
      {"/home/u/my disk.img", "home-u-my%20disk.img.undo"},
      {"/srv/.hidden", "srv-.hidden.undo"},
      {"/.x", "%2Ex.undo"},
      {"nbd+unix:///d?socket=/s", "~nbd%2Bunix%3A---d%3Fsocket%3D-s.undo"},
      {"/home/u/образ.img", "home-u-%D0%BE%D0%B1%D1%80%D0%B0%D0%B7.img.undo"},
  };
  for (const Case& c : cases) EXPECT_EQ(UndoFileName(c.path), c.name) << c.path;
  // Paths that a careless mapping would merge.
  const std::vector<std::string> distinct = {"/a/b", "/a-b", "/a%2Fb", "a/b", "/a_b", "/a.b", "/a/.b"};
  std::set<std::string> names;
  for (const std::string& p : distinct) names.insert(UndoFileName(p));
  EXPECT_EQ(names.size(), distinct.size());
  std::string longPath = "/" + std::string(300, 'x');
  std::string longName = UndoFileName(longPath);
  EXPECT_LE(longName.size(), 255u);
  EXPECT_NE(longName, UndoFileName(longPath + "y"));
}

TEST(UndoPlaceTest, TheEnvironmentChoosesThePlace) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool off;
    std::string folder;  // "" for a file named by GLIM2_UNDO
    std::string file;
  } cases[] = {
      {{{"GLIM2_UNDO", "/tmp/mine.undo"}, {"XDG_STATE_HOME", "/s"}}, false, "", "/tmp/mine.undo"},
      {{{"GLIM2_UNDO", "off"}, {"HOME", "/h"}}, true, "", ""},
      {{{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, false, "/s/glim2", "/s/glim2/dev-sdb.undo"},
      {{{"GLIM2_UNDO", ""}, {"XDG_STATE_HOME", "/s"}}, false, "/s/glim2", "/s/glim2/dev-sdb.undo"},
      // A relative XDG_STATE_HOME is ignored, as the XDG rules say.
      {{{"XDG_STATE_HOME", "state"}, {"HOME", "/h"}},
       false,
       "/h/.local/state/glim2",
       "/h/.local/state/glim2/dev-sdb.undo"},
      {{{"HOME", "/h"}}, false, "/h/.local/state/glim2", "/h/.local/state/glim2/dev-sdb.undo"},
  };
  for (const Case& c : cases) {
    Environment environment{c.environment};
    UndoPlace place = UndoPlaceFor("/dev/sdb", environment.Lookup());
    EXPECT_EQ(place.off, c.off) << c.file;
    EXPECT_EQ(place.folder, c.folder) << c.file;
    EXPECT_EQ(place.file, c.file);
  }
}

// Every write of a run undone: the whole image is the original again, and
// each write left exactly one record, however it was made.
TEST_F(UndoTest, EditsAndLoadsAreUndoneExactly) {
  dir_.WriteFile("ten.sec", PatternBytes(10 * kSectorSize, 77));
  dir_.WriteFile("tail.sec", PatternBytes(4 * kSectorSize + 100, 78));
  dir_.WriteFile("six.sec", PatternBytes(6 * kSectorSize, 79));
  dir_.WriteFile("three.sec", PatternBytes(3 * kSectorSize, 80));
  struct Case {
    const char* name;
    Keys keys;
    std::uint64_t writes;
  } cases[] = {
      {"sector 1 twice, then a copy onto 5", EditThreeTimes, 3},
      {"10 records at 3, the last by Shift-F2",
       [&](ScriptedConsole& c) {
         c.Press(kF5).Line("3").Press(kCtrlF2).Line(dir_.File("ten.sec")).Type("Y").Press(kShiftF2).Type("YN");
       },
       10},
      {"4 records and a part at 20",
       [&](ScriptedConsole& c) { c.Press(kF5).Line("20").Press(kCtrlF2).Line(dir_.File("tail.sec")).Type("Y"); }, 4},
      {"6 records at 61, past the end",
       [&](ScriptedConsole& c) { c.Press(kF5).Line("61").Press(kCtrlF2).Line(dir_.File("six.sec")).Type("Y"); }, 3},
      {"a load, then a loaded sector edited",
       [&](ScriptedConsole& c) {
         c.Press(kF5).Line("30").Press(kCtrlF2).Line(dir_.File("three.sec")).Type("Y");
         c.Press(kF5).Line("30").Press(kF4).Type("EE").Press(kShiftF2).Type("YN");
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(undo_);
    Glim2(c.keys);
    ASSERT_FALSE(Changed().empty());
    EXPECT_EQ(Records(), c.writes);
    UndoRun run = Undo({undo_});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Changed(), std::vector<std::int64_t>{}) << run.out;
    EXPECT_TRUE(Image() == original_);
  }
}

TEST_F(UndoTest, ListingOnlyChangesNothing) {
  Glim2(EditThreeTimes);
  Bytes edited = Image();
  UndoRun run = Undo({"-n", undo_, image_});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Image() == edited);
  // Newest first; sector 1's older record would restore what its newer put back.
  EXPECT_EQ(run.out,
            "Сектор $00000005 будет восстановлен\n"
            "Сектор $00000001 будет восстановлен\n"
            "Сектор $00000001 будет восстановлен\n"
            "Будет восстановлено секторов: 3, оставлено: 0\n");
}

TEST_F(UndoTest, ASectorChangedSinceIsKeptAndNamedUnlessForced) {
  Glim2(EditThreeTimes);
  PutSector(5, 0xEE);  // another program wrote sector 5 after glim2
  UndoRun run = Undo({undo_});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Сектор $00000005 изменён после записи glim2: оставлен как есть\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Восстановлено секторов: 2, оставлено: 1\n"), std::string::npos) << run.out;
  EXPECT_EQ(Changed(), std::vector<std::int64_t>{5});
  EXPECT_EQ(SectorOf(Image(), 5), Bytes(kSectorSize, 0xEE));

  run = Undo({"-f", undo_});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Сектор $00000005 изменён после записи glim2, восстановлен (-f)\n"), std::string::npos)
      << run.out;
  EXPECT_TRUE(Image() == original_);
}

// Refused before anything is written: exit status 2, the image untouched.
TEST_F(UndoTest, AFileThatDoesNotFitIsRefused) {
  Glim2(EditThreeTimes);
  Bytes edited = Image();
  Bytes undo = ReadFileBytes(undo_);
  dir_.WriteFile("other.img", PatternBytes((kSectors + 1) * kSectorSize, 5));
  Bytes damaged = undo;
  damaged[damaged.size() - kUndoRecordSize - 100] ^= 1;  // inside the second record
  dir_.WriteFile("damaged.undo", damaged);
  dir_.WriteFile("plain.undo", PatternBytes(2000, 1));
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
    std::string drive;
  } cases[] = {
      {{undo_, dir_.File("other.img")}, "из 64 секторов, а в", dir_.File("other.img")},
      {{dir_.File("damaged.undo")}, "повреждён: запись 2", image_},
      {{"-f", dir_.File("damaged.undo")}, "повреждён", image_},
      {{dir_.File("plain.undo")}, "не файл отмены glim2", image_},
      {{dir_.File("missing.undo")}, "не удалось открыть", image_},
      {{undo_, dir_.File("missing.img")}, "не удалось открыть диск", image_},
      {{"-x", undo_}, "неизвестный ключ -x", image_},
      {{}, "Вызов: glim2-undo", image_},
  };
  for (const Case& c : cases) {
    Bytes before = ReadFileBytes(c.drive);
    UndoRun run = Undo(c.arguments);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.says;
    EXPECT_TRUE(ReadFileBytes(c.drive) == before) << c.says;
  }
  EXPECT_TRUE(Image() == edited);
}

// A record cut short is the last append of a run that ended before its write:
// the complete records are restored and the cut one is named in a note.
TEST_F(UndoTest, ATruncatedFileRestoresItsCompleteRecords) {
  for (bool appendFirst : {false, true}) {
    SCOPED_TRACE(appendFirst ? "glim2 runs again first" : "undone at once");
    std::filesystem::remove(undo_);
    dir_.WriteFile("disk.img", original_);
    Glim2(EditThreeTimes);
    std::filesystem::resize_file(undo_, std::filesystem::file_size(undo_) - 100);
    // The write that record preceded was never made.
    Bytes now = Image();
    std::copy_n(original_.begin() + 5 * kSectorSize, kSectorSize, now.begin() + 5 * kSectorSize);
    dir_.WriteFile("disk.img", now);
    if (appendFirst) {
      // glim2 drops the cut record before it appends its own.
      Glim2(EditThreeTimes);
      EXPECT_EQ(Records(), 2u + 3u);
    }
    UndoRun run = Undo({undo_});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    bool noted = run.err.find("последняя запись файла обрезана (432 байта) и пропущена") != std::string::npos;
    EXPECT_EQ(noted, !appendFirst) << run.err;
    EXPECT_TRUE(Image() == original_);
    // Everything restored: the records are gone, so a later undo finds nothing to do.
    EXPECT_EQ(Records(), 0u);
  }
}

TEST_F(UndoTest, TheDefaultPlaceIsPrivateAndAppendedTo) {
  Environment environment{{{"XDG_STATE_HOME", dir_.File("state")}, {"HOME", dir_.File("home")}}};
  UndoPlace place = UndoPlaceFor(image_, environment.Lookup());
  Glim2([](ScriptedConsole&) {}, place);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("state"))) << "a run that writes nothing leaves nothing";

  ::umask(0);  // the modes must not depend on the umask
  Glim2(EditThreeTimes, place);
  ::umask(022);
  std::string file = dir_.File("state/glim2/") + UndoFileName(image_);
  EXPECT_EQ(place.file, file);
  struct stat info {};
  ASSERT_EQ(::stat(dir_.File("state/glim2").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(dir_.File("state").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // A second run on the same drive appends; one undo takes both runs back.
  Glim2([](ScriptedConsole& c) { c.Press(kF5).Line("9").Press(kCtrlF3).Press(kShiftF2).Type("YN"); }, place);
  {
    UndoReader reader;
    ASSERT_TRUE(reader.Open(file));
    EXPECT_EQ(reader.records(), 4u);
    EXPECT_EQ(reader.header().drivePath, image_);
    EXPECT_EQ(reader.header().driveSectors, static_cast<std::uint64_t>(kSectors));
  }
  EXPECT_EQ(Undo({file}).status, 0);
  EXPECT_TRUE(Image() == original_);
}

TEST_F(UndoTest, OffRecordsNothing) {
  Environment environment{{{"GLIM2_UNDO", "off"}, {"XDG_STATE_HOME", dir_.File("state")}}};
  Glim2(EditThreeTimes, UndoPlaceFor(image_, environment.Lookup()));
  EXPECT_EQ(Changed(), (std::vector<std::int64_t>{1, 5}));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("state")));
  EXPECT_FALSE(std::filesystem::exists(undo_));
}

// After writes the end notes name the undo file and the records it holds,
// those of earlier runs included; a run that wrote nothing, or recorded
// nothing, names no file.
TEST_F(UndoTest, TheEndNotesNameTheUndoFileAfterWrites) {
  struct Run {
    const char* name;
    Keys keys;
    bool off;
    std::string notes;
  };
  auto line = [&](const char* records) {
    return "glim2: undo: " + undo_ + ", " + records + "; glim2-undo puts them back\n";
  };
  const Run runs[] = {
      {"three writes", EditThreeTimes, false, line("3 records")},
      {"nothing written", [](ScriptedConsole& c) { c.Press(kF4).Type("AB"); }, false, ""},
      {"one more", [](ScriptedConsole& c) { c.Press(kCtrlF3).Press(kShiftF2).Type("YN"); }, false, line("4 records")},
      {"recorded nowhere", [](ScriptedConsole& c) { c.Press(kCtrlF3).Press(kShiftF2).Type("YN"); }, true, ""},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    PosixDisk backend(image_);
    UndoPlace place = NamedPlace();
    place.off = run.off;
    UndoDisk disk(backend, image_, place);
    ScriptedConsole console;
    run.keys(console);
    console.Press(kF10);
    ASSERT_EQ(RunWholeOn(console, disk), 0);
    std::ostringstream notes;
    WriteEndNotes(notes, image_, disk);
    EXPECT_EQ(notes.str(), run.notes);
  }
  EXPECT_EQ(Records(), 4u);
  std::filesystem::remove(undo_);
  std::ostringstream one;
  {
    PosixDisk backend(image_);
    UndoDisk disk(backend, image_, NamedPlace());
    ScriptedConsole console;
    console.Press(kCtrlF3).Press(kShiftF2).Type("YN").Press(kF10);
    ASSERT_EQ(RunWholeOn(console, disk), 0);
    WriteEndNotes(one, image_, disk);
  }
  EXPECT_EQ(one.str(), line("1 record"));
}

// Without its record no write is made: a file of another drive is not
// appended to, and a file another glim2 holds is not shared.
TEST_F(UndoTest, WithoutItsRecordNoWriteIsMade) {
  dir_.WriteFile("other.img", PatternBytes(8 * kSectorSize, 1));
  {
    PosixDisk backend(dir_.File("other.img"));
    UndoDisk other(backend, dir_.File("other.img"), NamedPlace());
    DriveParameters parameters;
    ASSERT_TRUE(other.GetDeviceInfo(parameters));
    Bytes sector(kSectorSize, 0x11);
    DiskAddressPacket packet{16, 1, sector.data(), 2};
    ASSERT_EQ(other.ExtendedWrite(packet), kStatusOk);
  }
  Bytes undoBefore = ReadFileBytes(undo_);
  std::string failure, prompt;
  int bells = Glim2([](ScriptedConsole& c) { c.Press(kCtrlF3).Press(kShiftF2).Type("YN"); }, NamedPlace(), &failure,
                    &prompt);
  EXPECT_EQ(bells, 3) << "two questions, then the refused write";
  EXPECT_NE(failure.find("не файл отмены этого диска"), std::string::npos) << failure;
  EXPECT_EQ(prompt.find(" Файл отмены другого диска: запись запрещена"), 0u) << prompt;
  EXPECT_TRUE(Image() == original_);
  EXPECT_TRUE(ReadFileBytes(undo_) == undoBefore);

  std::filesystem::remove(undo_);
  UndoReader holder;  // glim2-undo working on the file
  PosixDisk backend(image_);
  UndoDisk first(backend, image_, NamedPlace());
  DriveParameters parameters;
  ASSERT_TRUE(first.GetDeviceInfo(parameters));
  Bytes sector(kSectorSize, 0x22);
  DiskAddressPacket packet{16, 1, sector.data(), 3};
  ASSERT_EQ(first.ExtendedWrite(packet), kStatusOk);
  EXPECT_FALSE(holder.Open(undo_)) << "glim2 holds its undo file for the whole run";
  bells = Glim2([](ScriptedConsole& c) { c.Press(kCtrlF3).Press(kShiftF2).Type("YN"); }, NamedPlace(), &failure,
                &prompt);
  EXPECT_EQ(bells, 3);
  EXPECT_NE(failure.find("занят другой программой"), std::string::npos) << failure;
  EXPECT_EQ(prompt.find(" Файл отмены занят другой программой glim2: запись запрещена"), 0u) << prompt;
  EXPECT_EQ(Changed(), std::vector<std::int64_t>{3});
}

// Where no folder for the undo file can be had, the write is refused and the
// prompt row says why until the next key; standard error names the path.
TEST_F(UndoTest, AnUndoFolderThatCannotBeMadeIsNamedOnThePromptRow) {
  dir_.WriteFile("plain", {1});
  struct Case {
    const char* name;
    UndoPlace place;
    std::string failure, notice;
  };
  Environment environment{{{"XDG_STATE_HOME", dir_.File("plain/state")}}};
  UndoPlace underAFile = UndoPlaceFor(image_, environment.Lookup());
  // What UndoPlaceFor leaves where neither variable is set and no home is known.
  UndoPlace nowhere;
  nowhere.failure = "нет папки для файла отмены: не заданы ни XDG_STATE_HOME, ни HOME";
  UndoPlace namedUnderAFile;
  namedUnderAFile.file = dir_.File("plain/disk.undo");
  const Case cases[] = {
      {"a folder under a file", underAFile,
       "не удалось создать папку " + dir_.File("plain/state") + ": " + std::strerror(ENOTDIR),
       " Не удалось создать папку файлов отмены: запись запрещена"},
      {"neither XDG_STATE_HOME nor HOME", nowhere, "нет папки для файла отмены: не заданы ни XDG_STATE_HOME, ни HOME",
       " Нет папки для файла отмены: запись запрещена"},
      {"a named file under a file", namedUnderAFile,
       "не удалось открыть " + dir_.File("plain/disk.undo") + ": " + std::strerror(ENOTDIR),
       " Не удалось открыть файл отмены: запись запрещена"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string failure, prompt, after;
    Glim2([](ScriptedConsole& con) { con.Press(kCtrlF3).Press(kShiftF2).Type("YN"); }, c.place, &failure, &prompt);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(prompt.find(c.notice), 0u) << prompt;
    Glim2([](ScriptedConsole& con) { con.Press(kCtrlF3).Press(kShiftF2).Type("YN").Press(kRight); }, c.place, nullptr,
          &after);
    EXPECT_EQ(after.find(" F1-Помощь"), 0u) << "the next key takes the notice away: " << after;
    EXPECT_TRUE(Image() == original_);
  }
}

// An in-memory drive that, at each write, looks into the undo file for the
// record of that very write: it must be there before the drive is touched.
struct RecordCheckingDisk : MemoryDisk {
  RecordCheckingDisk(std::string file, std::int64_t sectors) : MemoryDisk(sectors), undoFile(std::move(file)) {}
  std::uint8_t ExtendedWrite(const DiskAddressPacket& packet) override {
    Bytes bytes = ReadFileBytes(undoFile);
    UndoHeader header;
    std::size_t at = 0;
    bool found = false;
    std::size_t records = 0;
    if (!bytes.empty() && DecodeUndoHeader(bytes.data(), bytes.size(), header, at) == UndoHeaderResult::kOk) {
      records = (bytes.size() - at) / kUndoRecordSize;
      std::uint32_t crc = Crc32(packet.buffer, kSectorSize);
      UndoRecord record;
      for (; at + kUndoRecordSize <= bytes.size(); at += kUndoRecordSize)
        found = found ||
                (DecodeUndoRecord(&bytes[at], record) && record.sector == packet.startLba && record.writtenCrc == crc &&
                 std::equal(record.previous.begin(), record.previous.end(),
                            Sector(static_cast<std::int64_t>(packet.startLba))));
    }
    if (!found) unrecorded.push_back(static_cast<std::int64_t>(packet.startLba));
    recordsAtWrite.push_back(records);
    return MemoryDisk::ExtendedWrite(packet);
  }
  std::string undoFile;
  std::vector<std::int64_t> unrecorded;
  std::vector<std::size_t> recordsAtWrite;  // records in the file at each write
};

TEST_F(UndoTest, EveryWriteFindsItsRecordAlreadyMade) {
  dir_.WriteFile("ten.sec", PatternBytes(10 * kSectorSize, 77));
  RecordCheckingDisk drive(undo_, kSectors);
  std::copy(original_.begin(), original_.end(), drive.bytes.begin());
  UndoDisk disk(drive, "memory", NamedPlace());
  ScriptedConsole console;
  EditThreeTimes(console);
  console.Press(kF5).Line("20").Press(kCtrlF2).Line(dir_.File("ten.sec")).Type("Y").Press(kShiftF2).Type("YN");
  console.Press(kF10);
  ASSERT_EQ(RunWholeOn(console, disk), 0);
  EXPECT_EQ(drive.writes.size(), 3u + 10u);
  EXPECT_EQ(drive.unrecorded, std::vector<std::int64_t>{});
  // The load recorded its nine writes in one go before the first of them;
  // the tenth record (Shift-F2) came on its own.
  ASSERT_EQ(drive.recordsAtWrite.size(), 13u);
  EXPECT_EQ(drive.recordsAtWrite[0], 1u);
  EXPECT_EQ(drive.recordsAtWrite[3], 3u + 9u);
  EXPECT_EQ(drive.recordsAtWrite[11], 3u + 9u);
  EXPECT_EQ(drive.recordsAtWrite[12], 3u + 10u);
}

// An image cut shorter while glim2 has it open does not grow back: a write
// past its new end fails, one through the cut writes only the bytes still in
// the file, and the undo file records just the writes that were made.
TEST_F(UndoTest, AnImageCutWhileOpenTakesNoWritePastItsNewEnd) {
  constexpr std::int64_t kCutBytes = 24 * kSectorSize + 100;
  dir_.WriteFile("ten.sec", PatternBytes(10 * kSectorSize, 77));
  const Bytes ten = ReadFileBytes(dir_.File("ten.sec"));
  struct Case {
    const char* name;
    Keys keys;
    int bells;
    std::vector<std::uint64_t> recorded;
  } cases[] = {
      {"Shift-F2 on a sector past the cut (its read fails first)",
       [](ScriptedConsole& c) { c.Press(kF5).Line("30").Press(kF4).Type("AB").Press(kShiftF2).Type("YN"); }, 4, {}},
      {"Shift-F2 on the sector the cut went through",
       [](ScriptedConsole& c) { c.Press(kF5).Line("24").Press(kF4).Type("AB").Press(kShiftF2).Type("YN"); }, 2, {24}},
      {"Ctrl-F2 of ten sectors at 20",
       [&](ScriptedConsole& c) { c.Press(kF5).Line("20").Press(kCtrlF2).Line(dir_.File("ten.sec")).Type("Y"); }, 2,
       {20, 21, 22, 23, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(undo_);
    dir_.WriteFile("disk.img", original_);
    // Cut once start-up has learned the drive's size, at the first key.
    struct CuttingConsole : ScriptedConsole {
      std::function<void()> cut;
      KeyCode ReadKey() override {
        if (cut) std::exchange(cut, nullptr)();
        return ScriptedConsole::ReadKey();
      }
    } console;
    console.cut = [&] { dir_.Must("truncate -s " + std::to_string(kCutBytes) + " '" + image_ + "'"); };
    c.keys(console);
    console.Press(kF10);
    {
      PosixDisk backend(image_);
      UndoDisk disk(backend, image_, NamedPlace());
      ASSERT_EQ(RunWholeOn(console, disk), 0);
    }
    EXPECT_EQ(console.screen.bells, c.bells);
    const Bytes now = Image();
    ASSERT_EQ(static_cast<std::int64_t>(now.size()), kCutBytes) << "the image neither grew nor was filled";
    Bytes expected(original_.begin(), original_.begin() + kCutBytes);
    if (c.recorded.size() == 1) {
      expected[24 * kSectorSize] = 0xAB;
    } else if (!c.recorded.empty()) {
      std::copy_n(ten.begin(), kCutBytes - 20 * kSectorSize, expected.begin() + 20 * kSectorSize);
    }
    EXPECT_TRUE(now == expected);
    std::vector<std::uint64_t> recorded;
    UndoReader reader;
    if (reader.Open(undo_))
      for (std::uint64_t i = 0; i < reader.records(); ++i) {
        UndoRecord record;
        ASSERT_TRUE(reader.Read(i, record));
        recorded.push_back(record.sector);
      }
    EXPECT_EQ(recorded, c.recorded);
  }
}

// A run that ended while it made the file leaves a header cut short: the
// next run makes it anew instead of refusing every write.
TEST_F(UndoTest, AHeaderCutShortIsMadeAgain) {
  Bytes header = EncodeUndoHeader({UndoDrivePath(image_), static_cast<std::uint64_t>(kSectors)});
  dir_.WriteFile("disk.undo", Bytes(header.begin(), header.begin() + 11));
  Glim2(EditThreeTimes);
  EXPECT_EQ(Records(), 3u);
  EXPECT_EQ(Undo({undo_}).status, 0);
  EXPECT_TRUE(Image() == original_);
}

// Past 2^32 sectors the records keep the whole 64-bit number, named in the
// digits the title row gives this drive (nine).
TEST_F(UndoTest, AWideDriveIsUndoneToo) {
  std::string wide = dir_.File("wide.img");
  std::error_code error;
  std::filesystem::resize_file(wide, 0, error);
  { std::ofstream create(wide); }
  std::filesystem::resize_file(wide, (std::uintmax_t{1} << 41) + (1u << 20), error);
  if (error) GTEST_SKIP() << "this file system holds no sparse file of 2 TiB: " << error.message();
  const std::uint64_t sector = (std::uint64_t{1} << 32) + 5;
  {
    PosixDisk backend(wide);
    UndoDisk disk(backend, wide, NamedPlace());
    ScriptedConsole console;
    console.Press(kF5).Line(std::to_string(sector)).Press(kCtrlF3);
    console.Press(kF4).Type("77").Press(kShiftF2).Type("YN").Press(kF10);
    ASSERT_EQ(RunWholeOn(console, disk), 0);
  }
  UndoRun run = Undo({"-n", undo_});
  EXPECT_EQ(run.out, "Сектор $100000005 будет восстановлен\nБудет восстановлено секторов: 1, оставлено: 0\n")
      << run.err;
  run = Undo({undo_});
  EXPECT_EQ(run.status, 0) << run.err;
  std::ifstream in(wide, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(sector * kSectorSize));
  Bytes back(kSectorSize, 0xFF);
  in.read(reinterpret_cast<char*>(back.data()), kSectorSize);
  EXPECT_EQ(back, Bytes(kSectorSize, 0));
  std::filesystem::remove(wide);
}

// Every entry under root as it stands (type and mode, owner, link target,
// checksum of the bytes), links not followed.
std::string Snapshot(const std::string& root) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::ostringstream line;
    line << entry.path().string() << " " << std::oct << info.st_mode << std::dec << " " << info.st_uid;
    if (S_ISLNK(info.st_mode)) line << " -> " << std::filesystem::read_symlink(entry.path()).string();
    if (S_ISREG(info.st_mode)) {
      Bytes bytes = ReadFileBytes(entry.path());
      line << " " << Crc32(bytes.data(), bytes.size());
    }
    entries.insert(line.str());
  }
  std::string all;
  for (const std::string& line : entries) all += line + "\n";
  return all;
}

// What another user or the system left where the undo file goes, and what
// glim2 must then say; why empty: the place is taken.
struct PlaceCase {
  const char* name;
  bool named;  // GLIM2_UNDO names the file; else the default place
  // folder: the glim2 folder of the default place, or the named file's folder.
  std::function<void(const std::string& folder, const std::string& file)> plant;
  bool folderRefused;
  std::string why;
};

class UndoPlaceRefusalTest : public UndoTest {
 protected:
  // A file that already holds the header of this drive: taken, it would get a record.
  void PlantHeader(const std::string& file, mode_t mode) const {
    Bytes header = EncodeUndoHeader({UndoDrivePath(image_), static_cast<std::uint64_t>(kSectors)});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  }

  void Expect(const std::vector<PlaceCase>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const PlaceCase& c = cases[i];
      SCOPED_TRACE(c.name);
      std::string root = dir_.File("case" + std::to_string(i));
      std::filesystem::create_directory(root);
      Environment environment{{{"XDG_STATE_HOME", root}}};
      if (c.named) environment.values["GLIM2_UNDO"] = root + "/named.undo";
      UndoPlace place = UndoPlaceFor(image_, environment.Lookup());
      std::string folder = c.named ? root : root + "/glim2";
      c.plant(folder, place.file);
      std::string before = Snapshot(root);

      std::string failure, prompt;
      Glim2([](ScriptedConsole& con) { con.Press(kCtrlF3).Press(kShiftF2).Type("YN"); }, place, &failure, &prompt);
      if (c.why.empty()) {
        EXPECT_EQ(failure, "");
        EXPECT_EQ(Changed(), std::vector<std::int64_t>{0});
        EXPECT_EQ(Records(place.file), 1u);
        dir_.WriteFile("disk.img", original_);
        continue;
      }
      std::string expected = c.folderRefused ? "папка файлов отмены " + folder : "файл отмены " + place.file;
      EXPECT_EQ(failure, expected + " " + c.why);
      std::string notice = (c.folderRefused ? "Папка файлов отмены " : "Файл отмены ") + c.why + ": запись запрещена";
      EXPECT_NE(prompt.find(notice), std::string::npos) << prompt;
      EXPECT_TRUE(Image() == original_) << "written without its undo record";
      EXPECT_EQ(Snapshot(root), before) << "the place was changed";
    }
  }

  std::uint64_t Records(const std::string& file) {
    UndoReader reader;
    EXPECT_TRUE(reader.Open(file)) << reader.failure();
    return reader.records();
  }
};

void MakeFolder(const std::string& folder, mode_t mode) {
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
}

TEST_F(UndoPlaceRefusalTest, APlaceOthersCanReachIsRefused) {
  Expect({
      {"a folder open to all", false, [](auto& folder, auto&) { MakeFolder(folder, 0777); }, true,
       "открыта другим пользователям для записи"},
      {"a folder open to its group", false, [](auto& folder, auto&) { MakeFolder(folder, 0770); }, true,
       "открыта другим пользователям для записи"},
      {"the folder a link to another", false,
       [](auto& folder, auto&) {
         MakeFolder(folder + "-elsewhere", 0700);
         std::filesystem::create_directory_symlink(folder + "-elsewhere", folder);
       },
       true, "является символической ссылкой"},
      {"a file open to all", false,
       [&](auto& folder, auto& file) {
         MakeFolder(folder, 0700);
         PlantHeader(file, 0666);
       },
       false, "открыт другим пользователям для записи"},
      {"a file others may read", false,
       [&](auto& folder, auto& file) {
         MakeFolder(folder, 0700);
         PlantHeader(file, 0640);
       },
       false, "доступен другим пользователям для чтения"},
      {"the file a link to one of the user's own", false,
       [&](auto& folder, auto& file) {
         MakeFolder(folder, 0700);
         PlantHeader(folder + "/../own.undo", 0600);
         std::filesystem::create_symlink(folder + "/../own.undo", file);
       },
       false, "является символической ссылкой"},
      {"the file a FIFO", false,
       [](auto& folder, auto& file) {
         MakeFolder(folder, 0700);
         ::mkfifo(file.c_str(), 0600);
       },
       false, "не обычный файл"},
      // A file the user named: only its writers matter, and a link is followed.
      {"a named file open to all", true, [&](auto&, auto& file) { PlantHeader(file, 0666); }, false,
       "открыт другим пользователям для записи"},
      {"a named file others may read", true, [&](auto&, auto& file) { PlantHeader(file, 0644); }, false, ""},
      {"a named link to the user's own file", true,
       [&](auto& folder, auto& file) {
         PlantHeader(folder + "/own.undo", 0600);
         std::filesystem::create_symlink(folder + "/own.undo", file);
       },
       false, ""},
  });
}

TEST_F(UndoPlaceRefusalTest, APlaceOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  auto give = [](const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0); };
  Expect({
      {"the folder of another user", false,
       [&](auto& folder, auto&) {
         MakeFolder(folder, 0700);
         give(folder);
       },
       true, "принадлежит другому пользователю"},
      {"a file of another user", false,
       [&](auto& folder, auto& file) {
         MakeFolder(folder, 0700);
         PlantHeader(file, 0600);
         give(file);
       },
       false, "принадлежит другому пользователю"},
      {"a named file of another user", true,
       [&](auto&, auto& file) {
         PlantHeader(file, 0600);
         give(file);
       },
       false, "принадлежит другому пользователю"},
  });
}

// Only a regular file takes a header and records: whatever else GLIM2_UNDO
// names, no record is made, so no write either. Opening a FIFO never waits.
TEST_F(UndoTest, AnUndoPathThatIsNoFileIsRefused) {
  ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_.File("folder"));
  std::filesystem::create_symlink("/dev/full", dir_.File("full-link"));
  int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = dir_.File("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const std::string& path :
       {std::string("/dev/full"), dir_.File("full-link"), dir_.File("fifo"), dir_.File("folder"), socketPath})
    ExpectNoFile(path);
  ::close(listening);
}

TEST_F(UndoTest, ABlockDeviceIsNoUndoFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "losetup needs root";
  dir_.WriteFile("scratch.img", PatternBytes(kSectors * kSectorSize, 3));
  const Bytes scratch = ReadFileBytes(dir_.File("scratch.img"));
  LoopDevice loop(dir_.File("scratch.img"));
  if (loop.path.empty()) GTEST_SKIP() << "losetup cannot attach a loop device here";
  std::filesystem::create_symlink(loop.path, dir_.File("device-link"));
  ExpectNoFile(loop.path);
  ExpectNoFile(dir_.File("device-link"));
  loop.Detach();
  EXPECT_TRUE(ReadFileBytes(dir_.File("scratch.img")) == scratch) << "the device took a header or a record";
}

// Whoever may write an undo file chose the drive glim2-undo writes and the
// bytes it puts there: such a file is refused, under -n too, unless -f.
void UndoTest::ExpectRefusedUnlessForced(const std::function<void(const std::string&)>& change,
                                         const std::string& why) {
  std::filesystem::remove(undo_);
  dir_.WriteFile("disk.img", original_);
  Glim2(EditThreeTimes);
  const Bytes edited = Image();
  change(undo_);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{undo_}, {"-n", undo_}}) {
    UndoRun run = Undo(arguments);
    if (why.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "glim2-undo: файл отмены " + undo_ + " " + why + "; ничего не записано (-f: восстановить всё равно)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Image() == edited);
  }
  UndoRun run = Undo({"-f", undo_});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Image() == original_);
}

TEST_F(UndoTest, AnUndoFileOthersMayWriteIsRefusedUnlessForced) {
  struct Case {
    mode_t mode;
    const char* why;  // "" for taken: readers choose nothing
  } cases[] = {
      {0666, "открыт другим пользователям для записи"}, {0620, "открыт другим пользователям для записи"}, {0644, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ExpectRefusedUnlessForced([&](const std::string& file) { ASSERT_EQ(::chmod(file.c_str(), c.mode), 0); }, c.why);
  }
}

TEST_F(UndoTest, AnUndoFileOfAnotherUserIsRefusedUnlessForced) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ExpectRefusedUnlessForced([](const std::string& file) { ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0); },
                            "принадлежит другому пользователю");
}

// Before the first write, and under -n, standard error names the drive that
// is written and its size as glim2's title row gives it.
TEST_F(UndoTest, TheDriveWrittenIsNamedFirst) {
  Glim2(EditThreeTimes);
  const std::string copy = dir_.File("copy.img");
  dir_.WriteFile("copy.img", Image());
  const std::string size = ", секторов: 64 (0.03Мб)";
  const std::string ofCopy = "glim2-undo: диск " + copy + size + "; файл отмены записан для " + image_ + "\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string first;
  } cases[] = {
      {{"-n", undo_}, "glim2-undo: диск " + image_ + size + "\n"},
      {{"-n", undo_, copy}, ofCopy},
      {{undo_, copy}, ofCopy},
  };
  for (const Case& c : cases) {
    std::ostringstream both;
    EXPECT_EQ(RunUndoProgram(c.arguments, Environment{}.Lookup(), both, both), 0) << both.str();
    EXPECT_EQ(both.str().substr(0, c.first.size()), c.first) << both.str();
  }
  EXPECT_TRUE(ReadFileBytes(copy) == original_);

  // Of a larger drive, an undo file with no record yet.
  const std::string large = dir_.File("large.img");
  { std::ofstream create(large); }
  std::filesystem::resize_file(large, std::uintmax_t{4194304} * kSectorSize);
  Bytes header = EncodeUndoHeader({large, 4194304});
  dir_.WriteFile("large.undo", header);
  UndoRun run = Undo({"-n", dir_.File("large.undo")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "glim2-undo: диск " + large + ", секторов: 4194304 (2'097.15Мб)\n");
  EXPECT_EQ(run.out, "Будет восстановлено секторов: 0, оставлено: 0\n");
}

// The drive's path in an undo header, and the undo file's own name, are text
// from outside: glim2-undo writes their control bytes escaped, so none can
// retitle or clear the terminal.
TEST_F(UndoTest, ControlBytesOfAHeaderPathAreWrittenEscaped) {
  const std::string escapes = "\x1b]0;x\a\x1b[2J";
  const std::string shown = "\\x1b]0;x\\x07\\x1b[2J";
  image_ = dir_.File("e" + escapes + ".img");
  dir_.WriteFile("e" + escapes + ".img", original_);
  Glim2(EditThreeTimes);
  dir_.WriteFile("other.img", PatternBytes((kSectors + 1) * kSectorSize, 5));
  const std::string foreign = dir_.File("u" + escapes + ".undo");
  std::filesystem::copy_file(undo_, foreign);
  ASSERT_EQ(::chmod(foreign.c_str(), 0666), 0);
  const std::string drive = dir_.File("e" + shown + ".img");
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {{"-n", undo_}, "glim2-undo: диск " + drive + ", секторов: 64"},
      {{undo_, dir_.File("other.img")}, "записан для диска " + drive + " из 64 секторов"},
      {{"-n", foreign}, "файл отмены " + dir_.File("u" + shown + ".undo") + " открыт"},
  };
  auto expectEscaped = [](const UndoRun& run, const std::string& says) {
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    for (const std::string& text : {run.out, run.err})
      EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char c) { return c != '\n' && c >= 0 && c < 0x20; }), 0)
          << text;
  };
  for (const Case& c : cases) expectEscaped(Undo(c.arguments), c.says);
  std::filesystem::remove(image_);
  expectEscaped(Undo({undo_}), "не удалось открыть диск " + drive);
}
}  // namespace
}  // namespace glim2::test
