// The files an image uses besides itself, checked before qemu-nbd opens any:
// images made by qemu-img (backing chains, data files, VMDK extents) whose
// files qemu-img info names, and hostile ones that name files elsewhere, a
// json: or nbd: backing, a loop, or a backing file that is also their data.
#include "disk/image_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "disk/drive_open.h"
#include "disk/undo_disk.h"
#include "disk/undo_place.h"
#include "support/fs_images.h"
#include "support/layered_run.h"
#include "support/unix_listener.h"
#include "disk/undo_replay.h"

namespace glim2::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::set<std::string> Resolved(const std::string& folder, const std::vector<std::string>& names) {
  std::set<std::string> files;
  for (const std::string& name : names) files.insert(fs::weakly_canonical(fs::path(folder) / name).string());
  return files;
}

// What qemu-img info says the image uses besides itself: every file of the
// chain, data file and extent it names, resolved.
std::set<std::string> QemuImgFiles(const TempDir& dir, const std::string& image, const std::string& format) {
  std::string listed = dir.Must("qemu-img info -U --backing-chain --output=json -f " + format + " " + image +
                                R"( | python3 -c '
import json, os, sys
seen = set()
def walk(o):
    if isinstance(o, dict):
        for key, value in o.items():
            if key in ("filename", "full-backing-filename", "data-file") and isinstance(value, str):
                seen.add(os.path.realpath(value))
            walk(value)
    elif isinstance(o, list):
        for value in o:
            walk(value)
walk(json.load(sys.stdin))
print("\n".join(sorted(seen)))')");
  std::set<std::string> files;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) files.insert(line);
  files.erase(fs::canonical(dir.File(image)).string());
  return files;
}

TEST(ImageFiles, UsesWhatQemuImgInfoNamesWithinTheFolder) {
  GLIM2_NEED_TOOLS("qemu-img", "python3");
  TempDir dir;
  dir.Must(
      "mkdir sub && qemu-img create -q -f raw base.raw 1M"
      " && qemu-img create -q -f qcow2 -b ../base.raw -F raw sub/mid.qcow2"
      " && qemu-img create -q -f qcow2 -b sub/mid.qcow2 -F qcow2 chain.qcow2"
      " && qemu-img create -q -f qcow2 -o data_file=" +
      dir.File("sub/own.raw") +
      " data.qcow2 1M"
      " && qemu-img create -q -f qed -b base.raw -F raw over.qed"
      " && qemu-img create -q -f vmdk -o subformat=twoGbMaxExtentFlat flat.vmdk 1M"
      " && qemu-img create -q -f vmdk -o subformat=twoGbMaxExtentSparse sparse.vmdk 1M"
      " && qemu-img create -q -f vmdk parent.vmdk 1M"
      " && qemu-img create -q -f vmdk -b parent.vmdk -F vmdk child.vmdk"
      " && qemu-img create -q -f qcow2 -b child.vmdk -F vmdk mixed.qcow2"
      " && qemu-img create -q -f qcow2 plain.qcow2 1M");
  struct Case {
    const char* image;
    const char* format;
    std::vector<std::string> uses;
  } cases[] = {
      {"chain.qcow2", "qcow2", {"sub/mid.qcow2", "base.raw"}},
      {"data.qcow2", "qcow2", {"sub/own.raw"}},
      {"over.qed", "qed", {"base.raw"}},
      {"flat.vmdk", "vmdk", {"flat-f001.vmdk"}},
      {"sparse.vmdk", "vmdk", {"sparse-s001.vmdk"}},
      {"child.vmdk", "vmdk", {"parent.vmdk"}},
      {"mixed.qcow2", "qcow2", {"child.vmdk", "parent.vmdk"}},
      {"plain.qcow2", "qcow2", {}},
  };
  for (const Case& c : cases) {
    ImageFiles files = ListImageFiles(dir.File(c.image), c.format, false);
    EXPECT_EQ(files.refusal, "") << c.image;
    EXPECT_EQ(files.uses, c.uses) << c.image;
    EXPECT_EQ(Resolved(dir.path, files.uses), QemuImgFiles(dir, c.image, c.format)) << c.image;
  }
}

