/*
 * The tests queue key presses on a scripted console, run the editor over an in-memory drive, and
 * then compare four things: real files in a temporary directory, the drive's sectors, the sector
 * buffer, and the bells and prompts the user would have met. Queuing a key does nothing by itself,
 * so expectations stand after the run that plays the script. A save takes sectors from the drive
 * to a file, and a load takes 512-byte records from a file to the buffer and, if there are
 * several, to the drive. Two tests skip the editor and call the file layer directly, and the last
 * one uses a disk image.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "disk/posix_disk.h"
#include "disk/sector_file.h"
#include "editor/startup.h"
#include "support/harness.h"

namespace glim2::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file. Tests that must
// tell the two apart also ask whether the file exists.
Bytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Opening for output empties a file that was there, and the stream's destructor flushes it, so the
// bytes can be read back once this returns.
void PutFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file of the given size whose every byte differs from the drive's pattern.
Bytes Records(std::size_t size) {
  Bytes bytes(size);
  // The cast keeps the low eight bits: byte 0 is A5, byte 1 is A5 xor 03 = A6, byte 2 is A5 xor 06
  // = A3.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 3));
  return bytes;
}

// The two pointers bound one contiguous range, so the second may be the end of the drive: sectors
// 62 and 63 of 64 are asked for as Sector(62) up to Sector(64). It reads the drive as it is now,
// so after a load it returns what the load wrote.
Bytes SectorsOf(MemoryDisk& disk, std::int64_t first, std::int64_t count) {
  return Bytes(disk.Sector(first), disk.Sector(first + count));
}

// Whether a screen at some key read showed this text on the prompt line.
bool OnPromptLine(const ScriptedConsole& console, const std::string& utf8) {
  // All the screens kept so far are searched, because a prompt is gone again by the end of the
  // run. Screens of earlier runs count too, unless the test clears them first.
  for (const auto& screen : console.seen)
    if (screen.RowUtf8(24).find(utf8) != std::string::npos) return true;
  return false;
}

// Writes past this many bytes fail with EFBIG (and no signal), as on a full disk.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, not for one file, so keep the object's scope as small
  // as the writes it is meant for.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error that the code under test can handle.
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise the
    // soft one again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back before the signal handler does, so there is no moment when a low limit
  // meets the default, fatal action.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }

 private:
  rlimit saved_{};
  void (*signal_)(int) = nullptr;
};

// Every test runs in a fresh directory of its own: names are relative to it.
class SectorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "glim2-files-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so it needs writable storage, and the
    // directory's name may be taken from the string only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    h.FillDistinct();
    h.StartUp();
  }
  void TearDown() override {
    // The process leaves the directory before it is deleted, so the next test can still ask for
    // its current path.
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  // Moves to a sector with F5, as the user would.
  ScriptedConsole& GoTo(std::int32_t sector) {
    // The number goes in as decimal digits. The console is returned so that a test can chain the
    // keys that follow the move.
    return h.console.Press(kF5).Line(std::to_string(sector));
  }
  // Runs the script, then F10.
  void Run() {
    // F10 ends the editor's loop. A test may call this several times: the program's state, the
    // bell count and the seen screens carry over from one run to the next.
    h.console.Press(kF10);
    // A failed ASSERT leaves only this helper, not the test that called it, so the expectations
    // after the call are still evaluated.
    ASSERT_TRUE(h.Run());
  }
  bool Asked(const std::string& utf8) const { return OnPromptLine(h.console, utf8); }
  const Sector& Buffer() const { return h.program.sectorBuffer; }
  // A copy, so it can also serve as a snapshot to compare with after a run.
  Bytes BufferBytes() const { return Bytes(Buffer().begin(), Buffer().end()); }

  Harness h;
  fs::path home_;
  fs::path dir_;
};

// The file layer alone: records and a tail read back, a clean close after
// reading, and a write that cannot reach the file told at the close.
TEST_F(SectorFiles, TheFileLayerReadsRecordsAndTellsFailedWrites) {
  PutFile("r.bin", Records(2 * 512 + 7));
  SectorFile file;
  ASSERT_TRUE(file.OpenForReading("r.bin"));
  // A file opened for reading refuses a record, and the size checked next shows it is unchanged.
  EXPECT_FALSE(file.WriteRecord(Buffer().data()));
  EXPECT_EQ(file.Size(), 2 * 512 + 7);
  std::uint8_t record[kSectorSize];
  // 1031 bytes are two whole records and a tail of 7. The tail comes back as a short count, and
  // the end is reported only once it has been read; a further read gives 0.
  for (int expected : {512, 512, 7}) {
    EXPECT_FALSE(file.AtEnd());
    EXPECT_EQ(file.ReadRecord(record), expected);
  }
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(file.ReadRecord(record), 0);
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.OpenForReading("."));  // a directory is no file
  // A directory merely fails to open. It does not set one of the refusal reasons that the editor
  // explains on the prompt row.
  EXPECT_EQ(file.refusal(), FileRefusal::kNone);

  // 100 bytes is less than one record, so not even the first can reach the file whole.
  FileSizeLimit limit(100);
  SectorFile full;
  ASSERT_TRUE(full.Create("full.bin", SectorFile::Creation::kNew));
  EXPECT_TRUE(full.WriteRecord(Buffer().data()));  // still in the buffer
  // Close is where the buffered record meets the limit. A caller that ignored its result would
  // take a lost record for a saved one.
  EXPECT_FALSE(full.Close());
}

// A file made new is never one that was there already; replacing needs asking.
TEST_F(SectorFiles, TheFileLayerMakesNewFilesOnlyWhereNothingIs) {
  PutFile("old.bin", Records(700));
  SectorFile file;
  // kNew fails on a name that is taken and leaves the 700 bytes there untouched.
  EXPECT_FALSE(file.Create("old.bin", SectorFile::Creation::kNew));
  EXPECT_EQ(FileBytes("old.bin"), Records(700));
  ASSERT_TRUE(file.Create("old.bin", SectorFile::Creation::kReplace));
  EXPECT_TRUE(file.Close());
  // kReplace empties the file as it opens it: no record was written, yet the old content is gone.
  EXPECT_EQ(FileBytes("old.bin"), Bytes{});
}

TEST_F(SectorFiles, TheDefaultNameIsTheFirstSectorAndStaysAfterMoving) {
  h.console.Press(kF2).Line("");
  // An empty answer accepts the offered name. That name was made at sector 0 and is kept, so
  // sector 5 lands in the same file and the save has to ask before overwriting.
  GoTo(5).Press(kF2).Line("").Press('y');
  Run();
  EXPECT_TRUE(Asked("Сохранить в файл [0.sec]: "));
  EXPECT_TRUE(Asked("Файл \"0.sec\" уже существует. Перезаписать? [Y]: "));
  EXPECT_EQ(h.program.sectorFileName, "0.sec");
  EXPECT_EQ(FileBytes("0.sec"), SectorsOf(h.disk, 5, 1));
  EXPECT_EQ(h.console.screen.bells, 1);  // the question's own
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(SectorFiles, NamesWithoutAnyDotGetSec) {
  // The dot in this folder's name counts as a dot in the typed name, so "d.x/dump" gets no
  // extension. The "./" of "./plain" works the same way.
  fs::create_directory("d.x");
  struct Case {
    std::string typed, onDisk;
  } cases[] = {
      {"dump", "dump.sec"},
      {"dump.bin", "dump.bin"},
      {"d.x/dump", "d.x/dump"},
      {"дамп", "дамп.sec"},  // typed in code page 866, named in UTF-8
      {"./plain", "plain"},
  };
  for (const auto& c : cases) {
    h.console.Press(kF2).Line(c.typed);
    Run();
    EXPECT_EQ(FileBytes(c.onDisk), SectorsOf(h.disk, 0, 1)) << c.typed;
  }
  // The name is remembered as typed, with its "./", not in a shortened form.
  EXPECT_EQ(h.program.sectorFileName, "./plain");
  EXPECT_EQ(h.console.screen.bells, 0);
}

TEST_F(SectorFiles, F2SavesTheBufferWithItsEditsAndLeavesTheDrive) {
  // F4 turns on hex editing at byte 0, where the two digits A and B make the byte AB. The edit
  // lives in the buffer alone.
  GoTo(7).Press(kF4).Type("AB").Press(kF2).Line("e.bin");
  Run();
  Bytes expected = SectorsOf(h.disk, 7, 1);
  expected[0] = 0xAB;
  EXPECT_EQ(FileBytes("e.bin"), expected);
  // Saving to a file does not clear the mark, since the drive still lacks the edit.
  EXPECT_TRUE(h.program.viewer.modified);
  EXPECT_EQ(h.program.viewer.currentSector, 7);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(SectorFiles, AltF2SavesTheFollowingSectorsAsReadAndRecordsThem) {
  GoTo(10).Press(kF4).Type("CD").Press(kAltF2).Line("three").Line("3");
  Run();
  EXPECT_TRUE(Asked("Введите кол-во секторов: "));
  // The first sector comes from the buffer with its edit, the two after it from the drive. Saving
  // 3 from sector 10 ends on 10 + 3 - 1 = 12.
  Bytes expected = SectorsOf(h.disk, 10, 3);
  expected[0] = 0xCD;
  EXPECT_EQ(FileBytes("three.sec"), expected);
  EXPECT_EQ(h.program.viewer.currentSector, 12);
  const auto& history = h.program.history;
  // The index points at the newest entry, so the sectors passed on the way stand just below it.
  EXPECT_EQ(history.entries[history.index], 12);
  EXPECT_EQ(history.entries[history.index - 1], 11);
  EXPECT_EQ(h.console.screen.bells, 0);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(SectorFiles, AltF2StopsQuietlyAtTheEndOfTheDrive) {
  // The count asks for more than the two sectors left from 62 on a drive of 64. The save keeps
  // those two and ends on 63 without a bell.
  GoTo(62).Press(kAltF2).Line("end.bin").Line("$10");
  Run();
  EXPECT_EQ(FileBytes("end.bin"), SectorsOf(h.disk, 62, 2));
  EXPECT_EQ(h.program.viewer.currentSector, 63);
  EXPECT_EQ(h.console.screen.bells, 0);
}

TEST_F(SectorFiles, AltF2WithoutAPositiveCountCreatesNothingAndForgetsTheName) {
  // Empty, zero, negative and unreadable counts all end the command. The name typed just before is
  // dropped too, so the default for sector 0 is back after each run.
  for (const char* count : {"", "0", "-3", "zz"}) {
    h.console.Press(kAltF2).Line("typed").Line(count);
    Run();
    EXPECT_EQ(h.program.sectorFileName, "0.sec") << count;
  }
  EXPECT_TRUE(fs::is_empty("."));
  EXPECT_EQ(h.console.screen.bells, 0);
}

TEST_F(SectorFiles, AnExistingFileIsReplacedOnlyAfterY) {
  Bytes old = Records(700);
  PutFile("keep.bin", old);
  // The question shows [Y], but Enter does not accept it: only the letter does, in either case.
  for (KeyCode answer : {KeyCode{'n'}, kEnter, kEsc}) h.console.Press(kF2).Line("keep.bin").Press(answer);
  Run();
  EXPECT_EQ(FileBytes("keep.bin"), old);
  // The empty answer takes "keep.bin", which stayed the remembered name although the three saves
  // were declined.
  h.console.Press(kF2).Line("").Press('Y');
  Run();
  EXPECT_EQ(FileBytes("keep.bin"), SectorsOf(h.disk, 0, 1));
}

TEST_F(SectorFiles, AStarCancelsAndChangesNothing) {
  PutFile("a.sec", Records(1024));
  // The star at the name prompt ends each command at once. Alt+F2 never gets to ask for its count,
  // so the script holds no answer for it.
  GoTo(3).Press(kF2).Line("*").Press(kAltF2).Line("*").Press(kCtrlF2).Line("*");
  Run();
  EXPECT_EQ(h.program.sectorFileName, "3.sec");  // made before the prompt, kept
  EXPECT_FALSE(fs::exists("3.sec"));
  EXPECT_FALSE(h.program.viewer.modified);
  EXPECT_EQ(BufferBytes(), SectorsOf(h.disk, 3, 1));
  EXPECT_EQ(h.console.screen.bells, 0);
}

TEST_F(SectorFiles, LoadingOneRecordOrLessFillsTheBufferAndAsksNothing) {
  // Only whole records count as several: 1000 / 512 gives 1, so that file asks nothing and its
  // last 488 bytes are not used.
  for (std::size_t size : {512u, 1000u, 100u, 0u}) {
    SCOPED_TRACE(size);
    Harness fresh;  // each size on an untouched drive
    fresh.FillDistinct();
    fresh.StartUp();
    Bytes file = Records(size);
    PutFile("r.bin", file);
    fresh.console.Press(kF5).Line("9").Press(kCtrlF2).Line("r.bin").Press(kF10);
    ASSERT_TRUE(fresh.Run());
    Bytes expected = SectorsOf(fresh.disk, 9, 1);
    // A short file covers only the start of the buffer. With 100 bytes, bytes 100 to 511 still
    // hold sector 9 as read.
    std::copy_n(file.begin(), std::min<std::size_t>(size, 512), expected.begin());
    EXPECT_EQ(Bytes(fresh.program.sectorBuffer.begin(), fresh.program.sectorBuffer.end()), expected);
    // The mark is set even by the empty file, which changes no byte.
    EXPECT_TRUE(fresh.program.viewer.modified);
    EXPECT_EQ(fresh.console.screen.bells, 0);
    EXPECT_TRUE(fresh.ChangedSectors().empty());
  }
}

TEST_F(SectorFiles, LoadingSeveralRecordsWritesAllButTheLast) {
  Bytes file = Records(1536);
  PutFile("f.sec", file);
  // A load completes a name without a dot just as a save does, so "f" finds "f.sec".
  GoTo(20).Press(kCtrlF2).Line("f").Press('y');
  Run();
  EXPECT_TRUE(Asked("Файл \"f.sec\" содержит несколько секторов (3). Считать все? [Y]: "));
  // 1536 / 512 = 3 records. Records 0 and 1 go to sectors 20 and 21, while record 2 waits in the
  // buffer of sector 22, for the user to write or drop.
  EXPECT_EQ(h.ChangedSectors(), (std::vector<std::int64_t>{20, 21}));
  EXPECT_EQ(SectorsOf(h.disk, 20, 2), Bytes(file.begin(), file.begin() + 1024));
  EXPECT_EQ(h.program.viewer.currentSector, 22);
  EXPECT_EQ(BufferBytes(), Bytes(file.begin() + 1024, file.end()));
  EXPECT_TRUE(h.program.viewer.modified);
  EXPECT_EQ(h.console.screen.bells, 1);  // the question's own
}

TEST_F(SectorFiles, ATailShorterThanARecordLandsInTheLastBuffer) {
  // 1200 bytes: the question counts the 2 whole records and leaves out the tail of 176. Because a
  // tail follows, both whole records are written, and the tail covers the start of sector 32's
  // buffer.
  Bytes file = Records(2 * 512 + 176);
  PutFile("t.bin", file);
  GoTo(30).Press(kCtrlF2).Line("t.bin").Press('Y');
  Run();
  EXPECT_TRUE(Asked("содержит несколько секторов (2). Считать все?"));
  EXPECT_EQ(h.ChangedSectors(), (std::vector<std::int64_t>{30, 31}));
  EXPECT_EQ(h.program.viewer.currentSector, 32);
  Bytes expected = SectorsOf(h.disk, 32, 1);
  std::copy_n(file.begin() + 1024, 176, expected.begin());
  EXPECT_EQ(BufferBytes(), expected);
  EXPECT_TRUE(h.program.viewer.modified);
}

TEST_F(SectorFiles, LoadingAtTheLastSectorStopsThereQuietly) {
  Bytes file = Records(1024);
  PutFile("two.bin", file);
  // Two records meet a single remaining sector. Record 0 is written to 63, and with no sector 64
  // to move to, the load ends there without an error bell.
  GoTo(63).Press(kCtrlF2).Line("two.bin").Press('y');
  Run();
  EXPECT_EQ(h.ChangedSectors(), std::vector<std::int64_t>{63});
  EXPECT_EQ(SectorsOf(h.disk, 63, 1), Bytes(file.begin(), file.begin() + 512));
  EXPECT_EQ(h.program.viewer.currentSector, 63);
  EXPECT_EQ(h.console.screen.bells, 1);  // the question's own
}

TEST_F(SectorFiles, AnyAnswerButYKeepsRecord0InTheBufferOnly) {
  Bytes file = Records(1536);
  PutFile("f.sec", file);
  // Enter declines here as well. Declining does not cancel the load: the buffer still takes the
  // first record.
  GoTo(4).Press(kCtrlF2).Line("f.sec").Press(kEnter);
  Run();
  EXPECT_EQ(BufferBytes(), Bytes(file.begin(), file.begin() + 512));
  EXPECT_TRUE(h.program.viewer.modified);
  EXPECT_EQ(h.program.viewer.currentSector, 4);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// Hundreds of records cross the file layer's 64 KiB buffer both ways.
TEST_F(SectorFiles, ManyRecordsGoThereAndBackWhole) {
  // A larger drive than the fixture's is needed to hold 300 sectors from 50 and again from 400.
  // The fixture's own harness stays idle.
  Harness big(800);
  big.FillDistinct();
  big.StartUp();
  // 300 records are 153600 bytes, more than two fillings of 65536, so the buffer has to be emptied
  // and refilled in mid-file.
  big.console.Press(kF5).Line("50").Press(kAltF2).Line("many.bin").Line("300").Press(kF10);
  ASSERT_TRUE(big.Run());
  Bytes saved = SectorsOf(big.disk, 50, 300);
  EXPECT_EQ(FileBytes("many.bin"), saved);

  Bytes file = saved;
  file.resize(file.size() + 100, 0x5A);  // 300 records and a tail
  PutFile("many.bin", file);
  // The empty name is the remembered "many.bin". Sectors 400 to 699 take the 300 records, and the
  // tail of 100 bytes lands in the buffer of sector 700.
  big.console.Press(kF5).Line("400").Press(kCtrlF2).Line("").Press('y').Press(kF10);
  ASSERT_TRUE(big.Run());
  std::vector<std::int64_t> written;
  for (std::int64_t s = 400; s < 700; ++s) written.push_back(s);
  EXPECT_EQ(big.ChangedSectors(), written);
  EXPECT_EQ(SectorsOf(big.disk, 400, 300), saved);
  EXPECT_EQ(big.program.viewer.currentSector, 700);
  Bytes expected = SectorsOf(big.disk, 700, 1);
  std::fill_n(expected.begin(), 100, 0x5A);
  EXPECT_EQ(Bytes(big.program.sectorBuffer.begin(), big.program.sectorBuffer.end()), expected);
  EXPECT_EQ(big.console.screen.bells, 1);  // the question's own
}

// Failures: each rings the bell once beside any question's own.
TEST_F(SectorFiles, AFileThatCannotBeOpenedOrCreatedRings) {
  h.console.Press(kCtrlF2).Line("missing").Press(kF2).Line("no/such/dir.bin");
  Run();
  EXPECT_EQ(h.console.screen.bells, 2);
  // The name stays remembered although the file could not be created. Neither command came to a
  // question, so both bells are failures.
  EXPECT_EQ(h.program.sectorFileName, "no/such/dir.bin");
  EXPECT_FALSE(h.program.viewer.modified);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(SectorFiles, AWriteTheFileSystemRefusesRings) {
  // Three sectors need 1536 bytes. The file keeps the 700 that fit, and the failure rings once,
  // not once for each sector.
  FileSizeLimit limit(700);
  h.console.Press(kAltF2).Line("big.bin").Line("3");
  Run();
  EXPECT_EQ(h.console.screen.bells, 1);
  EXPECT_EQ(fs::file_size("big.bin"), 700u);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(SectorFiles, ASaveTheFileSystemRefusesRings) {
  // The "." in a folder part keeps ".sec" off, so this is /dev/full itself.
  h.console.Press(kAltF2).Line("/dev/./full").Line("3").Press('y');
  Run();
  EXPECT_TRUE(Asked("Файл \"/dev/./full\" уже существует."));
  // One bell is the overwrite question's, the other tells that the save failed.
  EXPECT_EQ(h.console.screen.bells, 2);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(SectorFiles, ADriveErrorDuringASaveRingsAndKeepsWhatWasRead) {
  // Sectors 10 and 11 are read before 12 fails. The file keeps those two, and the view has already
  // moved to the sector that failed.
  h.disk.failRead.insert(12);
  GoTo(10).Press(kAltF2).Line("part.bin").Line("5");
  Run();
  EXPECT_EQ(FileBytes("part.bin"), SectorsOf(h.disk, 10, 2));
  EXPECT_EQ(h.program.viewer.currentSector, 12);
  EXPECT_EQ(h.console.screen.bells, 1);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(SectorFiles, ADriveThatRefusesAWriteDuringALoadRings) {
  Bytes file = Records(4 * 512);
  PutFile("four.bin", file);
  // Record 0 reaches sector 40. Record 1 is in the buffer of sector 41 when its write is refused,
  // and it stays there marked as modified, so nothing already loaded is lost.
  h.disk.failWrite.insert(41);
  GoTo(40).Press(kCtrlF2).Line("four.bin").Press('y');
  Run();
  EXPECT_EQ(h.ChangedSectors(), std::vector<std::int64_t>{40});
  EXPECT_EQ(h.program.viewer.currentSector, 41);
  EXPECT_EQ(BufferBytes(), Bytes(file.begin() + 512, file.begin() + 1024));
  EXPECT_TRUE(h.program.viewer.modified);
  EXPECT_EQ(h.console.screen.bells, 2);
}

TEST_F(SectorFiles, ADriveErrorReadingTheNextSectorDuringALoadRings) {
  PutFile("four.bin", Records(4 * 512));
  // Here both writes succeed and the step to sector 42 fails, so records 0 and 1 are on the drive
  // and the load ends there.
  h.disk.failRead.insert(42);
  GoTo(40).Press(kCtrlF2).Line("four.bin").Press('y');
  Run();
  EXPECT_EQ(h.ChangedSectors(), (std::vector<std::int64_t>{40, 41}));
  EXPECT_EQ(h.program.viewer.currentSector, 42);
  EXPECT_EQ(h.console.screen.bells, 2);
}

TEST_F(SectorFiles, AFileThatCannotBeReadRings) {
  // Opens and has no size, but reading at offset 0 fails.
  h.console.Press(kCtrlF2).Line("/proc/./self/mem");
  Run();
  // An empty file loads without a bell, as tested above, so this bell must come from the failed
  // read and not from the size of 0.
  EXPECT_EQ(h.console.screen.bells, 1);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// Refusals, each with its bell and its reason on the prompt row.
const std::string kNotAFile = "Не обычный файл (устройство, канал или сокет): отказано";
// This and the text above are searched for in the prompt row, so they must match the program's
// messages letter for letter.
const std::string kForeignLink = "Ссылка чужого пользователя в общей папке: отказано";

// A FIFO without a writer holds an open forever: the run that would block
// is given 20 seconds, then the test ends, saying why.
void Blocked(int) {
  // This runs inside a signal handler, where only async-signal-safe calls such as write and _exit
  // are allowed; streams and gtest macros are not.
  static const char text[] = "a save or load blocked on what is no ordinary file\n";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
  ::_exit(1);
}

// A FIFO, a socket and a device at the name: the save asks as for any
// existing name, then refuses; the load refuses; neither blocks.
TEST_F(SectorFiles, WhatIsNoOrdinaryFileIsRefusedAtOnce) {
  std::signal(SIGALRM, Blocked);
  ASSERT_EQ(::mkfifo("pipe.sec", 0666), 0);
  int bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator. The zeroed structure and the spare last byte supply it.
  std::string("sock.sec").copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Bytes shown = BufferBytes();
  // The dots keep ".sec" from being added, which would otherwise name files that are not there.
  for (const char* name : {"pipe.sec", "sock.sec", "/dev/./null", "/dev/./zero"}) {
    SCOPED_TRACE(name);
    // One harness serves all four names, so bells are counted as a difference, and the seen
    // screens are cleared lest an earlier refusal satisfy this pass.
    int bells = h.console.screen.bells;
    h.console.seen.clear();
    h.console.Press(kF2).Line(name).Press('y').Press(kCtrlF2).Line(name);
    ::alarm(20);
    Run();
    ::alarm(0);
    EXPECT_TRUE(Asked("Файл \"" + std::string(name) + "\" уже существует. Перезаписать?"));
    EXPECT_TRUE(Asked(kNotAFile));
    EXPECT_EQ(h.console.screen.bells - bells, 3);  // the question's, and one for each refusal
    EXPECT_EQ(BufferBytes(), shown);
    EXPECT_FALSE(h.program.viewer.modified);
  }
  ::close(bound);
  std::signal(SIGALRM, SIG_DFL);
  // The refused saves have neither removed these two nor put a plain file in their place.
  EXPECT_TRUE(fs::is_fifo("pipe.sec"));
  EXPECT_TRUE(fs::is_socket("sock.sec"));
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// Links at the name, followed only as the kernel's protected-symlinks rule
// follows them: in a sticky folder anyone may write, only the user's own
// link or one of the folder's owner. Giving a link or a folder to another
// user (65534, nobody) needs root.
TEST_F(SectorFiles, ALinkInASharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  // Any user but the one running the tests will do, even when that is nobody itself.
  const uid_t kOther = ::geteuid() == 65534 ? 65533 : 65534;
  struct Case {
    const char* what;
    fs::perms folderMode;
    uid_t folderOwner, linkOwner;
    bool followed;
  } cases[] = {
      {"the user's own link in a sticky shared folder", fs::perms(01777), ::geteuid(), ::geteuid(), true},
      {"another user's link in a sticky shared folder", fs::perms(01777), ::geteuid(), kOther, false},
      {"the folder owner's link in a sticky shared folder", fs::perms(01777), kOther, kOther, true},
      {"another user's link in a shared folder that is not sticky", fs::perms(0777), ::geteuid(), kOther, true},
      {"another user's link in a sticky folder only its owner writes", fs::perms(01755), ::geteuid(), kOther, true},
  };
  int index = 0, needRoot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without root only the first case can be set up, as the others need a second owner. The rest
    // are counted and reported at the end, after that case has been checked.
    if ((c.folderOwner != ::geteuid() || c.linkOwner != ::geteuid()) && ::geteuid() != 0) {
      ++needRoot;
      continue;
    }
    // Each case has a folder of its own; the link points out of it.
    fs::path folder = "shared" + std::to_string(index), target = dir_ / ("target" + std::to_string(index));
    ++index;
    fs::create_directory(folder);
    // The mode is set separately because the umask would take bits from the one given at creation.
    fs::permissions(folder, c.folderMode);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
    fs::create_symlink(target, folder / "saved.sec");
    // lchown changes the link itself. chown would follow it to the target, which does not exist
    // yet.
    ASSERT_EQ(::lchown((folder / "saved.sec").c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
    fs::create_symlink(dir_ / "load.bin", folder / "load.sec");
    ASSERT_EQ(::lchown((folder / "load.sec").c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
    PutFile("load.bin", Records(512));

    Harness run;
    run.FillDistinct();
    run.StartUp();
    // The save's target does not exist: a followed link asks nothing and
    // makes it; a refused one is asked about as an existing name, then refused.
    run.console.Press(kF2).Line((folder / "saved.sec").string());
    // The key belongs to the overwrite question. Without that question it would go to the editor
    // as a command key and upset the rest of the script.
    if (!c.followed) run.console.Press('y');
    run.console.Press(kCtrlF2).Line((folder / "load.sec").string()).Press(kF10);
    ASSERT_TRUE(run.Run());
    Bytes loaded(run.program.sectorBuffer.begin(), run.program.sectorBuffer.end());
    EXPECT_EQ(fs::exists(target), c.followed);
    EXPECT_EQ(OnPromptLine(run.console, kForeignLink), !c.followed);
    EXPECT_EQ(loaded == Records(512), c.followed);
    EXPECT_EQ(run.program.viewer.modified, c.followed);
    // A refused save makes no target, and a missing file reads as empty.
    EXPECT_EQ(FileBytes(target), c.followed ? SectorsOf(run.disk, 0, 1) : Bytes{});
    // Refused: one bell for the question, one for the save, one for the load. Followed: the target
    // is new, so nothing is asked and nothing rings.
    EXPECT_EQ(run.console.screen.bells, c.followed ? 0 : 3);
    EXPECT_TRUE(fs::is_symlink(folder / "saved.sec"));
  }
  if (needRoot > 0) GTEST_SKIP() << needRoot << " cases give a file to another user, which needs root";
}

TEST_F(SectorFiles, AReadOnlyImageRefusesALoadAndStaysAsItWas) {
  Bytes image = Records(16 * 512);
  PutFile("disk.img", image);
  PutFile("three.bin", Records(3 * 512));
  PosixDisk disk("disk.img", true);
  ScriptedConsole console;
  // The program is put together by hand here because it needs a disk backed by an image file
  // instead of the harness's memory.
  Program program(console, disk);
  console.Press(kF5).Line("2").Press(kCtrlF2).Line("three.bin").Press('y').Press(kF10);
  std::ostringstream out;
  ASSERT_EQ(RunProgram(program, out, ScreenSession{}), 0);
  // The first record is in the buffer when the drive refuses it, so the view stays at sector 2
  // with the buffer marked. The program still exits with 0.
  EXPECT_EQ(program.viewer.currentSector, 2);
  EXPECT_TRUE(program.viewer.modified);
  EXPECT_EQ(console.screen.bells, 2);
  EXPECT_EQ(FileBytes("disk.img"), image);
}

}  // namespace
}  // namespace glim2::test
