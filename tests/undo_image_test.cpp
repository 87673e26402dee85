// glim2-undo on a drive that is no plain file: an edit of a qcow2 image, made
// through qemu-nbd as glim2 makes it, is put back through qemu-nbd again.
#include <gtest/gtest.h>

#include <sstream>

#include "disk/drive_open.h"
#include "disk/undo_disk.h"
#include "disk/undo_place.h"
#include "disk/undo_replay.h"
#include "support/fs_images.h"
#include "support/layered_run.h"

namespace glim2::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(UndoImage, AnEditOfAQcow2ImageIsUndoneThroughTheSameBackend) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir;
  const Bytes original = PatternBytes(64 * kSectorSize, 9);
  dir.WriteFile("raw.img", original);
  dir.Must("qemu-img convert -f raw -O qcow2 raw.img vm.qcow2");
  const std::string image = dir.File("vm.qcow2");
  const EnvironmentLookup environment = [](const char*) -> const char* { return nullptr; };
  UndoPlace place;
  place.file = dir.File("vm.undo");
  {
    std::unique_ptr<DiskServices> backend = OpenDrive(image, false, environment);
    UndoDisk disk(*backend, image, place);
    ScriptedConsole console;
    console.Press(kF5).Line("7").Press(kF4).Type("EE").Press(kShiftF2).Type("YN").Press(kF10);
    ASSERT_EQ(RunWholeOn(console, disk), 0);
  }
  dir.Must("qemu-img convert -f qcow2 -O raw vm.qcow2 edited.img");
  ASSERT_NE(ReadFileBytes(dir.File("edited.img")), original) << "the edit reached the image";

  std::ostringstream out, err;
  EXPECT_EQ(RunUndoProgram({place.file}, environment, out, err), 0) << out.str() << err.str();
  dir.Must("qemu-img convert -f qcow2 -O raw vm.qcow2 restored.img");
  EXPECT_EQ(ReadFileBytes(dir.File("restored.img")), original);
  dir.Must("qemu-img check -q vm.qcow2");
}

}  // namespace
}  // namespace glim2::test
