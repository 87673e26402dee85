// Where a save may land, for files out (F2 in the file views) and sector
// files (F2) alike: never on the drive itself or a file it is made of, never
// on what is no regular file, never over another user's file in a sticky
// folder anyone may write; a NAME.part that stands there already is left as
// it is; a link is followed only as the protected-symlinks rule allows, at
// every part of the name and of the drive's path; what is saved is made with
// the drive's own read protection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "base/cp866.h"
#include "disk/drive_files.h"
#include "disk/drive_open.h"
#include "disk/posix_disk.h"
#include "editor/startup.h"
#include "editor/tools/file_save.h"
#include "support/fs_images.h"
#include "support/loop_device.h"

namespace glim2::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kNotAFile = "Не обычный файл (устройство, канал или сокет): отказано";
const std::string kDriveFile = "Файл открытого диска: отказано";
const std::string kForeignFile = "Файл чужого пользователя в общей папке: отказано";
const std::string kForeignLink = "Ссылка чужого пользователя в общей папке: отказано";
const uid_t kOther = ::geteuid() == 65534 ? 65533 : 65534;

// glim2 on an image of 64 sectors, its files known as start-up knows them.
struct Session {
  explicit Session(const std::string& image) : disk(image), program(console, disk) {
    program.drive.files = DriveFilesOf(image, {});
    std::ostringstream out;
    EXPECT_EQ(StartDrive(program, out), 0);
  }
  // A file out of five bytes saved to `target`, then `keys`; what it said.
  std::string SaveOut(const std::string& target, std::initializer_list<KeyCode> keys = {}) {
    static const Bytes kFive = {'h', 'e', 'l', 'l', 'o'};
    ExtentList extents({{FileExtent::kBytes, 0, kFive.size(), kFive}}, kFive.size());
    console.Line(target);
    for (KeyCode key : keys) console.Press(key);
    return StreamUtf8FromCp866(SaveFile(program, SaveNameOfUtf8("x"), extents));
  }
  // F2 of the sector shown to `target` (a name with a "."; one without gets
  // ".sec"), "y" to the question when one is
  // asked (the name holds something); the notice it left.
  std::string SaveSector(const std::string& target, bool asked = true) {
    console.Press(kF2).Line(target);
    if (asked) console.Press('y');
    console.Press(kF10);
    std::ostringstream out;
    RunProgram(program, out, ScreenSession{});
    // The screen F10 was read from: the notice until that key, else the help.
    if (console.seen.empty()) return "no screen";
    const std::string row = console.seen.back().RowUtf8(24);
    if (row.find("F1-Помощь") != std::string::npos) return {};
    return row.substr(1, row.find_last_not_of(' '));
  }
  ScriptedConsole console;
  PosixDisk disk;
  Program program;
};

