#include "disk/posix_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "disk/drive_use.h"
#include "disk/regular_file.h"

namespace glim2 {
namespace {

constexpr const char* kForeignLinkReason = "another user's link in a sticky folder anyone may write, not followed";

}  // namespace

PosixDisk::PosixDisk(const std::string& path, bool readOnly, bool writeInUse) : fault_{path, {}} {
  if (path.empty()) return;
  // The links on the way are followed as a shared folder's rule allows, and
  // the name is resolved once: both opens below take the file found.
  NamePlace place;
  FileRefusal refusal = FileRefusal::kNone;
  if (!FindNamePlace(path, place, refusal)) {
    fault_.reason = refusal == FileRefusal::kForeignLink ? kForeignLinkReason : std::strerror(errno);
    return;
  }
  const char* last = place.last.c_str();
  if (!readOnly) {
    // O_DSYNC: each write returns only once the sector is on the device,
    // in one system call. O_EXCL on a block device: the kernel refuses it
    // while the device is mounted or otherwise held, and keeps others from
    // taking it while glim2 has it.
    struct stat named {};
    bool device = ::fstatat(place.folder, last, &named, 0) == 0 && S_ISBLK(named.st_mode);
    int exclusive = device && !writeInUse ? O_EXCL : 0;
    fd_ = ::openat(place.folder, last, O_RDWR | O_DSYNC | O_CLOEXEC | O_NOFOLLOW | exclusive);
    inUse_ = fd_ < 0 && exclusive != 0 && errno == EBUSY;
    // A loop device stacked on the image or the device and mounted uses it as
    // much, and so do a FUSE mount of it and a process that locks it (qemu);
    // O_EXCL on the drive does not see these.
    struct stat opened {};
    if (fd_ >= 0 && !writeInUse && ::fstat(fd_, &opened) == 0 && (DriveInUse(opened) || LockedByOthers(fd_))) {
      ::close(fd_);
      fd_ = -1;
      inUse_ = true;
    }
    writable_ = fd_ >= 0;
  }
  if (fd_ < 0) fd_ = ::openat(place.folder, last, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) fault_.reason = std::strerror(errno);
  // A directory opens read-only but holds no sectors: nothing usable is there.
  struct stat info {};
  if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode))) {
    fault_.reason = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno);
    ::close(fd_);
    fd_ = -1;
    writable_ = false;
  }
  if (fd_ < 0) inUse_ = false;
  // A device reached through a link is said by its own name: a link in a
  // shared folder may lead where the user did not think.
  if (fd_ >= 0 && place.throughLink && S_ISBLK(info.st_mode)) {
    std::error_code error;
    linkedDevice_ = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd_), error).string();
  }
  // A read-only block device (losetup -r, blockdev --setro) opens for writing
  // all the same; only its writes would fail.
  int readOnlyDevice = 0;
  if (writable_ && S_ISBLK(info.st_mode) && ::ioctl(fd_, BLKROGET, &readOnlyDevice) == 0 && readOnlyDevice != 0)
    writable_ = false;
  // Learned once: the drive's size; only a write asks again, for a cut.
  if (fd_ >= 0 && S_ISREG(info.st_mode)) imageBytes_ = info.st_size;
  // A drive without a single byte (an empty file, a loop device with nothing
  // attached) has no sector to show.
  std::uint64_t deviceBytes = 1;
  if (fd_ >= 0 && S_ISBLK(info.st_mode) && ::ioctl(fd_, BLKGETSIZE64, &deviceBytes) != 0) deviceBytes = 1;
  if (imageBytes_ == 0 || deviceBytes == 0) {
    fault_.reason = "empty (0 bytes)";
    ::close(fd_);
    fd_ = -1;
    writable_ = inUse_ = false;
  }
}

PosixDisk::~PosixDisk() {
  if (fd_ >= 0) ::close(fd_);
}

bool PosixDisk::GetDeviceInfo(DriveParameters& parameters) {
  auto failed = [this](int error) {
    fault_.reason = std::strerror(error);
    return false;
  };
  struct stat info {};
  if (fd_ < 0) return false;
  if (::fstat(fd_, &info) != 0) return failed(errno);
  std::uint64_t bytes = 0;
  std::uint32_t sectorsPerTrack = 63;
  if (S_ISREG(info.st_mode)) {
    bytes = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISBLK(info.st_mode)) {
    if (::ioctl(fd_, BLKGETSIZE64, &bytes) != 0) return failed(errno);
    hd_geometry geometry{};
    if (::ioctl(fd_, HDIO_GETGEO, &geometry) == 0 && geometry.sectors != 0) sectorsPerTrack = geometry.sectors;
  } else {
    // A character device or a pipe has no size to learn.
    return failed(ENOTBLK);
  }
  // A tail shorter than a sector counts as a sector of its own, zeros past the end.
  parameters.sectorCount = (bytes + kSectorSize - 1) / kSectorSize;
  parameters.physSectorsPerTrack = sectorsPerTrack;
  parameters.bytesPerSector = kSectorSize;
  return true;
}

namespace {

// Byte offsets of a transfer must not wrap: a sector number past what off_t
// can address is simply not there.
constexpr std::uint64_t kLastAddressable = (static_cast<std::uint64_t>(INT64_MAX) / kSectorSize) - kMaxBlockSectors;

}  // namespace

