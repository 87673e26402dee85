// The files an image uses besides itself, checked before qemu-nbd opens any:
// images made by qemu-img (backing chains, data files, VMDK extents) whose
// files qemu-img info names, and hostile ones that name files elsewhere, a
// json: or nbd: backing, a loop, or a backing file that is also their data.
#include "disk/image_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "disk/drive_open.h"
#include "disk/nbd_disk.h"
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

// Sector n of a drive, or empty when it cannot be read.
Bytes SectorOf(DiskServices& drive, SectorNumber n) {
  Bytes sector(kSectorSize);
  if (drive.ReadSectors(n, 1, sector.data()) != kStatusOk) return {};
  return sector;
}

Bytes SectorOfFile(const std::string& path, std::size_t n) {
  Bytes bytes = ReadFileBytes(path);
  if (bytes.size() < (n + 1) * kSectorSize) return {};
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(n * kSectorSize),
               bytes.begin() + static_cast<std::ptrdiff_t>((n + 1) * kSectorSize));
}

// Each file is checked as it is open and qemu-nbd opens those very files: a
// name that leads elsewhere between the check and qemu-nbd's start (the
// image replaced by one whose data file is a host file, every file it uses
// by a link to that file) changes nothing that is read or written.
TEST(ImageFiles, QemuNbdServesTheFilesCheckedThoughTheirNamesChange) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir, elsewhere;
  Bytes host = PatternBytes(64 * kSectorSize, 9);
  dir.WriteFile("base.raw", PatternBytes(64 * kSectorSize, 1));
  // A raw data file: the guest's sectors lie in it as they are.
  dir.Must("qemu-img create -q -f qcow2 -b base.raw -F raw chain.qcow2"
           " && qemu-img create -q -f qcow2 -o data_file=" + dir.File("own.raw") + ",data_file_raw=on data.qcow2 32K"
           " && qemu-img create -q -f vmdk -o subformat=twoGbMaxExtentFlat flat.vmdk 32K"
           " && cp base.raw flat-f001.vmdk"
           " && qemu-img create -q -f qcow2 -o data_file=" + elsewhere.File("host.bin") + " evil.qcow2 32K");
  // Written once qemu-img, which clears the data file of an image it makes, is done.
  dir.WriteFile("own.raw", PatternBytes(64 * kSectorSize, 2));
  elsewhere.WriteFile("host.bin", host);
  struct Case {
    const char* image;
    const char* format;
    std::vector<std::string> named;  // the files it uses, each replaced by a link to the host file
    const char* kept;                // where its sectors lie
    std::uint8_t seed;               // of what it holds
  } cases[] = {
      {"chain.qcow2", "qcow2", {"base.raw"}, "base.raw", 1},
      {"data.qcow2", "qcow2", {"own.raw"}, "own.raw", 2},
      {"flat.vmdk", "vmdk", {"flat-f001.vmdk"}, "flat-f001.vmdk", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    auto image = std::make_shared<const HeldFile>(::open(dir.File(c.image).c_str(), O_RDONLY | O_CLOEXEC));
    ImageFiles files = ListImageFiles(image, dir.File(c.image), c.format, true, false);
    ASSERT_EQ(files.refusal, "");
    EXPECT_EQ(files.uses, c.named);
    dir.Must(std::string("ln -f ") + c.kept + " kept && cp evil.qcow2 swap && mv -f swap " + c.image);
    for (const std::string& name : c.named) dir.Must("ln -sfn " + elsewhere.File("host.bin") + " " + name);
    NbdSource source;
    source.image = dir.File(c.image);
    source.imageFormat = c.format;
    source.imageOptions = files.options;
    source.imageFiles = files.held;
    source.imageFilesOnly = files.heldOnly;
    source.timeout = std::chrono::seconds(10);
    {
      NbdDisk disk(source);
      ASSERT_TRUE(disk.ExtensionsPresent()) << disk.error();
      Bytes checked = PatternBytes(64 * kSectorSize, c.seed);
      EXPECT_EQ(SectorOf(disk, 3), Bytes(checked.begin() + 3 * kSectorSize, checked.begin() + 4 * kSectorSize));
      Bytes sector = PatternBytes(kSectorSize, 77);
      DiskAddressPacket packet{16, 1, sector.data(), 5};
      ASSERT_EQ(disk.ExtendedWrite(packet), kStatusOk);
    }
    EXPECT_EQ(ReadFileBytes(elsewhere.File("host.bin")), host);
    if (std::string(c.image) != "chain.qcow2") {
      EXPECT_EQ(SectorOfFile(dir.File("kept"), 5), PatternBytes(kSectorSize, 77));
    }
    for (const std::string& name : c.named) dir.Must("rm " + name + " && mv kept " + name);
  }
}

