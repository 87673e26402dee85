#include "disk/drive_use.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace glim2 {

namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    std::size_t end = std::min(line.find(' '), line.size());
    if (end > 0) fields.push_back(line.substr(0, end));
    line.remove_prefix(std::min(end + 1, line.size()));
  }
  return fields;
}

// The kernel writes space, tab, newline and backslash in names as \ooo.
std::string Unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto octal = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
    if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      plain += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

}  // namespace

std::optional<dev_t> ParseDeviceNumber(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  auto number = [](std::string_view digits, unsigned& value) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc{} && end == digits.data() + digits.size();
  };
  std::size_t colon = text.find(':');
  unsigned majorNumber = 0, minorNumber = 0;
  if (colon == std::string_view::npos || !number(text.substr(0, colon), majorNumber) ||
      !number(text.substr(colon + 1), minorNumber))
    return std::nullopt;
  return makedev(majorNumber, minorNumber);
}

namespace {

// A line of mountinfo with the file system's type, which FUSE mounts are known by.
struct Mount {
  MountLine line;
  std::string type;
};

std::vector<Mount> ParseMounts(std::string_view text) {
  std::vector<Mount> mounts;
  while (!text.empty()) {
    std::size_t end = std::min(text.find('\n'), text.size());
    std::vector<std::string_view> fields = Fields(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    // id, parent, major:minor, root, mount point, options, optional fields,
    // "-", file system type, source, its options.
    if (fields.size() < 10) continue;
    auto separator = std::find(fields.begin() + 6, fields.end(), "-");
    auto device = ParseDeviceNumber(fields[2]);
    if (!device || fields.end() - separator < 3) continue;
    mounts.push_back({{*device, Unescaped(separator[2])}, Unescaped(separator[1])});
  }
  return mounts;
}

}  // namespace

std::vector<MountLine> ParseMountInfo(std::string_view text) {
  std::vector<MountLine> lines;
  for (Mount& mount : ParseMounts(text)) lines.push_back(std::move(mount.line));
  return lines;
}

namespace {

std::string FileText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a loop device reads its sectors from: a block device by its number,
// a file by its file system's device and its inode.
struct Backing {
  bool known = false;
  bool device = false;
  dev_t number = 0;
  ino_t inode = 0;
};

Backing BackingOf(const struct stat& info) {
  if (S_ISBLK(info.st_mode)) return {true, true, info.st_rdev, 0};
  return {true, false, info.st_dev, info.st_ino};
}

Backing LoopBacking(const fs::path& node, const fs::path& sysDir) {
  // The kernel's own answer holds also when the name the file was attached
  // by is gone or now names another file.
  int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    loop_info64 info{};
    int status = ::ioctl(fd, LOOP_GET_STATUS64, &info);
    ::close(fd);
    if (status == 0 && info.lo_rdevice != 0) return {true, true, static_cast<dev_t>(info.lo_rdevice), 0};
    if (status == 0) return {true, false, static_cast<dev_t>(info.lo_device), static_cast<ino_t>(info.lo_inode)};
  }
  std::string path = FileText(sysDir / "loop" / "backing_file");
  if (!path.empty() && path.back() == '\n') path.pop_back();
  struct stat info {};
  if (path.empty() || path.ends_with(" (deleted)") || ::stat(path.c_str(), &info) != 0) return {};
  return BackingOf(info);
}

struct BlockDevice {
  dev_t number = 0;
  fs::path sysDir;  // holders/ and the partitions' folders
};

struct Loop {
  BlockDevice device;
  Backing backing;
  bool stacked = false;
};

std::vector<Loop> BoundLoops(const SystemRoots& roots) {
  std::vector<Loop> loops;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(roots.sys) / "block", error)) {
    std::string name = entry.path().filename().string();
    // A loop device has its loop/ folder only while a file is attached.
    if (!name.starts_with("loop") || !fs::exists(entry.path() / "loop", error)) continue;
    auto number = ParseDeviceNumber(FileText(entry.path() / "dev"));
    if (!number) continue;
    loops.push_back({{*number, entry.path()}, LoopBacking(fs::path(roots.dev) / name, entry.path()), false});
  }
  return loops;
}

void AddWithPartitions(const BlockDevice& disk, std::vector<BlockDevice>& devices) {
  devices.push_back(disk);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(disk.sysDir, error)) {
    if (!fs::exists(entry.path() / "partition", error)) continue;
    if (auto number = ParseDeviceNumber(FileText(entry.path() / "dev"))) devices.push_back({*number, entry.path()});
  }
}

// The block devices mounted here. A file system without a device number of
// its own (btrfs shows 0:NN) is known by the device its source names.
std::vector<dev_t> MountedDevices(const SystemRoots& roots) {
  std::vector<dev_t> devices;
  for (const MountLine& mount : ParseMountInfo(FileText(fs::path(roots.proc) / "self" / "mountinfo"))) {
    struct stat source {};
    if (major(mount.device) != 0)
      devices.push_back(mount.device);
    else if (mount.source.starts_with("/dev/") && ::stat((roots.dev + mount.source.substr(4)).c_str(), &source) == 0 &&
             S_ISBLK(source.st_mode))
      devices.push_back(source.st_rdev);
  }
  return devices;
}

