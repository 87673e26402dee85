// Every command that reads or writes the drive, run once cleanly and then once
// for each sector it touched with that sector failing to read or to write.
// Whatever fails: nothing unconfirmed reaches the drive, a failed write the
// user asked for rings, the viewer shows the sector its title names, and the
// image differs only where a write succeeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "disk/undo_disk.h"
#include "disk/undo_reader.h"
#include "disk/undo_replay.h"
#include "support/fs_images.h"
#include "support/harness.h"

namespace glim2::test {
namespace {

struct Scenario {
  const char* name;
  std::function<void(ScriptedConsole&)> keys;
  // Sectors the clean run writes.
  std::size_t writes = 0;
  // Whether a sector that cannot be read must ring (a save, a load or a
  // search); sector 0, read at start-up, never rings.
  bool readFailureRings = false;
};

struct Outcome {
  std::set<std::int64_t> read;     // first and last sector of every read
  std::set<std::int64_t> written;  // sectors written successfully
  int bells = 0;
};

class FaultMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = MissingTool({"mkfs.fat", "mcopy"}); !missing.empty())
      GTEST_SKIP() << missing << " is missing";
    image_ = MakeFatImage(dir_, "fat16.img", 16, 20480, 4);
    PutFile(dir_, image_, "DATA.BIN", PatternBytes(5000, 3));
    // Two texts for F7 and Shift-F7.
    std::vector<std::uint8_t> text(600, 'x');
    const std::string needle = "HAYSTACK NEEDLE";
    std::copy(needle.begin(), needle.end(), text.begin() + 400);
    PutFile(dir_, image_, "TEXT1.TXT", text);
    PutFile(dir_, image_, "TEXT2.TXT", text);
    // Sector files are made and read in the folder the program runs in.
    dir_.WriteFile("load.sec", PatternBytes(3 * kSectorSize, 9));
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path);
  }

  void TearDown() override {
    if (!previous_.empty()) std::filesystem::current_path(previous_);
  }

  Outcome Run(const Scenario& scenario, const std::set<std::int64_t>& failRead,
              const std::set<std::int64_t>& failWrite) {
    std::string undoFile = dir_.File("matrix.undo");
    std::filesystem::remove(undoFile);
    Harness h = undo_ ? Harness([&](MemoryDisk& d) { return std::make_unique<UndoDisk>(d, image_, NamedPlace(undoFile)); })
                      : Harness();
    LoadImage(h, image_);
    h.disk.failRead = failRead;
    h.disk.failWrite = failWrite;
    h.Remember();
    h.StartUp();
    scenario.keys(h.console);
    // A failure may leave a view open where the clean run had left it.
    h.console.Press(kEsc).Press(kEsc).Press(kEsc).Press(kF10);
    EXPECT_TRUE(h.Run()) << "the script did not end the program";

    Outcome outcome;
    for (const DiskAddressPacket& packet : h.disk.reads) {
      auto first = static_cast<std::int64_t>(packet.startLba);
      outcome.read.insert(first);
      outcome.read.insert(first + packet.blockCount - 1);
    }
    outcome.written.insert(h.disk.writes.begin(), h.disk.writes.end());
    outcome.bells = h.console.screen.bells;

    // Only sectors written successfully differ from the image before.
    for (std::int64_t changed : h.ChangedSectors()) EXPECT_TRUE(outcome.written.count(changed)) << changed;
    // The viewer shows the sector its title names.
    const ViewerState& v = h.program.viewer;
    EXPECT_GE(v.currentSector, 0);
    EXPECT_LT(v.currentSector, h.program.drive.totalSectors);
    if (!v.modified) {
      // Its bytes as on the drive, or zeros where the drive would not give them.
      Sector onDrive{};
      std::copy_n(h.disk.Sector(v.currentSector), kSectorSize, onDrive.begin());
      bool unreadable = failRead.count(v.currentSector) && h.program.sectorBuffer == Sector{};
      EXPECT_TRUE(h.program.sectorBuffer == onDrive || unreadable) << "sector " << v.currentSector;
    }
    if (undo_) ExpectUndone(h, undoFile, failRead);
    return outcome;
  }

  // The faults pass; what the run wrote is undone, but for a sector that
  // could not be read before it was written (it has no previous bytes).
  void ExpectUndone(Harness& h, const std::string& undoFile, const std::set<std::int64_t>& failRead) {
    h.layer.reset();  // the run is over: its undo file is free
    h.disk.failRead.clear();
    h.disk.failWrite.clear();
    if (h.disk.writes.empty()) return;
    UndoReader reader;
    ASSERT_TRUE(reader.Open(undoFile)) << reader.failure();
    std::ostringstream out, err;
    int status = ReplayUndo(reader, h.disk, ReplayOptions{}, out, err);
    EXPECT_NE(status, 2) << err.str();
    for (std::int64_t changed : h.ChangedSectors()) EXPECT_TRUE(failRead.count(changed)) << changed << out.str();
  }

  static UndoPlace NamedPlace(const std::string& file) {
    UndoPlace place;
    place.file = file;
    return place;
  }

  void Check(const Scenario& scenario) {
    SCOPED_TRACE(scenario.name);
    Outcome clean = Run(scenario, {}, {});
    ASSERT_EQ(clean.written.size(), scenario.writes);
    for (std::int64_t sector : clean.read) {
      SCOPED_TRACE("read of sector " + std::to_string(sector) + " fails");
      Outcome faulty = Run(scenario, {sector}, {});
      EXPECT_TRUE(std::includes(clean.written.begin(), clean.written.end(), faulty.written.begin(),
                                faulty.written.end()));
      if (scenario.readFailureRings && sector != 0) {
        EXPECT_GT(faulty.bells, 0);
      }
    }
    for (std::int64_t sector : clean.written) {
      SCOPED_TRACE("write of sector " + std::to_string(sector) + " fails");
      Outcome faulty = Run(scenario, {}, {sector});
      EXPECT_FALSE(faulty.written.count(sector));
      EXPECT_TRUE(std::includes(clean.written.begin(), clean.written.end(), faulty.written.begin(),
                                faulty.written.end()));
      EXPECT_GT(faulty.bells, clean.bells) << "a failed write must ring";
    }
  }

  TempDir dir_;
  std::string image_;
  std::filesystem::path previous_;
  bool undo_ = false;  // the undo record layered over the drive, and replayed
};