// glim2-undo is told the format as glim2 was: a raw disk holding a qcow2
// header is put back as raw with --format raw, and refused without it.
TEST(ImageFiles, GlimUndoTakesTheFormatGlimWasTold) {
  GLIM2_NEED_TOOLS("qemu-img");
  TempDir dir;
  dir.Must("qemu-img create -q -f qcow2 -o data_file=" + dir.File("other.img") + " guest.img 32K");
  Bytes other = PatternBytes(64 * kSectorSize, 4);
  dir.WriteFile("other.img", other);
  Bytes guest = ReadFileBytes(dir.File("guest.img"));
  UndoPlace place;
  place.file = dir.File("guest.undo");
  {
    ImageChoice raw;
    raw.format = "raw";
    std::unique_ptr<DiskServices> backend = OpenDrive(dir.File("guest.img"), false, kNoEnvironment, raw);
    UndoDisk disk(*backend, dir.File("guest.img"), place);
    ScriptedConsole console;
    console.Press(kF5).Line("7").Press(kF4).Type("EE").Press(kShiftF2).Type("YN").Press(kF10);
    ASSERT_EQ(RunWholeOn(console, disk), 0);
  }
  ASSERT_NE(ReadFileBytes(dir.File("guest.img")), guest);
  struct Case {
    std::vector<std::string> options;
    int status;
    const char* said;  // on standard error
  } cases[] = {
      {{}, 2, "holds a qcow2 header that names"},
      {{"--format", "vhd"}, 2, "glim2-undo: неизвестный формат vhd"},
      {{"--format", "raw"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {place.file, dir.File("guest.img")});
    std::ostringstream out, err;
    EXPECT_EQ(RunUndoProgram(arguments, kNoEnvironment, out, err), c.status) << err.str();
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
  }
  EXPECT_EQ(ReadFileBytes(dir.File("guest.img")), guest);
  EXPECT_EQ(ReadFileBytes(dir.File("other.img")), other);
}

// What GLIM2_IMAGE_FILES=any leaves to qemu-nbd by name (a json: backing)
// is opened by it, and the server is not taken for one that opened more
// than it was handed.
TEST(ImageFiles, AnyLeavesANameToQemuNbd) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir, elsewhere;
  Bytes base = PatternBytes(64 * kSectorSize, 3);
  elsewhere.WriteFile("base.raw", base);
  std::string json = R"(json:{"driver":"raw","file":{"driver":"file","filename":")" + elsewhere.File("base.raw") +
                     R"("}})";
  dir.Must("qemu-img create -q -f qcow2 top.qcow2 32K && qemu-img rebase -q -u -b '" + json + "' -F raw top.qcow2");
  const EnvironmentLookup any = [](const char* name) -> const char* {
    return std::string_view(name) == "GLIM2_IMAGE_FILES" ? "any" : nullptr;
  };
  std::unique_ptr<DiskServices> drive = OpenDrive(dir.File("top.qcow2"), true, any);
  ASSERT_TRUE(drive->ExtensionsPresent()) << DriveFaultLine(drive->Fault());
  EXPECT_EQ(SectorOf(*drive, 9), Bytes(base.begin() + 9 * kSectorSize, base.begin() + 10 * kSectorSize));
}