bool Held(const BlockDevice& device) {
  std::error_code error;
  return !fs::is_empty(device.sysDir / "holders", error) && !error;
}

bool SameDrive(const struct stat& a, const struct stat& drive) {
  if (S_ISBLK(drive.st_mode)) return S_ISBLK(a.st_mode) && a.st_rdev == drive.st_rdev;
  return S_ISREG(a.st_mode) && a.st_dev == drive.st_dev && a.st_ino == drive.st_ino;
}

bool IsFuse(const Mount& mount) { return mount.type == "fuse" || mount.type == "fuseblk" || mount.type.starts_with("fuse."); }

// Another process that has both /dev/fuse and the drive open: the server of a
// FUSE file system on it. Only the processes whose descriptors the user may
// see are looked at (all of them for root). The links are read first: a
// stat through them would ask every file system they lead to, a FUSE one
// that hangs too; only a server's own files are asked.
bool ServedByFuse(const struct stat& drive, const SystemRoots& roots) {
  std::error_code error;
  const std::string self = std::to_string(::getpid());
  for (const auto& process : fs::directory_iterator(roots.proc, error)) {
    const std::string pid = process.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    std::vector<fs::path> files;
    bool fuse = false;
    std::error_code none;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", none)) {
      fs::path target = fs::read_symlink(fd.path(), none);
      if (target == "/dev/fuse")
        fuse = true;
      else if (target.is_absolute())
        files.push_back(fd.path());
    }
    for (std::size_t i = 0; fuse && i < files.size(); ++i) {
      struct stat info {};
      if (::stat(files[i].c_str(), &info) == 0 && SameDrive(info, drive)) return true;
    }
  }
  return false;
}

// A mount whose source is the drive by its path; for a FUSE mount whose
// source is no path that leads to a file, whether a FUSE server holds it.
bool MountedByName(const struct stat& drive, const SystemRoots& roots) {
  bool unplaced = false;
  for (const Mount& mount : ParseMounts(FileText(fs::path(roots.proc) / "self" / "mountinfo"))) {
    struct stat source {};
    bool named = mount.line.source.starts_with("/") && ::stat(mount.line.source.c_str(), &source) == 0;
    if (named && SameDrive(source, drive) && S_ISREG(drive.st_mode)) return true;
    unplaced = unplaced || (IsFuse(mount) && !(named && (S_ISREG(source.st_mode) || S_ISBLK(source.st_mode))));
  }
  return unplaced && ServedByFuse(drive, roots);
}

bool OpenedExclusively(const fs::path& node) {
  int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_EXCL);
  if (fd >= 0) ::close(fd);
  return fd < 0 && errno == EBUSY;
}

}  // namespace

bool LockedByOthers(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far it grows
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  // An OFD lock has no process (-1); a POSIX lock names its own.
  return lock.l_type != F_UNLCK && lock.l_pid != ::getpid();
}

bool DriveInUse(const struct stat& drive, const SystemRoots& roots) {
  bool blockDrive = S_ISBLK(drive.st_mode);
  if (!blockDrive && !S_ISREG(drive.st_mode)) return false;
  if (MountedByName(drive, roots)) return true;
  std::vector<BlockDevice> devices;
  if (blockDrive) {
    auto name = std::to_string(major(drive.st_rdev)) + ":" + std::to_string(minor(drive.st_rdev));
    AddWithPartitions({drive.st_rdev, fs::path(roots.sys) / "dev" / "block" / name}, devices);
  }
  // The caller's O_EXCL open of the drive covers its partitions too; a test of
  // their own would only meet that claim.
  std::size_t drivesOwn = devices.size();
  // Loops stack in any order of attaching: look again after each one found.
  std::vector<Loop> loops = BoundLoops(roots);
  for (bool grown = true; grown;) {
    grown = false;
    for (Loop& loop : loops) {
      const Backing& backing = loop.backing;
      bool onDrive = backing.known && !backing.device && !blockDrive && backing.number == drive.st_dev &&
                     backing.inode == drive.st_ino;
      bool onFound = backing.known && backing.device &&
                     std::any_of(devices.begin(), devices.end(),
                                 [&](const BlockDevice& device) { return device.number == backing.number; });
      if (loop.stacked || !(onDrive || onFound)) continue;
      loop.stacked = grown = true;
      AddWithPartitions(loop.device, devices);
    }
  }
  if (devices.empty()) return false;
  std::vector<dev_t> mounted = MountedDevices(roots);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const BlockDevice& device = devices[i];
    if (std::find(mounted.begin(), mounted.end(), device.number) != mounted.end() || Held(device)) return true;
    if (i >= drivesOwn && OpenedExclusively(fs::path(roots.dev) / device.sysDir.filename())) return true;
  }
  return false;
}

}  // namespace glim2