Scenario EditAndWriteBack() {
  return {"edit, Shift-F2 Y N, next sector, again", [](ScriptedConsole& c) {
            c.Press(kCtrlPgDn).Press(kF4).Type("AB").Press(kShiftF2).Type("YN");
            c.Press(kCtrlPgDn).Type("CD").Press(kShiftF2).Type("yn");  // still hex editing
          }, 2};
}

Scenario CopyOntoTheNextSector() {
  return {"F3, Ctrl-PgDn, Ctrl-F3, Shift-F2 Y N", [](ScriptedConsole& c) {
            c.Press(kF3).Press(kCtrlPgDn).Press(kCtrlF3).Press(kShiftF2).Type("YN");
          }, 1};
}

Scenario LoadSectors() {
  return {"Ctrl-F2 of 3 records answered Y, then Shift-F2 Y N", [](ScriptedConsole& c) {
            c.Press(kCtrlF2).Line("load.sec").Type("Y").Press(kShiftF2).Type("YN");
          },
          3, /*readFailureRings=*/true};
}

TEST_F(FaultMatrix, Moves) {
  Check({"moves", [](ScriptedConsole& c) {
           c.Press(kCtrlPgDn).Press(kCtrlPgDn).Press(kCtrlPgUp).Press(kF5).Line("+7").Press(kBackspace);
           c.Press(kBackspace).Press(kF5).Line("$20");
         }});
}

TEST_F(FaultMatrix, EditAndWriteBack) { Check(EditAndWriteBack()); }

TEST_F(FaultMatrix, CopyOntoTheNextSector) { Check(CopyOntoTheNextSector()); }