TEST(ImageFiles, RefusesWhatLiesElsewhereOrIsNoFile) {
  GLIM2_NEED_TOOLS("qemu-img");
  TempDir dir, elsewhere;
  std::string outside = elsewhere.path;
  elsewhere.Must("qemu-img create -q -f qcow2 base.qcow2 1M && truncate -s 32K victim.bin");
  dir.Must("qemu-img create -q -f qcow2 base.qcow2 1M && mkfifo fifo && ln -s " + outside +
           "/base.qcow2 link.qcow2 && ln -s " + outside + " linked");
  // rebase -u writes whatever name it is given, as a hostile image holds it.
  auto planted = [&](const std::string& name, const std::string& backing, const std::string& format) {
    dir.Must("qemu-img create -q -f qcow2 " + name + " 1M && qemu-img rebase -q -u -b '" + backing + "' -F " + format +
             " " + name);
    return name;
  };
  dir.Must(
      "printf '# Disk DescriptorFile\\nversion=1\\nCID=fffffffe\\nparentCID=ffffffff\\n"
      "createType=\"twoGbMaxExtentFlat\"\\nRW 64 FLAT \"" +
      outside + "/victim.bin\" 0\\n' >extent.vmdk");
  dir.Must("qemu-img create -q -f qcow2 -o data_file=" + outside + "/data.raw data.qcow2 1M");
  std::string json = R"(json:{"driver":"file","filename":"/etc/hostname"})";
  struct Case {
    std::string image;
    const char* format;
    std::string refusal;
    bool refusedWithAny;  // GLIM2_IMAGE_FILES=any lifts only the rule of the folder
  } cases[] = {
      {planted("absolute.qcow2", outside + "/base.qcow2", "qcow2"), "qcow2",
       "refers to " + outside + "/base.qcow2 outside its folder", false},
      {planted("dotdot.qcow2", "../" + fs::path(outside).filename().string() + "/base.qcow2", "qcow2"), "qcow2",
       "refers to ../" + fs::path(outside).filename().string() + "/base.qcow2 outside its folder", false},
      {planted("symlink.qcow2", "link.qcow2", "qcow2"), "qcow2", "refers to link.qcow2 outside its folder", false},
      {planted("linkedfolder.qcow2", "linked/base.qcow2", "qcow2"), "qcow2",
       "refers to linked/base.qcow2 outside its folder", false},
      {planted("json.qcow2", json, "raw"), "qcow2", "refers to " + json + ", which is not a file name", false},
      {planted("nbd.qcow2", "nbd:unix:" + dir.File("nbd.sock"), "raw"), "qcow2",
       "refers to nbd:unix:" + dir.File("nbd.sock") + ", which is not a file name", false},
      {planted("missing.qcow2", "gone.qcow2", "qcow2"), "qcow2", "refers to gone.qcow2: No such file or directory",
       false},
      {planted("fifo.qcow2", "fifo", "raw"), "qcow2", "refers to fifo, which is not a regular file", false},
      {planted("luks.qcow2", "base.qcow2", "luks"), "qcow2",
       "refers to base.qcow2 as a luks image, which glim2 does not check", false},
      {planted("deeper.qcow2", planted("mid.qcow2", outside + "/base.qcow2", "qcow2"), "qcow2"), "qcow2",
       "refers through mid.qcow2 to " + outside + "/base.qcow2 outside its folder", false},
      {"extent.vmdk", "vmdk", "refers to " + outside + "/victim.bin outside its folder", false},
      {"data.qcow2", "qcow2", "refers to " + outside + "/data.raw outside its folder", false},
      {planted("self.qcow2", "self.qcow2", "qcow2"), "qcow2",
       "refers to self.qcow2, which is already in its backing chain", true},
      {planted("one.qcow2", planted("two.qcow2", "one.qcow2", "qcow2"), "qcow2"), "qcow2",
       "refers through two.qcow2 to one.qcow2, which is already in its backing chain", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListImageFiles(dir.File(c.image), c.format, false).refusal, c.refusal) << c.image;
    ImageFiles any = ListImageFiles(dir.File(c.image), c.format, true);
    EXPECT_EQ(any.refusal.empty(), !c.refusedWithAny) << c.image << ": " << any.refusal;
  }
  // Listed as the image names it, where it is no file of the folder.
  EXPECT_EQ(ListImageFiles(dir.File("json.qcow2"), "qcow2", true).uses, std::vector<std::string>{json});
  EXPECT_EQ(ListImageFiles(dir.File("absolute.qcow2"), "qcow2", true).uses,
            std::vector<std::string>{outside + "/base.qcow2"});
}

TEST(ImageFiles, ABackingFileIsNeverTheImagesOwnData) {
  GLIM2_NEED_TOOLS("qemu-img");
  TempDir dir;
  // The data file is written with the image; the same file as its backing
  // file would be written through it.
  dir.Must("qemu-img create -q -f raw base.raw 1M && qemu-img create -q -f qcow2 -o data_file=" + dir.File("base.raw") +
           " top.qcow2 1M && qemu-img rebase -q -u -b base.raw -F raw top.qcow2");
  for (bool any : {false, true})
    EXPECT_EQ(ListImageFiles(dir.File("top.qcow2"), "qcow2", any).refusal,
              "refers to base.raw both as its own data and as a backing file");
}

// A FIFO with a writer waiting in open(): whoever opens it for reading, even
// for a moment, lets the writer through.
struct FifoTrap {
  explicit FifoTrap(std::string path) : path(std::move(path)) {
    ::mkfifo(this->path.c_str(), 0600);
    writer = std::thread([this] {
      int fd = ::open(this->path.c_str(), O_WRONLY | O_CLOEXEC);
      if (!released) opened = true;
      if (fd >= 0) ::close(fd);
    });
  }
  ~FifoTrap() {
    released = true;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (fd >= 0) ::close(fd);
  }
  std::string path;
  std::atomic<bool> opened{false}, released{false};
  std::thread writer;
};