struct Scene {
  TempDir dir;
  std::string image = dir.File("disk.img");
  Bytes bytes = PatternBytes(64 * 512, 9);
  Scene() { dir.WriteFile("disk.img", bytes); }
};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// F2 onto the open image, under its own name and another (a hard link), and
// onto a FIFO and a character device: refused, each left as it was.
TEST(SavedFileTargets, TheDriveAndWhatIsNoFileAreRefused) {
  Scene s;
  s.dir.Must("ln disk.img again.img && mkfifo pipe.x");
  struct Case {
    std::string target, refusal;
  };
  const Case cases[] = {{s.image, kDriveFile},
                        {s.dir.File("again.img"), kDriveFile},
                        {s.dir.File("pipe.x"), kNotAFile},
                        {"/dev/./null", kNotAFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(Session(s.image).SaveOut(c.target), c.refusal);
    EXPECT_EQ(Session(s.image).SaveSector(c.target), c.refusal);
    EXPECT_EQ(ReadFileBytes(s.image), s.bytes);
  }
  EXPECT_TRUE(fs::is_fifo(s.dir.File("pipe.x")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // A block device node made here stays one.
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod(s.dir.File("node.x").c_str(), S_IFBLK | 0600, makedev(7, 250)), 0);
    EXPECT_EQ(Session(s.image).SaveOut(s.dir.File("node.x")), kNotAFile);
    EXPECT_EQ(Session(s.image).SaveSector(s.dir.File("node.x")), kNotAFile);
    EXPECT_TRUE(fs::is_block_file(s.dir.File("node.x")));
  }
}

// A NAME.part already there, the user's own or another user's, is never
// written: the save takes a name of its own and leaves it.
TEST(SavedFileTargets, APartThatStandsThereIsLeftAlone) {
  Scene s;
  s.dir.WriteFile("mine.part", {'o', 'l', 'd'});
  const std::string mine = s.dir.File("mine");
  EXPECT_EQ(Session(s.image).SaveOut(mine), "Сохранено 5 байт в " + mine);
  EXPECT_EQ(ReadFileBytes(mine), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(ReadFileBytes(mine + ".part"), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(mine + ".1.part"));
  // A save that stops keeps what it wrote in the part it took, and says which.
  s.dir.WriteFile("stop.part", {});
  ExtentList broken({}, 10, ExtentStop::kRunNegativeLcn);
  Session session(s.image);
  session.console.Line(s.dir.File("stop"));
  EXPECT_EQ(StreamUtf8FromCp866(SaveFile(session.program, SaveNameOfUtf8("x"), broken)),
            "Сохранено 0 байт из 10 в " + s.dir.File("stop") + ".1.part: отрезок данных вне тома (LCN меньше 0)");
  EXPECT_TRUE(fs::exists(s.dir.File("stop.1.part")));
}

// A name in a folder that is not there makes nothing in the folder above it.
TEST(SavedFileTargets, AMissingFolderOnTheWayMakesNothing) {
  Scene s;
  const std::string name = s.dir.File("missing/x");
  EXPECT_EQ(Session(s.image).SaveOut(name), name + ".part: не создаётся");
  EXPECT_FALSE(fs::exists(s.dir.File("missing")));
  for (const auto& entry : fs::directory_iterator(s.dir.path))
    EXPECT_EQ(entry.path().filename(), "disk.img") << "made: " << entry.path();
}

// In a sticky folder anyone may write: another user's NAME.part is left,
// another user's NAME is not replaced (the kernel's protected-regular rule)
// by a file out or a sector file; the folder owner's is. Giving a file to
// another user needs root.
TEST(SavedFileTargets, AnotherUsersFileInASharedFolderIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  Scene s;
  s.dir.Must("mkdir shared owned && chmod 1777 shared owned && chown " + std::to_string(kOther) + " owned");
  for (const char* name : {"shared/theirs.part", "shared/theirs.too", "owned/folder.owners"}) {
    s.dir.WriteFile(name, {'t', 'h', 'e', 'i', 'r', 's'});
    ASSERT_EQ(::chown(s.dir.File(name).c_str(), kOther, static_cast<gid_t>(-1)), 0);
  }
  const std::string theirs = s.dir.File("shared/theirs");
  EXPECT_EQ(Session(s.image).SaveOut(theirs), "Сохранено 5 байт в " + theirs);
  EXPECT_EQ(ReadFileBytes(theirs + ".part"), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
  struct stat part {};
  ASSERT_EQ(::stat((theirs + ".part").c_str(), &part), 0);
  EXPECT_EQ(part.st_uid, kOther);

  const std::string foreign = s.dir.File("shared/theirs.too");
  EXPECT_EQ(Session(s.image).SaveOut(foreign), kForeignFile);
  EXPECT_EQ(Session(s.image).SaveSector(foreign), kForeignFile);
  EXPECT_EQ(ReadFileBytes(foreign), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));

  const std::string folderOwners = s.dir.File("owned/folder.owners");
  EXPECT_EQ(Session(s.image).SaveOut(folderOwners, {'y'}), "Сохранено 5 байт в " + folderOwners);
  EXPECT_EQ(Session(s.image).SaveSector(folderOwners), "");
  EXPECT_EQ(ReadFileBytes(folderOwners), Bytes(s.bytes.begin(), s.bytes.begin() + 512));
}

// Saved files get the drive's read protection: 0600 from a drive others
// cannot read, else 0666 less the umask (027 here).
TEST(SavedFileTargets, ModesFollowTheDrive) {
  Scene s;
  struct UmaskBack {
    mode_t saved = ::umask(027);
    ~UmaskBack() { ::umask(saved); }
  } umaskBack;
  for (mode_t driveMode : {mode_t{0600}, mode_t{0640}, mode_t{0644}, mode_t{0604}}) {
    SCOPED_TRACE(driveMode);
    ASSERT_EQ(::chmod(s.image.c_str(), driveMode), 0);
    const mode_t expected = driveMode & S_IROTH ? 0640 : 0600;
    const std::string out = s.dir.File("out-" + std::to_string(driveMode)), sector = out + ".sec";
    EXPECT_EQ(Session(s.image).SaveOut(out), "Сохранено 5 байт в " + out);
    EXPECT_EQ(Session(s.image).SaveSector(sector, false), "");
    EXPECT_EQ(ModeOf(out) & 07777, expected);
    EXPECT_EQ(ModeOf(sector) & 07777, expected);
  }
  // A drive that is no file (a remote export) is taken for one others cannot read.
  EXPECT_EQ(DriveFilesOf("nbd://localhost/x", {}).SavedFileMode(), 0600u);
  EXPECT_EQ(DriveFilesOf(s.image, {"gone.qcow2"}).SavedFileMode(), 0600u);
}

// A link in the middle of a name, in a sticky folder anyone may write: the
// user's own is followed, another user's is not, for a file out, a sector
// file and the drive's path alike.
TEST(SavedFileTargets, ALinkInTheMiddleOfANameFollowsTheRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  Scene s;
  s.dir.Must(
      "mkdir shared inside && chmod 1777 shared && chmod 0700 inside && ln -s ../inside shared/mine && "
      "ln -s ../inside shared/theirs && ln -s ../disk.img shared/disk.img && ln -s ../disk.img shared/own.img");
  for (const char* link : {"shared/theirs", "shared/disk.img"})
    ASSERT_EQ(::lchown(s.dir.File(link).c_str(), kOther, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(Session(s.image).SaveOut(s.dir.File("shared/theirs/out")), kForeignLink);
  EXPECT_EQ(Session(s.image).SaveSector(s.dir.File("shared/theirs/x.sec")), kForeignLink);
  EXPECT_EQ(Session(s.image).SaveSector(s.dir.File("shared/theirs/../inside/y.sec")), kForeignLink);
  EXPECT_TRUE(fs::is_empty(s.dir.File("inside")));
  EXPECT_EQ(Session(s.image).SaveOut(s.dir.File("shared/mine/out")),
            "Сохранено 5 байт в " + s.dir.File("shared/mine/out"));
  EXPECT_EQ(Session(s.image).SaveSector(s.dir.File("shared/mine/x.sec"), false), "");
  EXPECT_TRUE(fs::exists(s.dir.File("inside/out")));
  EXPECT_TRUE(fs::exists(s.dir.File("inside/x.sec")));

  PosixDisk refused(s.dir.File("shared/disk.img"));
  EXPECT_FALSE(refused.ExtensionsPresent());
  EXPECT_EQ(refused.Fault().reason, "another user's link in a sticky folder anyone may write, not followed");
  PosixDisk followed(s.dir.File("shared/own.img"));
  EXPECT_TRUE(followed.writable());
  EXPECT_EQ(followed.DeviceBehindLink(), "") << "an image is no device";

  // A container image, which qemu-nbd serves, through the same link.
  if (std::system("command -v qemu-img >/dev/null") != 0) GTEST_SKIP() << "qemu-img is not installed";
  s.dir.Must("qemu-img create -q -f qcow2 disk.qcow2 1M && ln -s ../disk.qcow2 shared/disk.qcow2");
  ASSERT_EQ(::lchown(s.dir.File("shared/disk.qcow2").c_str(), kOther, static_cast<gid_t>(-1)), 0);
  std::unique_ptr<DiskServices> image =
      OpenDrive(s.dir.File("shared/disk.qcow2"), false, [](const char*) -> const char* { return nullptr; });
  EXPECT_FALSE(image->ExtensionsPresent());
  EXPECT_EQ(image->Fault().reason, "another user's link in a sticky folder anyone may write, not followed");
}

// glim2 on a link to a loop device: the start-up notice says where it led.
TEST(SavedFileTargets, ALinkToADeviceIsSaidAtStartUp) {
  if (::geteuid() != 0) GTEST_SKIP() << "losetup needs root";
  Scene s;
  LoopDevice loop(s.image);
  if (loop.path.empty()) GTEST_SKIP() << "losetup cannot attach a loop device here";
  fs::create_symlink(loop.path, s.dir.File("disk-link"));
  PosixDisk disk(s.dir.File("disk-link"));
  EXPECT_EQ(disk.DeviceBehindLink(), loop.path);
  ScriptedConsole console;
  Program program(console, disk);
  console.Press(kRight).Press(kF10);
  std::ostringstream out;
  ASSERT_EQ(RunProgram(program, out, ScreenSession{}), 0);
  ASSERT_GE(console.seen.size(), 2u);
  EXPECT_EQ(console.seen[0].RowUtf8(24).find("Путь - ссылка на устройство " + loop.path), 1u);
  EXPECT_EQ(console.seen[1].RowUtf8(24).find(" F1-Помощь"), 0u);
  EXPECT_EQ(PosixDisk(loop.path).DeviceBehindLink(), "") << "named as itself";
}

}  // namespace
}  // namespace glim2::test