// A header rewritten in place after the check, on the very file qemu-nbd is
// handed, may name a data file of its own: qemu-nbd then holds a file glim2
// never checked, and the server is ended before a sector is read or written.
TEST(ImageFiles, AHeaderRewrittenInPlaceEndsTheServer) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir, elsewhere;
  dir.Must("qemu-img create -q -f qcow2 guest.qcow2 32K && qemu-img create -q -f qcow2 -o data_file=" +
           elsewhere.File("host.bin") + " evil.qcow2 32K");
  Bytes host = PatternBytes(64 * kSectorSize, 9);
  elsewhere.WriteFile("host.bin", host);
  auto image = std::make_shared<const HeldFile>(::open(dir.File("guest.qcow2").c_str(), O_RDONLY | O_CLOEXEC));
  ImageFiles files = ListImageFiles(image, dir.File("guest.qcow2"), "qcow2", true, false);
  ASSERT_EQ(files.refusal, "");
  dir.Must("cat evil.qcow2 >guest.qcow2");
  NbdSource source;
  source.image = dir.File("guest.qcow2");
  source.imageFormat = "qcow2";
  source.imageOptions = files.options;
  source.imageFiles = files.held;
  source.imageFilesOnly = files.heldOnly;
  source.timeout = std::chrono::seconds(10);
  NbdDisk disk(source);
  EXPECT_FALSE(disk.ExtensionsPresent());
  EXPECT_EQ(disk.error(), "qemu-nbd opened " + elsewhere.File("host.bin") + ", which glim2 did not check");
  EXPECT_EQ(ReadFileBytes(elsewhere.File("host.bin")), host);
}

// A second user of the system, made for the test and removed after it.
struct OtherUser {
  OtherUser() : name("glim2t" + std::to_string(::getpid())) {
    if (std::system(("useradd -M -N -s /usr/sbin/nologin " + name + " 2>/dev/null").c_str()) == 0)
      if (const passwd* entry = ::getpwnam(name.c_str())) uid = entry->pw_uid;
  }
  ~OtherUser() {
    if (uid != 0) std::system(("userdel " + name + " 2>/dev/null").c_str());
  }
  std::string name;
  uid_t uid = 0;
};

// A reference is followed only through folders nobody else may write (the
// sticky bit does not make them safe: another user adds files there), to a
// file of the user's or of the image's owner; GLIM2_IMAGE_FILES=any lifts it.
TEST(ImageFiles, FollowsNoReferenceThroughAFolderOthersMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
  GLIM2_NEED_TOOLS("qemu-img", "useradd", "userdel");
  OtherUser other;
  ASSERT_NE(other.uid, 0u) << "useradd failed";
  TempDir dir;
  std::string user = other.name;
  // /tmp's kind of folder, and root's private sub-folder in it.
  dir.Must("mkdir -m 1777 shared && mkdir -m 0700 shared/rootsub && touch shared/rootsub/private.txt"
           " && chmod 0600 shared/rootsub/private.txt && mkdir -m 0755 safe safe/sub && mkdir -m 0775 safe/group"
           " && truncate -s 32K safe/theirs.raw safe/sub/base.raw safe/group/base.raw safe/mine.raw"
           " && chown " + user + " safe/theirs.raw safe/sub");
  auto plant = [&](const std::string& image, const std::string& option, const std::string& owner) {
    dir.Must("qemu-img create -q -f qcow2 -o " + option + " " + image + " 32K && chown " + owner + " " + image);
    return image;
  };
  std::string privateFile = dir.File("shared/rootsub/private.txt");
  struct Case {
    std::string image, refusal;
  } cases[] = {
      {plant("shared/evil.qcow2", "data_file=" + privateFile, user),
       "refers to " + privateFile + " in " + dir.File("shared") + ", which others may write"},
      {plant("shared/chain.qcow2", "backing_file=rootsub/private.txt,backing_fmt=raw", user),
       "refers to rootsub/private.txt in " + dir.File("shared") + ", which others may write"},
      {plant("safe/root.qcow2", "data_file=" + dir.File("safe/theirs.raw"), "root"),
       "refers to " + dir.File("safe/theirs.raw") + ", which belongs to another user"},
      {plant("safe/under.qcow2", "backing_file=sub/base.raw,backing_fmt=raw", "root"),
       "refers to sub/base.raw in " + dir.File("safe/sub") + ", which belongs to another user"},
      {plant("safe/grouped.qcow2", "backing_file=group/base.raw,backing_fmt=raw", "root"),
       "refers to group/base.raw in " + dir.File("safe/group") + ", which others may write"},
      // The image's owner may name a file of theirs, and the user one of their own.
      {plant("safe/theirs.qcow2", "data_file=" + dir.File("safe/theirs.raw"), user), ""},
      {plant("safe/mine.qcow2", "data_file=" + dir.File("safe/mine.raw"), user), ""},
  };
  dir.Must("echo secret >shared/rootsub/private.txt");
  for (const Case& c : cases) {
    EXPECT_EQ(ListImageFiles(dir.File(c.image), "qcow2", false).refusal, c.refusal) << c.image;
    EXPECT_EQ(ListImageFiles(dir.File(c.image), "qcow2", true).refusal, "") << c.image;
  }
  // Refused before qemu-nbd is started: the private file is as it was.
  std::unique_ptr<DiskServices> drive = OpenDrive(dir.File("shared/evil.qcow2"), false, kNoEnvironment);
  EXPECT_FALSE(drive->ExtensionsPresent());
  EXPECT_EQ(ReadFileBytes(privateFile), (Bytes{'s', 'e', 'c', 'r', 'e', 't', '\n'}));
}