std::uint8_t PosixDisk::ExtendedRead(const DiskAddressPacket& packet) {
  if (packet.blockCount < 1 || packet.blockCount > kMaxBlockSectors) return kStatusBadCommand;
  return ReadSectors(static_cast<SectorNumber>(std::min<std::uint64_t>(packet.startLba, INT64_MAX)), packet.blockCount,
                     packet.buffer);
}

std::uint8_t PosixDisk::ReadSectors(SectorNumber lba, std::uint32_t count, std::uint8_t* buffer) {
  if (count < 1) return kStatusBadCommand;
  if (lba < 0 || static_cast<std::uint64_t>(lba) > kLastAddressable ||
      SectorNumber{count} > INT64_MAX / kSectorSize - lba)
    return kStatusSectorNotFound;
  auto length = static_cast<std::size_t>(count) * kSectorSize;
  auto offset = static_cast<off_t>(lba * kSectorSize);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_, buffer + done, length - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kStatusReadError;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done == length) return kStatusOk;
  // An image's last sector may be partial: what lies past its end reads as
  // zeros. A device, or a read past that sector, ends short.
  auto reach = static_cast<std::uint64_t>(offset) + length;
  if (imageBytes_ < 0 || reach > (static_cast<std::uint64_t>(imageBytes_) + kSectorSize - 1) / kSectorSize * kSectorSize)
    return kStatusSectorNotFound;
  // An image cut shorter since it was opened no longer holds what lies past
  // its new end: those sectors fail as a drive's unreadable ones do.
  if (reach > (static_cast<std::uint64_t>(CurrentImageBytes()) + kSectorSize - 1) / kSectorSize * kSectorSize)
    return kStatusReadError;
  std::memset(buffer + done, 0, length - done);
  return kStatusOk;
}

DataMap PosixDisk::MapData(SectorNumber lba, SectorNumber count) {
  DataMap all = DiskServices::MapData(lba, count);
  if (imageBytes_ < 0 || lba < 0 || count < 1 || static_cast<std::uint64_t>(lba) > kLastAddressable) return all;
  const auto start = static_cast<off_t>(lba * kSectorSize);
  const off_t left = imageBytes_ - start;
  const off_t end = count > left / kSectorSize ? imageBytes_ : start + static_cast<off_t>(count * kSectorSize);
  DataMap map{lba + count, {}};
  for (off_t at = start; at < end;) {
    // The file offset moves, but no transfer uses it (pread, pwrite).
    off_t data = ::lseek(fd_, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // no data from here to the end
    if (data < 0) return all;
    if (data >= end) break;
    off_t hole = ::lseek(fd_, data, SEEK_HOLE);
    if (hole < 0) return all;
    hole = std::min(hole, end);
    // Holes are whole file system blocks; a sector partly in one is data.
    AddDataBytes(map, static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole));
    at = hole;
  }
  // What an image cut shorter lost is no hole: it is read, and fails.
  if (const off_t now = CurrentImageBytes(); now < end)
    AddDataBytes(map, static_cast<std::uint64_t>(std::max(now, start)), static_cast<std::uint64_t>(end));
  return map;
}

off_t PosixDisk::CurrentImageBytes() const {
  // The end by lseek, which moves the offset no transfer uses: fstat after an
  // O_DSYNC write costs almost half as much as the write (bench/run-transfers).
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  return end >= 0 ? std::min(end, imageBytes_) : imageBytes_;
}

std::uint8_t PosixDisk::WriteRefusal() const {
  if (writable_) return kStatusOk;
  return inUse_ ? kStatusInUse : kStatusWriteProtected;
}

std::uint8_t PosixDisk::WriteRefusalAt(SectorNumber lba) const {
  if (!writable_ || imageBytes_ < 0 || lba < 0 || static_cast<std::uint64_t>(lba) > kLastAddressable)
    return WriteRefusal();
  const auto offset = static_cast<off_t>(lba * kSectorSize);
  return offset < imageBytes_ && offset >= CurrentImageBytes() ? kStatusWriteFault : kStatusOk;
}

std::uint8_t PosixDisk::ExtendedWrite(const DiskAddressPacket& packet) {
  if (!writable_) return WriteRefusal();
  if (packet.blockCount != 1) return kStatusBadCommand;
  if (packet.startLba > kLastAddressable) return kStatusSectorNotFound;
  auto offset = static_cast<off_t>(packet.startLba * kSectorSize);
  // An image never grows: of its partial last sector only the bytes inside
  // the file are written, and a sector past its end is refused (a device
  // refuses such a write by itself).
  if (imageBytes_ >= 0 && offset >= imageBytes_) return kStatusSectorNotFound;
  // Nor does an image cut shorter since it was opened grow back: a sector
  // past its new end fails as an unwritable one, and of one the cut went
  // through only the bytes still in the file are written.
  const off_t end = imageBytes_ >= 0 ? CurrentImageBytes() : 0;
  if (imageBytes_ >= 0 && offset >= end) return kStatusWriteFault;
  std::size_t length = imageBytes_ >= 0 ? static_cast<std::size_t>(std::min<off_t>(kSectorSize, end - offset))
                                        : static_cast<std::size_t>(kSectorSize);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd_, packet.buffer + done, length - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Kernels that guard mounted devices refuse the write itself, even
    // without O_EXCL (GLIM2_WRITE_IN_USE).
    if (n < 0 && errno == EBUSY) return kStatusInUse;
    if (n <= 0) return kStatusWriteFault;
    done += static_cast<std::size_t>(n);
  }
  return kStatusOk;
}

}  // namespace glim2
