#include "editor/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "disk/drive_map.h"
#include "base/cp866.h"
#include "support/harness.h"
#include "support/sample_disk.h"

namespace glim2::test {
namespace {

const char* const kUsageTail =
    "Вызов: glim2 <номер_устройства>\n"
    "Пример: FDD0 - \"glim2 0\"\n"
    "        HDD0 - \"glim2 $80\"\n"
    "        HDD1 - \"glim2 $81\"\n"
    "        Файл или устройство - \"glim2 disk.img\", \"glim2 /dev/sdb\" (как HDD0)\n"
    "        GLIM2_DRIVE_<hex>=<путь> - путь для устройства $<hex>\n"
    "        Образ ВМ или NBD - \"glim2 vm.qcow2\", \"glim2 nbd://host/export\"\n"
    "        -r, --read-only - только для чтения; --version - версия\n"
    "        -f, --format raw|qcow2|qcow|qed|vmdk|vhdx|vdi|vpc - формат образа\n";

// The usage lines: the title line, then the fixed ones.
void ExpectUsage(const std::string& text) {
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // of the prefix.
  EXPECT_EQ(text.rfind("ГЛИМ v2.1 ", 0), 0u) << text;
  std::size_t firstBreak = text.find('\n');
  // A failed ASSERT leaves this helper but not the test that called it. It must come before the
  // substr below, because npos + 1 wraps to 0 and would compare the whole text.
  ASSERT_NE(firstBreak, std::string::npos);
  EXPECT_GT(firstBreak, std::string("ГЛИМ v2.1 ").size()) << "no authorship notice";
  EXPECT_EQ(text.substr(firstBreak + 1), kUsageTail);
}

// The \a is the bell. Both messages go to standard output, and this one belongs to exit code 1,
// the next to exit code 2.
const char* const kNoExtensions = "Устройство не поддерживает расширенный доступ\a\n";
const char* const kNoDeviceInfo = "Ошибка при вызове функции GetDeviceInfo!\a\n";

TEST(Startup, UsageRequestIsTheWholeArgument) {
  for (const char* yes : {"?", "/?"}) EXPECT_TRUE(IsUsageRequest(yes)) << yes;
  // Each of these is near a request but not equal to one; "-?" goes on to be parsed as a drive
  // number and gives 0.
  for (const char* no : {"", "-?", "??", " ?", "/?x", "\\?", "/"}) EXPECT_FALSE(IsUsageRequest(no)) << no;
  std::ostringstream out;
  PrintUsage(out);
  ExpectUsage(out.str());
}

// An argument is an optional sign, then decimal digits or $ with hex digits, and the low 8 bits of
// the value are the drive. So $181 is 385 and gives 385 - 256 = 129 = 0x81, and -$7F is -127,
// which gives 256 - 127 = 129 as well. 4294967424 is 2^32 + 128: cutting it to 8 bits would give
// 0x80, so the expected 0 proves that it is refused and not shortened.
TEST(Startup, ParseDriveArgument) {
  struct Case {
    const char* argument;
    int drive;
  };
  for (const Case& c : {Case{"128", 0x80}, Case{"$80", 0x80}, Case{"$181", 0x81}, Case{"-1", 0xFF},
                        Case{"0", 0x00}, Case{"+129", 0x81}, Case{"$ff", 0xFF}, Case{"$FFFFFFFF", 0xFF},
                        Case{"2147483647", 0xFF}, Case{"-2147483648", 0x00}, Case{"-$7F", 0x81},
                        // not a number in full, or too large for 32 bits: the first floppy
                        Case{"abc", 0}, Case{"-?", 0}, Case{"", 0}, Case{"$", 0}, Case{"-", 0}, Case{"80h", 0},
                        Case{" 128", 0}, Case{"2147483648", 0}, Case{"4294967424", 0}, Case{"$100000080", 0}})
    EXPECT_EQ(ParseDriveArgument(c.argument), c.drive) << c.argument;
}

// A memory drive that remembers the parameter buffer it was given.
struct WatchedDisk : MemoryDisk {
  using MemoryDisk::MemoryDisk;
  int infoCalls = 0;
  DriveParameters given;
  bool GetDeviceInfo(DriveParameters& parameters) override {
    ++infoCalls;
    // Copied before the base class fills the structure in, so that the test sees what the program
    // passed and not the answer.
    given = parameters;
    return MemoryDisk::GetDeviceInfo(parameters);
  }
};

// The two start-up failures: a message with a bell, an exit code, and nothing
// read; GetDeviceInfo is not called once the extension check has failed.
TEST(Startup, FailuresEndWithAMessageABellAndTheirExitCode) {
  // When both checks would fail, the extension check decides: the second row expects exit code 1
  // and no call of GetDeviceInfo.
  struct Case {
    bool present, infoWorks;
    int exitCode;
    const char* message;
    int infoCalls;
  };
  for (const Case& c : {Case{false, true, 1, kNoExtensions, 0}, Case{false, false, 1, kNoExtensions, 0},
                        Case{true, false, 2, kNoDeviceInfo, 1}}) {
    ScriptedConsole console;
    WatchedDisk disk(64);
    disk.present = c.present;
    disk.infoWorks = c.infoWorks;
    Program program(console, disk);
    std::ostringstream out;
    EXPECT_EQ(RunProgram(program, out, ScreenSession{}), c.exitCode);
    EXPECT_EQ(out.str(), c.message);
    EXPECT_EQ(disk.infoCalls, c.infoCalls);
    EXPECT_TRUE(disk.reads.empty());
    // The console keeps a picture of the screen for each key it is asked for, so an empty list
    // means that the key loop never began.
    EXPECT_TRUE(console.seen.empty());
  }
}

// A memory drive whose backend knows why it cannot be used.
struct FaultyDisk : MemoryDisk {
  using MemoryDisk::MemoryDisk;
  // Set by the test before the program starts and handed out unchanged by Fault().
  DriveFault fault;
  DriveFault Fault() const override { return fault; }
};

// The message stays the program's own on standard output; standard error gets
// one line with what the backend tells, and nothing when it tells nothing.
TEST(Startup, TheBackendsReasonFollowsTheMessageOnStandardError) {
  struct Case {
    bool present, infoWorks;
    DriveFault fault;
    const char* message;
    const char* errors;
  };
  // The line on standard error is built as "glim2: name: reason". An empty name drops out together
  // with its colon, an empty reason suppresses the whole line, and a fault left over in a working
  // drive is not printed.
  const Case cases[] = {
      {false, true, {"disk.img", "No such file or directory"}, kNoExtensions,
       "glim2: disk.img: No such file or directory\n"},
      {true, false, {"nbd+unix:///?socket=/run/x", "server refused export"}, kNoDeviceInfo,
       "glim2: nbd+unix:///?socket=/run/x: server refused export\n"},
      {false, true, {"", "nothing there"}, kNoExtensions, "glim2: nothing there\n"},
      {false, true, {"disk.img", ""}, kNoExtensions, ""},
      {true, true, {"disk.img", "stale"}, "", ""},  // a drive that works says nothing
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    FaultyDisk disk(64);
    disk.present = c.present;
    disk.infoWorks = c.infoWorks;
    disk.fault = c.fault;
    Program program(console, disk);
    std::ostringstream out, errors;
    // Called directly and not through RunProgram, so the row with a working drive needs no key to
    // end a loop.
    StartDrive(program, out, errors);
    EXPECT_EQ(out.str(), c.message) << c.fault.name;
    EXPECT_EQ(errors.str(), c.errors) << c.fault.name;
  }
}

TEST(Startup, TheParameterBufferIsZeroWithItsSizeSet) {
  Harness h;
  // The second argument is wider than 16 bits on purpose: 0x12345 keeps only 0x2345 once it is
  // stored in the program's drive data.
  WatchedDisk disk(64, 0x12345);
  Program program(h.console, disk);
  h.console.Press(kF10);
  ASSERT_EQ(RunProgram(program, h.out, ScreenSession{}), 0);
  const DriveParameters& g = disk.given;
  EXPECT_EQ(g.bufferSize, 26);
  // The OR of the fields is zero only if every one of them is zero.
  EXPECT_EQ(g.infoFlags | g.physCylinders | g.physHeads | g.physSectorsPerTrack | g.sectorCount | g.bytesPerSector, 0u);
  EXPECT_EQ(program.drive.sectorsPerTrack, 0x2345);  // the low 16 bits only
}

// The size text counts a megabyte as 1000 units of 1024 bytes: 720 sectors are 360 KiB and show as
// 0.36, and 0x80000000 sectors are 1073741824 KiB and show as 1073'741.82. The largest count is
// cut to INT64_MAX / 512 = 2^54 - 1 sectors, so that sector times 512 still fits a signed 64-bit
// offset.
TEST(Startup, TotalSectorsAndSizeText) {
  struct Case {
    std::uint64_t count;
    std::int64_t total;
    std::string sizeStart;  // SizeText up to the megabytes
    std::string unit = "Мб)";
  };
  // Every sector of a drive is reachable; only a count past what a byte offset
  // can address is cut.
  for (const Case& c : {Case{720, 720, " из 000002D0 (      0.36Мб)"}, Case{65535, 65535, " из 0000FFFF ("},
                        Case{0x7FFFFFFF, 0x7FFFFFFF, " из 7FFFFFFF ("},
                        Case{0x80000000, 0x80000000, " из 80000000 (1073'741.82Мб)"},
                        Case{0x100000005, 0x100000005, " из 100000005 (2147'483.65Мб)"},
                        // Even gigabytes would push the title row past column 79.
                        Case{UINT64_MAX, INT64_MAX / 512, " из 3FFFFFFFFFFFFF (9'007.20", "Пб)"}}) {
    // The drive holds only 16 sectors whatever count it reports, which is enough because the run
    // reads no further than sector 0 before F10 ends it.
    Harness h(16);
    h.disk.reportedSectors = c.count;
    h.console.Press(kF10);
    ASSERT_EQ(h.RunWhole(), 0) << c.count;
    EXPECT_EQ(h.program.drive.totalSectors, c.total) << c.count;
    const std::string& sizeText = h.program.drive.sizeText;
    // The program keeps this text in CP866, so the expected start is converted first and its
    // length is taken after the conversion; the UTF-8 form has more bytes for the Cyrillic
    // letters.
    EXPECT_EQ(sizeText.substr(0, Cp866FromUtf8(c.sizeStart).size()), Cp866FromUtf8(c.sizeStart)) << c.count;
    // CP866 has one byte for each character, so the last three bytes are the two letters of the
    // unit and the bracket.
    EXPECT_EQ(sizeText.substr(sizeText.size() - 3), Cp866FromUtf8(c.unit)) << c.count;
  }
}

// The input may end anywhere (the terminal closed): whatever command or view
// meets it ends without acting, the run ends with exit code 1 and its message
// instead of the usage, and nothing is written to the drive or to a file.
TEST(Startup, TheEndOfInputEndsEveryCommandWithoutActing) {
  struct Case {
    const char* what;
    // Queues the keys that lead to the place where the input is to end; it runs before the program
    // does.
    std::function<void(ScriptedConsole&)> script;
  };
  const Case cases[] = {
      {"at the sector screen", [](ScriptedConsole&) {}},
      {"at the first question of a write", [](ScriptedConsole& c) { c.Press(kF4).Type("AB").Press(kShiftF2); }},
      {"at the second question of a write",
       [](ScriptedConsole& c) { c.Press(kF4).Type("AB").Press(kShiftF2).Type("Y"); }},
      {"in the name of a sector file", [](ScriptedConsole& c) { c.Press(kF2).Type("x"); }},
      {"in the count of sectors to save", [](ScriptedConsole& c) { c.Press(kAltF2).Line(""); }},
      {"in a sector number", [](ScriptedConsole& c) { c.Press(kF5).Type("5"); }},
      {"in a search text", [](ScriptedConsole& c) { c.Press(kF7).Type("abc"); }},
      {"in a view", [](ScriptedConsole& c) { c.Press(kF9).Type("1"); }},
  };
  // A writable array and not a literal, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/glim2-end-of-input.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/saved.sec";
  for (const Case& c : cases) {
    Harness h;
    h.FillDistinct();
    // Points a save at a file of this test, so that a command which acted on an unfinished answer
    // would leave something to find.
    h.program.sectorFileName = file;
    c.script(h.console);
    // Comes after the script, so the end of input is met right behind the last queued key.
    h.console.EndInput();
    std::ostringstream out, errors;
    EXPECT_EQ(RunProgram(h.program, out, ScreenSession{}, errors), 1) << c.what;
    EXPECT_EQ(errors.str(), "glim2: ввод закончился, программа завершена\n") << c.what;
    EXPECT_EQ(out.str(), "") << c.what;  // no usage lines
    EXPECT_TRUE(h.ChangedSectors().empty()) << c.what;
    // access gives 0 when the file exists, so any other value shows that nothing was saved.
    EXPECT_NE(access(file.c_str(), F_OK), 0) << c.what;
    EXPECT_EQ(h.program.viewer.currentSector, 0) << c.what;
  }
  // rmdir removes only an empty folder, which it is as long as no case made the file.
  rmdir(folder);
}

// A console that tells in which order the screen is cleared and keys read.
struct LoggingConsole : ScriptedConsole {
  // One word for each call, in call order; the session callbacks below copy it to show what had
  // happened by then.
  std::string log;
  void ClearScreen() override {
    log += "clear ";
    ScriptedConsole::ClearScreen();
  }
  KeyCode ReadKey() override {
    log += "key ";
    return ScriptedConsole::ReadKey();
  }
};

// RunProgram must call enter before it touches the console and leave after the last clear. The
// callbacks freeze the log at those moments: it is empty on entry and reads "clear key clear" on
// leaving.
TEST(Startup, TheScreenIsClearedBeforeAndAfterTheLoopAndTheUsageFollows) {
  LoggingConsole console;
  MemoryDisk disk(64);
  Program program(console, disk);
  // Text left on the screen before the run; without the first clear it would still be there when
  // the key is read.
  console.Write("STALE TEXT");
  console.Press(kF10);
  std::string events;
  ScreenSession session{[&] { events += "enter(" + console.log + ") "; },
                        [&] { events += "leave(" + console.log + ")"; }};
  std::ostringstream out;
  EXPECT_EQ(RunProgram(program, out, session), 0);
  EXPECT_EQ(events, "enter() leave(clear key clear )");
  ASSERT_EQ(console.seen.size(), 1u);
  // The picture in seen was taken when the key was read and shows the first clear; console.screen
  // is the state after the run, which the second clear must leave blank.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(console.seen[0].RowUtf8(row).find("STALE"), std::string::npos) << row;
    EXPECT_EQ(console.screen.RowUtf8(row).find_first_not_of(' '), std::string::npos) << row;
  }
  ExpectUsage(out.str());
}

// A failed first read is not a start-up failure: the sector still becomes current and is recorded,
// and the buffer is zeros.
TEST(Startup, AnUnreadableSector0StillStartsTheLoopOnSector0) {
  Harness h(64);
  h.FillDistinct();
  h.disk.failRead.insert(0);
  h.console.Press(kF10);
  EXPECT_EQ(h.RunWhole(), 0);
  // One read in all, so the failed sector is not tried again.
  ASSERT_EQ(h.disk.reads.size(), 1u);
  EXPECT_EQ(h.disk.reads[0].startLba, 0u);
  EXPECT_EQ(h.program.viewer.currentSector, 0);
  EXPECT_FALSE(h.program.viewer.modified);
  EXPECT_EQ(h.program.history.index, 1);
  EXPECT_EQ(h.program.history.entries[1], 0);
  EXPECT_EQ(h.program.sectorBuffer, Sector{});
  EXPECT_EQ(h.console.seen.size(), 1u);  // the loop ran and read its key
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST(Startup, ASuccessfulStartReadsSector0IntoTheBuffer) {
  Harness h(64);
  h.FillDistinct();
  h.console.Press(kF10);
  EXPECT_EQ(h.RunWhole(), 0);
  EXPECT_EQ(std::memcmp(h.program.sectorBuffer.data(), h.disk.Sector(0), kSectorSize), 0);
  EXPECT_EQ(h.program.packet.packetSize, 16);
  EXPECT_EQ(h.program.packet.blockCount, 1);
  // The packet holds a pointer to the program's own buffer, so drive data lands there without a
  // further copy.
  EXPECT_EQ(h.program.packet.buffer, h.program.sectorBuffer.data());
  EXPECT_EQ(h.program.copyBuffer, Sector{});
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// The run on the disk: the prompt row begins with row24 at the start and
// shows the help bar after the first key.
void ExpectPromptRowUntilTheFirstKey(DiskServices& disk, const char* imageFormat, const char* row24) {
  ScriptedConsole console;
  Program program(console, disk);
  program.drive.imageFormat = imageFormat;
  console.Press(kRight).Press(kF10);
  std::ostringstream out;
  ASSERT_EQ(RunProgram(program, out, ScreenSession{}), 0);
  ASSERT_EQ(console.seen.size(), 2u);
  EXPECT_EQ(console.seen[0].RowUtf8(24).find(row24), 0u) << console.seen[0].RowUtf8(24);
  EXPECT_EQ(console.seen[1].RowUtf8(24).find(" F1-Помощь"), 0u) << console.seen[1].RowUtf8(24);
}

// A drive that refuses every write from the start says so on the prompt row
// until the first key; one that takes writes shows the help bar.
TEST(Startup, ADriveThatRefusesWritesSaysSoUntilTheFirstKey) {
  struct RefusingDisk : MemoryDisk {
    RefusingDisk(std::uint8_t status) : MemoryDisk(64), status(status) {}
    std::uint8_t WriteRefusal() const override { return status; }
    std::uint8_t status;
  };
  struct Case {
    std::uint8_t status;
    const char* row24;
  };
  for (const Case& c : {Case{kStatusWriteProtected, " Диск открыт только для чтения"},
                        Case{kStatusInUse, " Диск занят системой: запись запрещена"}, Case{kStatusOk, " F1-Помощь"}}) {
    RefusingDisk disk(c.status);
    ExpectPromptRowUntilTheFirstKey(disk, "", c.row24);
  }
}

// An image served in a container format names it on the prompt row until the
// first key, before what the drive refuses; raw data says nothing of it.
TEST(Startup, AnImagesContainerFormatIsNamedUntilTheFirstKey) {
  struct ReadOnlyDisk : MemoryDisk {
    ReadOnlyDisk() : MemoryDisk(64) {}
    std::uint8_t WriteRefusal() const override { return kStatusWriteProtected; }
  };
  struct Case {
    const char* format;
    bool readOnly;
    const char* row24;
  };
  for (const Case& c : {Case{"qcow2", false, " Формат образа: qcow2  "},
                        Case{"vmdk", true, " Формат образа: vmdk. Диск открыт только для чтения  "},
                        Case{"", false, " F1-Помощь"}}) {
    MemoryDisk writable(64);
    ReadOnlyDisk readOnly;
    ExpectPromptRowUntilTheFirstKey(c.readOnly ? static_cast<DiskServices&>(readOnly) : writable, c.format, c.row24);
  }
}

// The real program, with no terminal: its exit code and what it printed.
struct Outcome {
  // Stays -1 when the program did not end by itself, for example after a signal, and so matches no
  // expected code.
  int exitCode = -1;
  std::string out;
  std::string errors;  // standard error
};

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes as they were printed.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Both parameters are pasted into a shell command, so callers quote what the shell would change:
// '$80' would lose its $8, and '?' could match a file name. The two output files are overwritten
// by each call, so their text is read before returning.
Outcome RunBinary(const std::string& environment, const std::string& arguments) {
  std::string outFile = TestFolder() + "/binary.out";
  std::string errorFile = TestFolder() + "/binary.err";
  // The two variables are removed first, so that settings of the person running the tests do not
  // leak in; assignments in environment come after that and still count.
  std::string command = "env -u GLIM2_DRIVE_80 -u GLIM2_READONLY " + environment + " '" GLIM2_BINARY "' " + arguments +
                        " </dev/null >'" + outFile + "' 2>'" + errorFile + "'";
  // system returns a wait status and not the exit code, which has to be taken out with the macros
  // below.
  int status = std::system(command.c_str());
  Outcome outcome;
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  outcome.out = FileText(outFile);
  outcome.errors = FileText(errorFile);
  return outcome;
}

TEST(StartupBinary, UsageWithoutTouchingADrive) {
  // The drive is mapped to nothing: probing it would end with exit code 1.
  for (const char* arguments : {"'?'", "'/?'", "'?' '$81'"}) {
    Outcome outcome = RunBinary("GLIM2_DRIVE_80=/nonexistent GLIM2_DRIVE_81=/nonexistent", arguments);
    EXPECT_EQ(outcome.exitCode, 0) << arguments;
    ExpectUsage(outcome.out);
  }
}

TEST(StartupBinary, NothingUsableBehindTheDriveEndsWithExitCode1) {
  struct Case {
    std::string environment, arguments;
  };
  // In turn: a drive number with nothing assigned, a path that does not exist, an empty path, and
  // a folder. With no argument the program uses drive $80, which is why those rows set only the
  // variable.
  std::vector<Case> cases = {{"", "'$7F'"},
                             {"GLIM2_DRIVE_80=/nonexistent", ""},
                             {"GLIM2_DRIVE_80=", "'$80'"},
                             {"GLIM2_DRIVE_80='" + TestFolder() + "'", ""}};
  // $85 is the sixth hard disk counting from $80, so it is surely absent only on a machine with
  // fewer than six whole disks.
  if (WholeDisks("/sys/block").size() < 6) cases.push_back({"", "'$85'"});
  for (const Case& c : cases) {
    Outcome outcome = RunBinary(c.environment, c.arguments);
    EXPECT_EQ(outcome.exitCode, 1) << c.environment << " " << c.arguments;
    EXPECT_EQ(outcome.out, kNoExtensions) << c.environment << " " << c.arguments;
  }
}

TEST(StartupBinary, ADeviceOfUnknownSizeEndsWithExitCode2) {
  struct Case {
    const char* environment;
    const char* arguments;
  };
  // /dev/null can be opened, so the extension check passes, but it has no size, so device
  // information fails. The second row shows that drive 5 is looked up under a name with two hex
  // digits.
  for (const Case& c : {Case{"GLIM2_DRIVE_80=/dev/null", ""}, Case{"GLIM2_DRIVE_05=/dev/null", "5"}}) {
    Outcome outcome = RunBinary(c.environment, c.arguments);
    EXPECT_EQ(outcome.exitCode, 2) << c.environment;
    EXPECT_EQ(outcome.out, kNoDeviceInfo) << c.environment;
  }
}

// The request wins over a drive argument and over -r before it; had the mapped path been opened,
// the exit code would be 1.
TEST(StartupBinary, HelpAndVersionTouchNoDrive) {
  for (const char* arguments : {"-h", "--help", "-r --help", "-h '$81'"}) {
    Outcome outcome = RunBinary("GLIM2_DRIVE_80=/nonexistent GLIM2_DRIVE_81=/nonexistent", arguments);
    EXPECT_EQ(outcome.exitCode, 0) << arguments;
    ExpectUsage(outcome.out);
    EXPECT_EQ(outcome.errors, "") << arguments;
  }
  Outcome version = RunBinary("GLIM2_DRIVE_80=/nonexistent", "--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "glim2 2.1\n");
  EXPECT_EQ(version.errors, "");
}

// A drive that cannot be used: the message and exit code as ever on standard
// output, and one line on standard error that names the path and the reason.
TEST(StartupBinary, AnUnusableDriveIsNamedOnStandardError) {
  struct Case {
    std::string environment, arguments;
    int exitCode;
    const char* message;
    std::string errors;
  };
  const std::string folder = TestFolder();
  auto line = [](const std::string& name, int error) { return "glim2: " + name + ": " + std::strerror(error) + "\n"; };
  std::vector<Case> cases = {
      {"", "/nonexistent/disk.img", 1, kNoExtensions, line("/nonexistent/disk.img", ENOENT)},
      {"", "-r /nonexistent/disk.img", 1, kNoExtensions, line("/nonexistent/disk.img", ENOENT)},
      {"GLIM2_DRIVE_80=/nonexistent", "", 1, kNoExtensions, line("/nonexistent", ENOENT)},
      {"", "'" + folder + "'", 1, kNoExtensions, line(folder, EISDIR)},
      {"GLIM2_DRIVE_7F=", "'$7F'", 1, kNoExtensions,
       "glim2: устройство $7F: ничего не назначено (GLIM2_DRIVE_7F=<путь> или путь в командной строке)\n"},
      {"", "/dev/null", 2, kNoDeviceInfo, line("/dev/null", ENOTBLK)},
      {"GLIM2_READONLY=1", "/dev/null", 2, kNoDeviceInfo, line("/dev/null", ENOTBLK)},
  };
  // A file of 0 bytes has no sector at all.
  std::string empty = folder + "/empty.img";
  std::ofstream(empty).close();
  for (const char* readOnly : {"", "-r "})
    cases.push_back({"", readOnly + ("'" + empty + "'"), 1, kNoExtensions, "glim2: " + empty + ": empty (0 bytes)\n"});
  // Root opens any file, so a locked one refuses only others.
  if (geteuid() != 0) {
    std::string locked = folder + "/locked.img";
    std::ofstream(locked) << std::string(4096, 'x');
    chmod(locked.c_str(), 0);
    cases.push_back({"", "'" + locked + "'", 1, kNoExtensions, line(locked, EACCES)});
  }
  for (const Case& c : cases) {
    Outcome outcome = RunBinary(c.environment, c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.environment << " " << c.arguments;
    EXPECT_EQ(outcome.out, c.message) << c.environment << " " << c.arguments;
    EXPECT_EQ(outcome.errors, c.errors) << c.environment << " " << c.arguments;
  }
}

// An unknown option is refused before any drive is looked at, as Linux tools
// refuse one; an argument that names nothing is still drive 00h, and a start
// that fails on it names what was typed, not the floppy it stood for.
TEST(StartupBinary, UnknownOptionsAndNamesOfNothing) {
  struct Case {
    std::string environment, arguments;
    int exitCode;
    std::string out, errors;
  };
  std::ostringstream usage;
  PrintUsage(usage);
  auto refused = [&](const std::string& option) { return "glim2: unknown option " + option + "\n" + usage.str(); };
  auto typed = [](const std::string& name) {
    return "glim2: " + name + ": " + std::strerror(ENOENT) + " (read as drive 00h)\n";
  };
  const std::string missing = "GLIM2_DRIVE_00=/nonexistent GLIM2_DRIVE_80=/nonexistent";
  const std::vector<Case> cases = {
      {missing, "--foo", 2, "", refused("--foo")},
      {missing, "-x", 2, "", refused("-x")},
      {missing, "-v", 2, "", refused("-v")},
      {missing, "disk.img --raed-only", 2, "", refused("--raed-only")},
      {missing, "\"$(printf '%b' '--\\033]0;x')\"", 2, "", refused("--\\x1b]0;x")},
      {missing, "disk.imgg", 1, kNoExtensions, typed("disk.imgg")},
      {missing, "disk.qcow", 1, kNoExtensions, typed("disk.qcow")},
      {missing, "-- -x", 1, kNoExtensions, typed("-x")},
      {missing, "'-?'", 1, kNoExtensions, typed("-?")},
      {missing, "--read-only disk.imgg", 1, kNoExtensions, typed("disk.imgg")},
      // The mapping of drive 00h is used, and named only where it fails.
      {"GLIM2_DRIVE_00=/dev/null", "disk.imgg", 2, kNoDeviceInfo, typed("disk.imgg")},
      {missing, "0", 1, kNoExtensions, "glim2: /nonexistent: " + std::string(std::strerror(ENOENT)) + "\n"},
      {missing, "--read-only /nonexistent/disk.img", 1, kNoExtensions,
       "glim2: /nonexistent/disk.img: " + std::string(std::strerror(ENOENT)) + "\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunBinary(c.environment, c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(outcome.out, c.out) << c.arguments;
    EXPECT_EQ(outcome.errors, c.errors) << c.arguments;
  }
}

// A format not known, or none after -f, ends the run as an unknown option does.
TEST(StartupBinary, UnknownFormats) {
  std::ostringstream usage;
  PrintUsage(usage);
  const std::string missing = "GLIM2_DRIVE_80=/nonexistent";
  struct Case {
    std::string arguments, errors;
  } cases[] = {
      {"-f vhd disk.img", "glim2: unknown format vhd\n"},
      {"disk.img --format=iso", "glim2: unknown format iso\n"},
      {"disk.img -f", "glim2: -f, --format: no format given\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunBinary(missing, c.arguments);
    EXPECT_EQ(outcome.exitCode, 2) << c.arguments;
    EXPECT_EQ(outcome.out, "") << c.arguments;
    EXPECT_EQ(outcome.errors, c.errors + usage.str()) << c.arguments;
  }
}

}  // namespace
}  // namespace glim2::test
