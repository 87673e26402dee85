// The editor on an NBD export whose reads and writes nbdkit's error filter
// fails on demand, and whose server is then killed: failed operations ring,
// show zeros, claim nothing done, and the file behind the export keeps every
// byte that was not written. A server of the test's own answers reads in
// part.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "disk/nbd_disk.h"
#include "editor/main_loop.h"
#include "editor/startup.h"
#include "support/fs_images.h"
#include "support/nbdkit_server.h"
#include "term/scripted_console.h"

namespace glim2::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Runs the main loop over the keys queued so far; false when it ended (F10).
bool RunKeys(Program& program) {
  try {
    MainLoop(program);
    return false;
  } catch (const ScriptExhausted&) {
    return true;
  }
}

void WriteBack(ScriptedConsole& console) { console.Press(kShiftF2).Type("y").Type("n"); }

NbdSource UriSource(const std::string& uri, std::chrono::milliseconds timeout) {
  NbdSource source;
  source.uri = uri;
  source.timeout = timeout;
  return source;
}

// The editor on an export, started as glim2 starts a drive.
struct ExportEditor {
  ExportEditor(const std::string& uri, std::chrono::milliseconds timeout)
      : disk(UriSource(uri, timeout)), program(console, disk) {}
  bool Started() { return StartDrive(program, out) == 0; }
  Bytes Buffer() const { return Bytes(program.sectorBuffer.begin(), program.sectorBuffer.end()); }

  NbdDisk disk;
  ScriptedConsole console;
  Program program;
  std::ostringstream out;
};

TEST(NbdEditor, FailuresOfTheExportAreFailedOperations) {
  GLIM2_NEED_TOOLS("nbdkit");
  TempDir dir;
  Bytes original = PatternBytes(128 * kSectorSize, 5);
  dir.WriteFile("disk.img", original);
  std::string failReads = dir.File("fail-reads"), failWrites = dir.File("fail-writes");
  NbdkitServer server(dir.File("nbd.sock"),
                      FileWithErrorSwitches(dir.File("disk.img"), failReads, failWrites));
  ASSERT_TRUE(server.ready());
  ExportEditor editor(server.Uri(), 20s);
  ASSERT_TRUE(editor.Started()) << editor.disk.error();
  ScriptedConsole& console = editor.console;
  Program& program = editor.program;
  EXPECT_EQ(program.drive.totalSectors, 128);
  auto start = std::chrono::steady_clock::now();
  auto bellsSince = [&, last = 0]() mutable {
    int rung = console.screen.bells - last;
    last = console.screen.bells;
    return rung;
  };
  auto sector = [&](int n) { return Bytes(original.begin() + n * kSectorSize, original.begin() + (n + 1) * kSectorSize); };
  auto buffer = [&] { return editor.Buffer(); };

  // A write the server fails: a bell, the edit still pending, nothing on the file.
  console.Press(kF5).Line("3").Press(kF4).Type("41");
  std::ofstream(failWrites).put('x');
  WriteBack(console);
  ASSERT_TRUE(RunKeys(program));
  EXPECT_EQ(program.viewer.currentSector, 3);
  EXPECT_TRUE(program.viewer.modified);
  EXPECT_GT(bellsSince(), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("disk.img")), original);
  // Once the server writes again, the same edit is written.
  std::remove(failWrites.c_str());
  WriteBack(console);
  ASSERT_TRUE(RunKeys(program));
  EXPECT_FALSE(program.viewer.modified);
  Bytes expected = original;
  expected[3 * kSectorSize] = 0x41;
  EXPECT_EQ(ReadFileBytes(dir.File("disk.img")), expected);

  // A read the server fails: the sector is current, shown as zeros, unmodified.
  std::ofstream(failReads).put('x');
  console.Press(kF4).Type("42").Press(kCtrlPgDn);
  ASSERT_TRUE(RunKeys(program));
  EXPECT_EQ(program.viewer.currentSector, 4);
  EXPECT_EQ(buffer(), Bytes(kSectorSize, 0));
  EXPECT_FALSE(program.viewer.modified);
  // A search that cannot read: the bell of the error and the closing bell.
  bellsSince();
  console.Press(kF7).Line("!FF");
  ASSERT_TRUE(RunKeys(program));
  EXPECT_EQ(program.viewer.currentSector, 4);
  EXPECT_EQ(bellsSince(), 2);
  std::remove(failReads.c_str());
  console.Press(kCtrlPgDn);
  ASSERT_TRUE(RunKeys(program));
  EXPECT_EQ(buffer(), sector(5));

  // The server is gone: every operation fails at once, and F10 still ends.
  server.Kill();
  console.Press(kCtrlPgDn).Press(kF4).Type("43");
  WriteBack(console);
  console.Press(kF7).Line("!FF");
  ASSERT_TRUE(RunKeys(program));
  EXPECT_EQ(program.viewer.currentSector, 6);
  EXPECT_EQ(program.sectorBuffer[0], 0x43);
  EXPECT_TRUE(program.viewer.modified);
  EXPECT_GE(bellsSince(), 3);
  console.Press(kF10);
  EXPECT_FALSE(RunKeys(program));
  EXPECT_EQ(ReadFileBytes(dir.File("disk.img")), expected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// A server that answers the reads of sector 16 and after with their first
// half only: the rest of the buffer must not keep the sector shown before,
// with its edit, under the new sector's number.
TEST(NbdEditor, AnAnswerThatFallsShortShowsZeros) {
  GLIM2_NEED_TOOLS("python3");
  TempDir dir;
  Bytes original = PatternBytes(128 * kSectorSize, 7);
  dir.WriteFile("disk.img", original);
  ChunkServer server(dir.File("nbd.sock"), dir.File("disk.img"), "half", 16 * kSectorSize);
  ASSERT_TRUE(server.ready());
  ExportEditor editor(server.Uri(), 10s);
  ASSERT_TRUE(editor.Started()) << editor.disk.error();
  ScriptedConsole& console = editor.console;
  Program& program = editor.program;

  // An edit in the second half of sector 15, which is answered whole.
  console.Press(kF5).Line("15").Press(kF4);
  for (int row = 0; row < 20; ++row) console.Press(kDown);
  console.Type("41").Press(kF4);
  ASSERT_TRUE(RunKeys(program));
  Bytes edited = editor.Buffer();
  Bytes sector15(original.begin() + 15 * kSectorSize, original.begin() + 16 * kSectorSize);
  auto edit = std::mismatch(edited.begin(), edited.end(), sector15.begin()).first - edited.begin();
  ASSERT_GE(edit, kSectorSize / 2);
  ASSERT_LT(edit, kSectorSize);

  console.Press(kCtrlPgDn);
  ASSERT_TRUE(RunKeys(program));
  EXPECT_EQ(program.viewer.currentSector, 16);
  EXPECT_EQ(editor.Buffer(), Bytes(kSectorSize, 0));
  EXPECT_FALSE(program.viewer.modified);
  EXPECT_EQ(ReadFileBytes(dir.File("disk.img")), original);
}

}  // namespace
}  // namespace glim2::test