const EnvironmentLookup kNoEnvironment = [](const char*) -> const char* { return nullptr; };

TEST(ImageFiles, ARefusedImageOpensNothingItNames) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir;
  UnixListener listener(dir.File("nbd.sock"));
  ASSERT_GE(listener.fd, 0);
  FifoTrap trap(dir.File("trap"));
  std::string json = R"(json:{"driver":"file","filename":")" + trap.path + R"("})";
  dir.Must("qemu-img create -q -f qcow2 json.qcow2 1M && qemu-img rebase -q -u -b '" + json +
           "' -F raw json.qcow2 && qemu-img create -q -f qcow2 nbd.qcow2 1M && qemu-img rebase -q -u -b 'nbd:unix:" +
           dir.File("nbd.sock") + "' -F raw nbd.qcow2");
  struct Case {
    std::string image, reason;
  } cases[] = {
      {dir.File("json.qcow2"), "refers to " + json + ", which is not a file name"},
      {dir.File("nbd.qcow2"), "refers to nbd:unix:" + dir.File("nbd.sock") + ", which is not a file name"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> uses{"untouched"};
    std::unique_ptr<DiskServices> drive = OpenDrive(c.image, false, kNoEnvironment, &uses);
    EXPECT_FALSE(drive->ExtensionsPresent()) << c.image;
    EXPECT_EQ(DriveFaultLine(drive->Fault()), "glim2: " + c.image + ": " + c.reason + "\n");
    EXPECT_EQ(uses, std::vector<std::string>{"untouched"});
  }
  // Time for a qemu-nbd, had one been started, to reach them.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(listener.Connected()) << "a connection was made to the nbd: backing";
  EXPECT_FALSE(trap.opened) << "the json: backing's file was opened";
}

TEST(ImageFiles, AnyLetsAnImageUseAFileElsewhere) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir, elsewhere;
  Bytes base = PatternBytes(64 * kSectorSize, 3);
  elsewhere.WriteFile("base.raw", base);
  dir.Must("qemu-img create -q -f qcow2 -b " + elsewhere.File("base.raw") + " -F raw top.qcow2");
  EXPECT_FALSE(OpenDrive(dir.File("top.qcow2"), true, kNoEnvironment)->ExtensionsPresent());
  const EnvironmentLookup any = [](const char* name) -> const char* {
    return std::string_view(name) == "GLIM2_IMAGE_FILES" ? "any" : nullptr;
  };
  std::vector<std::string> uses;
  std::unique_ptr<DiskServices> drive = OpenDrive(dir.File("top.qcow2"), true, any, &uses);
  ASSERT_TRUE(drive->ExtensionsPresent()) << DriveFaultLine(drive->Fault());
  EXPECT_EQ(uses, std::vector<std::string>{elsewhere.File("base.raw")});
  Bytes sector(kSectorSize);
  ASSERT_EQ(drive->ReadSectors(9, 1, sector.data()), kStatusOk);
  EXPECT_EQ(sector, Bytes(base.begin() + 9 * kSectorSize, base.begin() + 10 * kSectorSize));
}

TEST(ImageFiles, GlimUndoIsRefusedTheSameImage) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir, elsewhere;
  Bytes victim = PatternBytes(64 * kSectorSize, 7);
  elsewhere.WriteFile("victim.bin", victim);
  dir.WriteFile("disk.img", PatternBytes(64 * kSectorSize, 1));
  dir.Must(
      "printf '# Disk DescriptorFile\\nversion=1\\nCID=fffffffe\\nparentCID=ffffffff\\n"
      "createType=\"twoGbMaxExtentFlat\"\\nRW 64 FLAT \"" +
      elsewhere.File("victim.bin") + "\" 0\\n' >evil.vmdk");
  // An undo file of a drive of the same size, then put back onto the VMDK.
  UndoPlace place;
  place.file = dir.File("disk.undo");
  {
    std::unique_ptr<DiskServices> backend = OpenDrive(dir.File("disk.img"), false, kNoEnvironment);
    UndoDisk disk(*backend, dir.File("disk.img"), place);
    ScriptedConsole console;
    console.Press(kF5).Line("7").Press(kF4).Type("EE").Press(kShiftF2).Type("YN").Press(kF10);
    ASSERT_EQ(RunWholeOn(console, disk), 0);
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunUndoProgram({place.file, dir.File("evil.vmdk")}, kNoEnvironment, out, err), 2) << err.str();
  EXPECT_NE(err.str().find("не удалось открыть диск"), std::string::npos) << err.str();
  // ... and says why, as glim2 does.
  EXPECT_NE(err.str().find("outside its folder"), std::string::npos) << err.str();
  EXPECT_EQ(ReadFileBytes(elsewhere.File("victim.bin")), victim);
}

}  // namespace
}  // namespace glim2::test