TEST_F(FaultMatrix, ViewJumpsAndClusterCommands) {
  Check({"boot sector view, root directory, file cluster, FAT chain", [](ScriptedConsole& c) {
           c.Press(kF9).Type("2").Press(kEnter);             // to the root directory
           c.Press(kF9).Type("4").Press(kEnter);              // to DATA.BIN's first cluster
           c.Press(kF9).Type("4").Press(kCtrlPgDn).Press(kCtrlPgUp).Press(kBackspace);
           c.Press(kShiftF5).Line("3").Press(kCtrlF5).Line("3").Press(kAltF5).Press(kAltF5);
           c.Press(kF9).Type("2").Press(kCtrlEnter).Press(kF9).Type("1").Press(kF5).Line("0");
         }});
}

TEST_F(FaultMatrix, Search) {
  Check({"F7 and Shift-F7", [](ScriptedConsole& c) { c.Press(kF7).Line("needle").Press(kShiftF7).Press(kF5).Line("0"); },
         0, /*readFailureRings=*/true});
}

TEST_F(FaultMatrix, SaveSectors) {
  Check({"F2, Alt-F2 of 5 sectors", [](ScriptedConsole& c) {
           c.Press(kF2).Line("one").Press(kAltF2).Line("five").Line("5");
         },
         0, /*readFailureRings=*/true});
}

TEST_F(FaultMatrix, LoadSectors) { Check(LoadSectors()); }

// The same runs with the undo record below the drive: whatever failed, the
// undo file takes every write back.
TEST_F(FaultMatrix, EveryWriteIsUndone) {
  undo_ = true;
  for (const Scenario& scenario : {EditAndWriteBack(), CopyOntoTheNextSector(), LoadSectors()}) Check(scenario);
}

// When the undo record cannot be made the drive is not written: the write
// rings as any failed write does, and nothing is reported done.
TEST_F(FaultMatrix, NoUndoRecordNoDriveWrite) {
  dir_.WriteFile("a-file", {1});
  struct Place {
    const char* name;
    UndoPlace place;
  };
  UndoPlace full = NamedPlace("/dev/full");
  UndoPlace underAFile = NamedPlace(dir_.File("a-file/glim2/fat16.img.undo"));
  underAFile.folder = dir_.File("a-file/glim2");
  // Each question rings, and so does each refused write; Ctrl-F2 stops at its first.
  const std::pair<Scenario, int> runs[] = {
      {EditAndWriteBack(), 2 * (2 + 1)}, {CopyOntoTheNextSector(), 2 + 1}, {LoadSectors(), 1 + 1 + 2 + 1}};
  for (const Place& where : {Place{"/dev/full", full}, Place{"a folder that cannot be made", underAFile}}) {
    for (const auto& [scenario, bells] : runs) {
      SCOPED_TRACE(std::string(where.name) + ": " + scenario.name);
      UndoDisk* undo = nullptr;
      Harness h([&](MemoryDisk& d) {
        auto layer = std::make_unique<UndoDisk>(d, image_, where.place);
        undo = layer.get();
        return layer;
      });
      LoadImage(h, image_);
      h.Remember();
      h.StartUp();
      scenario.keys(h.console);
      h.console.Press(kF10);
      EXPECT_TRUE(h.Run());
      EXPECT_TRUE(h.disk.writes.empty());
      EXPECT_TRUE(h.ChangedSectors().empty());
      EXPECT_TRUE(h.program.viewer.modified) << "the edits stay, unwritten";
      EXPECT_FALSE(undo->failure().empty());
      EXPECT_EQ(h.console.screen.bells, bells);
    }
  }
}

TEST_F(FaultMatrix, SaveToAFullDevice) {
  Harness h;
  LoadImage(h, image_);
  h.Remember();
  h.StartUp();
  // The device exists, so each save asks first (a question ends in a bell).
  h.console.Press(kF2).Line("/dev/./full").Type("Y");
  h.console.Press(kAltF2).Line("/dev/./full").Line("3").Type("Y").Press(kF10);
  ASSERT_TRUE(h.Run());
  EXPECT_EQ(h.console.screen.bells, 2 + 2);
  EXPECT_TRUE(h.ChangedSectors().empty());
  EXPECT_TRUE(h.disk.writes.empty());
}

}  // namespace
}  // namespace glim2::test