// Without --format, a container whose header names other files is taken only
// from a file named for its format, and VMDK descriptor text only from a
// small file of text alone; --format takes the file as named, raw through
// the POSIX backend.
TEST(ImageFiles, AProbedFormatNamesNoFilesUnlessTheNameSaysIt) {
  GLIM2_NEED_TOOLS("qemu-img", "qemu-nbd");
  TempDir dir, elsewhere;
  Bytes other = PatternBytes(64 * kSectorSize, 4);
  elsewhere.WriteFile("victim.bin", PatternBytes(64 * kSectorSize, 5));
  std::string descriptor = "# Disk DescriptorFile\nversion=1\nCID=fffffffe\nparentCID=ffffffff\n"
                           "createType=\"monolithicFlat\"\nRW 64 FLAT \"";
  dir.Must("qemu-img create -q -f qcow2 -o data_file=" + dir.File("other.img") +
           " guest.img 32K && cp guest.img guest.qcow2 && qemu-img create -q -f qcow2 plain.img 32K"
           " && truncate -s 32K guest-flat.vmdk text-flat.raw"
           " && printf '" + descriptor + elsewhere.File("victim.bin") + "\" 0\\n' | dd of=guest-flat.vmdk conv=notrunc status=none"
           " && printf '" + descriptor + "text-flat.raw\" 0\\n' >text.vmdk"
           " && cp text.vmdk big.vmdk && head -c 70000 /dev/zero | tr '\\0' '#' >>big.vmdk && echo >>big.vmdk");
  dir.WriteFile("other.img", other);
  struct Case {
    const char* image;
    const char* named;  // --format
    std::string refusal;
    const char* taken;  // the format served; empty: raw bytes through the POSIX backend
  } cases[] = {
      {"guest.img", "",
       "holds a qcow2 header that names " + dir.File("other.img") + "; open it with --format raw or --format qcow2", ""},
      {"guest.img", "raw", "", ""},
      {"guest.img", "qcow2", "", "qcow2"},
      {"guest.qcow2", "", "", "qcow2"},
      {"plain.img", "", "", "qcow2"},  // a container that names nothing
      {"guest-flat.vmdk", "", "", ""},
      {"guest-flat.vmdk", "vmdk", "refers to " + elsewhere.File("victim.bin") + " outside its folder", ""},
      {"text.vmdk", "", "", "vmdk"},
      {"big.vmdk", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " --format " + c.named);
    ImageChoice image;
    image.format = c.named;
    std::unique_ptr<DiskServices> drive = OpenDrive(dir.File(c.image), false, kNoEnvironment, image);
    EXPECT_EQ(drive->Fault().reason, c.refusal);
    if (!c.refusal.empty()) continue;
    ASSERT_TRUE(drive->ExtensionsPresent()) << DriveFaultLine(drive->Fault());
    EXPECT_EQ(image.formatTaken, c.taken);
    Bytes first = SectorOf(*drive, 0);
    ASSERT_EQ(first.size(), kSectorSize);
    // Raw bytes show the header itself.
    if (std::string(c.taken).empty()) {
      EXPECT_EQ(first, SectorOfFile(dir.File(c.image), 0));
    }
  }
  // Written as raw: the header's sector changes, the file it names does not.
  ImageChoice raw;
  raw.format = "raw";
  {
    std::unique_ptr<DiskServices> drive = OpenDrive(dir.File("guest.img"), false, kNoEnvironment, raw);
    Bytes sector = PatternBytes(kSectorSize, 66);
    DiskAddressPacket packet{16, 1, sector.data(), 0};
    ASSERT_EQ(drive->ExtendedWrite(packet), kStatusOk);
  }
  EXPECT_EQ(SectorOfFile(dir.File("guest.img"), 0), PatternBytes(kSectorSize, 66));
  EXPECT_EQ(ReadFileBytes(dir.File("other.img")), other);
}

}  // namespace
}  // namespace glim2::test
