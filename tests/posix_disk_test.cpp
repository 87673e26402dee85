/*
 * Runs PosixDisk against real files and devices: whole, partial, shortened, empty, read-only, huge
 * and sparse images, a loop device and the sample disk. Most image tests make known bytes with
 * Pattern, store them with WriteFile, go through Read and Write, then compare with Slice or with
 * the whole file from ReadFile, so a stray write or a changed length shows. Two tests run the
 * whole Program over a PosixDisk with scripted keys. The images share TestFolder(), so each test
 * keeps to file names of its own. Where a loop device, a mount or a huge sparse file cannot be
 * had, the test skips.
 */
#include "disk/posix_disk.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "editor/startup.h"
#include "base/cp866.h"
#include "support/fs_images.h"
#include "support/harness.h"
#include "support/image_program.h"
#include "support/loop_device.h"
#include "support/sample_disk.h"

namespace glim2::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every sector of the pattern carries its own number, so a read from the
// wrong place shows.
Bytes Pattern(std::size_t bytes) {
  Bytes data(bytes);
  // The remainder by 251 is out of step with the 512-byte sector, so neighbouring sectors differ
  // in more than the added 13. Byte 0 of sector 1 is 13 + 512 % 251 = 23, and byte 0 of sector 2
  // is 26 + 1024 % 251 = 46.
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i / kSectorSize * 13 + i % 251);
  return data;
}

std::string WriteFile(const std::string& name, const Bytes& data) {
  // The stream is a temporary, closed at the end of its statement, so the bytes are in the file
  // before the path goes back to a caller that opens it. Truncation matters because a name can be
  // written again with a shorter length.
  std::string path = TestFolder() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data.data()),
                                                                static_cast<std::streamsize>(data.size()));
  return path;
}

Bytes ReadFile(const std::string& path) {
  // Sized from the file itself, so comparing the result with an expected vector checks the length
  // as well as the bytes.
  Bytes data(std::filesystem::file_size(path));
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return data;
}

std::uint8_t Read(DiskServices& disk, std::uint64_t sector, int count, std::uint8_t* buffer) {
  // The count is cut to 8 bits, so a count above 255 would wrap. The buffer must have room for
  // count sectors.
  DiskAddressPacket packet{16, static_cast<std::uint8_t>(count), buffer, sector};
  return disk.ExtendedRead(packet);
}

std::uint8_t Write(DiskServices& disk, std::uint64_t sector, std::uint8_t* buffer) {
  // Takes exactly one sector, so the buffer must hold at least kSectorSize bytes.
  DiskAddressPacket packet{16, 1, buffer, sector};
  return disk.ExtendedWrite(packet);
}

Bytes Slice(const Bytes& data, std::uint64_t sector, int count) {
  // No bounds check here: sector + count must lie within data, or the iterators run past its end.
  auto begin = data.begin() + static_cast<std::ptrdiff_t>(sector * kSectorSize);
  return Bytes(begin, begin + count * kSectorSize);
}

TEST(PosixDisk, ReadsAndWritesSectorsByNumberOnAnImage) {
  Bytes original = Pattern(100 * kSectorSize);
  std::string path = WriteFile("numbers.img", original);
  PosixDisk disk(path);
  ASSERT_TRUE(disk.ExtensionsPresent());
  EXPECT_TRUE(disk.writable());
  DriveParameters parameters;
  ASSERT_TRUE(disk.GetDeviceInfo(parameters));
  EXPECT_EQ(parameters.sectorCount, 100u);
  EXPECT_EQ(parameters.physSectorsPerTrack, 63u);

  Bytes buffer(kMaxBlockSectors * kSectorSize);
  // The first sector, one in the middle and the last one of 100.
  for (std::uint64_t sector : {0, 37, 99}) {
    ASSERT_EQ(Read(disk, sector, 1, buffer.data()), kStatusOk) << sector;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kSectorSize), Slice(original, sector, 1)) << sector;
  }
  // A full block, sectors 10 to 73. The comparison below is of whole vectors, so it also relies on
  // kMaxBlockSectors being 64.
  ASSERT_EQ(Read(disk, 10, 64, buffer.data()), kStatusOk);
  EXPECT_EQ(buffer, Slice(original, 10, 64));

  Bytes sector(kSectorSize, 0xE5);
  EXPECT_EQ(Write(disk, 5, sector.data()), kStatusOk);
  Bytes expected = original;
  // Only bytes 2560 to 3071 may change. Comparing the whole file would also show a write that
  // spilled into sector 4 or 6.
  std::copy(sector.begin(), sector.end(), expected.begin() + 5 * kSectorSize);
  EXPECT_EQ(ReadFile(path), expected);
}

TEST(PosixDisk, TransfersPastTheEndFailWithAStatusAndTheImageNeverGrows) {
  Bytes original = Pattern(100 * kSectorSize);
  std::string path = WriteFile("end.img", original);
  PosixDisk disk(path);
  Bytes buffer(kMaxBlockSectors * kSectorSize);
  EXPECT_NE(Read(disk, 100, 1, buffer.data()), kStatusOk);
  EXPECT_NE(Read(disk, 90, 64, buffer.data()), kStatusOk);  // starts inside, ends outside
  // The largest 32-bit number, which would turn into -1 if it were held in a signed 32-bit
  // variable.
  EXPECT_NE(Read(disk, 0xFFFFFFFFu, 1, buffer.data()), kStatusOk);
  EXPECT_NE(Read(disk, UINT64_MAX / 2, 1, buffer.data()), kStatusOk);  // would wrap as a byte offset
  // Sectors 0 to 64 all exist in this image, so only the count can be the reason for refusal. The
  // buffer has room for 64, so 65 must be refused before anything is copied.
  for (int count : {0, 65}) EXPECT_NE(Read(disk, 0, count, buffer.data()), kStatusOk) << count;
  EXPECT_NE(Write(disk, 100, buffer.data()), kStatusOk);
  EXPECT_NE(Write(disk, 0xFFFFFFFFu, buffer.data()), kStatusOk);
  EXPECT_EQ(ReadFile(path), original);
}

// An image whose size is no multiple of 512 counts its partial last sector:
// zeros past the end of the file, and a write of it writes only the bytes
// inside, so the file keeps its size.
TEST(PosixDisk, APartialLastSectorCountsAndTheImageNeverGrows) {
  // These make 1, 2, 2 and 11 sectors, with 100, 1, 488 and 100 bytes in the last one.
  for (std::size_t bytes : {std::size_t{100}, std::size_t{513}, std::size_t{1000}, std::size_t{10 * kSectorSize + 100}}) {
    Bytes original = Pattern(bytes);
    std::string path = WriteFile("tail.img", original);
    PosixDisk disk(path);
    ASSERT_TRUE(disk.ExtensionsPresent()) << bytes;
    DriveParameters parameters;
    ASSERT_TRUE(disk.GetDeviceInfo(parameters));
    // Rounds up: 513 bytes give (513 + 511) / 512 = 2 sectors.
    std::uint64_t sectors = (bytes + kSectorSize - 1) / kSectorSize;
    EXPECT_EQ(parameters.sectorCount, sectors) << bytes;
    // What a reader should see, the file's bytes with zeros up to the sector boundary. The file
    // itself must never take on this length.
    Bytes padded = original;
    padded.resize(sectors * kSectorSize, 0);
    Bytes buffer(sectors * kSectorSize);
    ASSERT_EQ(Read(disk, 0, static_cast<int>(sectors), buffer.data()), kStatusOk) << bytes;
    EXPECT_EQ(buffer, padded) << bytes;
    ASSERT_EQ(Read(disk, sectors - 1, 1, buffer.data()), kStatusOk) << bytes;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kSectorSize), Slice(padded, sectors - 1, 1)) << bytes;
    EXPECT_NE(Read(disk, sectors, 1, buffer.data()), kStatusOk) << bytes;
    // Starts in the partial sector and ends one past it: the padding counts as part of the disk,
    // but nothing after it does.
    EXPECT_NE(Read(disk, sectors - 1, 2, buffer.data()), kStatusOk) << bytes;

    Bytes sector(kSectorSize, 0xE5);
    ASSERT_EQ(Write(disk, sectors - 1, sector.data()), kStatusOk) << bytes;
    EXPECT_NE(Write(disk, sectors, sector.data()), kStatusOk) << bytes;
    Bytes expected = original;
    // Filled only to the file's own end. With 1000 bytes, 512 to 999 become 0xE5 and the other 24
    // bytes of the written sector go nowhere.
    std::fill(expected.begin() + static_cast<std::ptrdiff_t>((sectors - 1) * kSectorSize), expected.end(), 0xE5);
    EXPECT_EQ(ReadFile(path), expected) << bytes;
  }
}

// An image cut shorter while it is open (by truncate, as another program
// would): the sectors past its new end fail as unreadable ones do and the map
// gives them as data, so a search reads them and sees the failure.
TEST(PosixDisk, AnImageCutShorterWhileOpenFailsPastItsNewEnd) {
  GLIM2_NEED_TOOLS("truncate");
  const Bytes original = Pattern(64 * kSectorSize);
  const std::string path = WriteFile("cut.img", original);
  PosixDisk disk(path);
  // Leaves 8292 bytes: sectors 0 to 15 whole, 100 bytes of sector 16, and nothing from 17 on. The
  // disk was opened before this, when the image had 64 sectors.
  ASSERT_EQ(std::system(("truncate -s " + std::to_string(16 * kSectorSize + 100) + " '" + path + "'").c_str()), 0);
  Bytes buffer(64 * kSectorSize);
  EXPECT_EQ(Read(disk, 15, 1, buffer.data()), kStatusOk);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kSectorSize), Slice(original, 15, 1));
  // Its partial last sector now: the bytes left, then zeros.
  ASSERT_EQ(Read(disk, 16, 1, buffer.data()), kStatusOk);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, original.begin() + 16 * kSectorSize));
  EXPECT_TRUE(std::all_of(buffer.begin() + 100, buffer.begin() + kSectorSize, [](std::uint8_t b) { return b == 0; }));
  // The last pair covers sectors 10 to 29 across the new end, and the whole read fails although
  // its first sectors are still there. The status is a read error, not the "sector not found"
  // given for numbers beyond the size at opening.
  for (auto [first, count] : {std::pair{17, 1}, std::pair{63, 1}, std::pair{10, 20}})
    EXPECT_EQ(Read(disk, static_cast<std::uint64_t>(first), count, buffer.data()), kStatusReadError) << first;
  const DataMap map = disk.MapData(0, 64);
  ASSERT_FALSE(map.data.empty());
  // With the next check, this makes the last data range cover 17 to 63 entirely, all the sectors
  // that were cut off.
  EXPECT_EQ(map.data.back().end, 64);
  EXPECT_LE(map.data.back().first, 17);
}

TEST(PosixDisk, AnEmptyImageDoesNotOpen) {
  std::string path = WriteFile("empty.img", {});
  for (bool readOnly : {false, true}) {
    PosixDisk disk(path, readOnly);
    EXPECT_FALSE(disk.ExtensionsPresent()) << readOnly;
    EXPECT_EQ(disk.Fault().reason, "empty (0 bytes)") << readOnly;
  }
}

TEST(PosixDisk, TheReadOnlySwitchRefusesEveryWrite) {
  Bytes original = Pattern(8 * kSectorSize);
  std::string path = WriteFile("switch.img", original);
  // The file itself allows writing, so only the second argument can be what refuses it.
  PosixDisk disk(path, true);
  ASSERT_TRUE(disk.ExtensionsPresent());
  EXPECT_FALSE(disk.writable());
  Bytes buffer(kSectorSize);
  EXPECT_EQ(Read(disk, 3, 1, buffer.data()), kStatusOk);
  EXPECT_EQ(buffer, Slice(original, 3, 1));
  // Zeros differ from what sector 3 holds, so a write that slipped through would show in the file
  // comparison.
  std::fill(buffer.begin(), buffer.end(), 0);
  EXPECT_EQ(Write(disk, 3, buffer.data()), kStatusWriteProtected);
  EXPECT_EQ(ReadFile(path), original);
}

// What a disk opened on a file that refuses writing does: 0 when it opened
// read-only and refused the write, else a code saying what went wrong.
int ProbeReadOnlyImage(const std::string& path) {
  // Codes 10 to 13 name the step that failed. They serve as a child's exit status as well, so they
  // must fit in 8 bits and stay apart from 77, which there means that the mount could not be made.
  PosixDisk disk(path);
  if (!disk.ExtensionsPresent()) return 10;
  if (disk.writable()) return 11;
  Bytes buffer(kSectorSize);
  if (Read(disk, 1, 1, buffer.data()) != kStatusOk) return 12;
  if (Write(disk, 1, buffer.data()) == kStatusOk) return 13;
  return 0;
}

TEST(PosixDisk, AnImageThatAllowsOnlyReadingOpensReadOnly) {
  Bytes original = Pattern(8 * kSectorSize);
  std::string folder = TestFolder() + "/readonly";
  std::filesystem::create_directories(folder);
  std::string path = folder + "/image.img";
  std::filesystem::copy_file(WriteFile("readonly-source.img", original), path,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(ProbeReadOnlyImage(path), 0);
  } else {
    // Root writes through permissions: a read-only bind mount of the folder,
    // in a mount namespace of a child process, is what refuses the write.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The order matters. A private namespace comes first and its mounts are cut off from the
      // parent's, so nothing below reaches the rest of the system. The folder is then bound onto
      // itself, and a second call makes it read-only, because Linux ignores MS_RDONLY in the call
      // that creates a bind mount. The child leaves by _exit so that it does not run the test
      // program's exit handlers or flush its copied output.
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        ::_exit(77);
      ::_exit(ProbeReadOnlyImage(path));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Looked at before the result check, so that a missing privilege skips the test and does not
    // fail it.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no read-only bind mount here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(ReadFile(path), original);
}

TEST(PosixDisk, NothingUsableOrNoSize) {
  struct Case {
    std::string path;
    bool present;
  };
  std::string missing = TestFolder() + "/missing.img";
  // /dev/null is the odd one: it opens, so it counts as present, yet it has no size and
  // GetDeviceInfo refuses it like the others.
  for (const Case& c : {Case{"", false}, Case{missing, false}, Case{TestFolder(), false}, Case{"/dev/null", true}}) {
    PosixDisk disk(c.path);
    EXPECT_EQ(disk.ExtensionsPresent(), c.present) << c.path;
    DriveParameters parameters;
    EXPECT_FALSE(disk.GetDeviceInfo(parameters)) << c.path;
  }
}

TEST(PosixDisk, ADriveOf2To31SectorsOrMoreIsWholeAndItsLastSectorRead) {
  std::string path = TestFolder() + "/huge.img";
  // resize_file needs an existing file, so an empty one is made first.
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // 1 TiB and one more MiB: 2^31 + 2048 sectors, all of them a hole.
  std::error_code error;
  std::filesystem::resize_file(path, (std::uintmax_t{1} << 40) + (1u << 20), error);
  if (error) GTEST_SKIP() << "this file system holds no sparse 1 TiB file: " << error.message();

  PosixDisk disk(path);
  DriveParameters parameters;
  ASSERT_TRUE(disk.GetDeviceInfo(parameters));
  EXPECT_EQ(parameters.sectorCount, (std::uint64_t{1} << 31) + 2048);

  ScriptedConsole console;
  // The key is queued before the run, which reads its keys from this script and ends on F10.
  console.Press(kF10);
  Program program(console, disk);
  std::ostringstream out;
  EXPECT_EQ(RunProgram(program, out, ScreenSession{}), 0);
  EXPECT_EQ(program.drive.totalSectors, (SectorNumber{1} << 31) + 2048);
  // The total in hex: 2^31 + 2048 is 80000800. In CP866 each character is one byte, so the blank,
  // the word, the blank and eight digits make 12.
  EXPECT_EQ(program.drive.sizeText.substr(0, 12), " из 80000800"_dos);
  // Filled with 0xAA so that the zeros expected below must come from the read and not from a fresh
  // buffer.
  Bytes buffer(kSectorSize, 0xAA);
  EXPECT_EQ(Read(disk, (std::uint64_t{1} << 31) + 2047, 1, buffer.data()), kStatusOk);
  EXPECT_EQ(buffer, Bytes(kSectorSize, 0));
  std::filesystem::remove(path);
}

// A loop device over an image: the size comes from the device, and a write
// reaches the image behind it.
TEST(PosixDisk, ALoopBlockDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "losetup needs root";
  Bytes original = Pattern(2048 * kSectorSize);
  std::string image = WriteFile("loop.img", original);
  LoopDevice loop(image);
  if (loop.path.empty()) GTEST_SKIP() << "losetup cannot attach a loop device here";
  const std::string& device = loop.path;
  {
    // The inner block ends the disk's life before the loop device is detached below.
    PosixDisk disk(device);
    ASSERT_TRUE(disk.ExtensionsPresent()) << device;
    EXPECT_TRUE(disk.writable());
    DriveParameters parameters;
    ASSERT_TRUE(disk.GetDeviceInfo(parameters));
    EXPECT_EQ(parameters.sectorCount, 2048u);
    EXPECT_GT(parameters.physSectorsPerTrack, 0u);
    Bytes buffer(kMaxBlockSectors * kSectorSize);
    ASSERT_EQ(Read(disk, 1000, 64, buffer.data()), kStatusOk);
    EXPECT_EQ(buffer, Slice(original, 1000, 64));
    Bytes sector(kSectorSize, 0x5A);
    EXPECT_EQ(Write(disk, 2047, sector.data()), kStatusOk);
    EXPECT_NE(Read(disk, 2048, 1, buffer.data()), kStatusOk);
    // The expected bytes follow the write to sector 2047, the last one, for the comparison with
    // the image after the detach.
    std::copy(sector.begin(), sector.end(), original.end() - kSectorSize);
    // A device has no map: all of it is data.
    DataMap map = disk.MapData(0, 2048);
    EXPECT_EQ(map.reach, 2048);
    ASSERT_EQ(map.data.size(), 1u);
    EXPECT_EQ(map.data[0].first, 0);
    EXPECT_EQ(map.data[0].end, 2048);
  }
  loop.Detach();
  EXPECT_EQ(ReadFile(image), original);
}

// The extents filefrag lists, in sectors, those that touch one another joined.
std::vector<SectorRange> FilefragExtents(const TempDir& dir, const std::string& file) {
  // With -b512 the offsets are counted in 512-byte units, so they are sector numbers.
  std::istringstream report(dir.Must("filefrag -v -b512 " + file));
  std::vector<SectorRange> extents;
  for (std::string line; std::getline(report, line);) {
    long long first = 0, last = 0;
    // Header and summary lines do not match the format and are passed over. The skipped %*d is not
    // counted, so an extent line gives 2.
    if (std::sscanf(line.c_str(), " %*d: %lld.. %lld:", &first, &last) != 2) continue;
    // filefrag splits a stretch where its place on the device changes, which a map of data and
    // holes does not care about. The listed last sector is inclusive, so 0..15 and 16..39 become
    // one range from 0 to 40.
    if (!extents.empty() && extents.back().end == first)
      extents.back().end = last + 1;
    else
      extents.push_back({first, last + 1});
  }
  return extents;
}

TEST(PosixDisk, TheMapOfASparseImageIsWhatFilefragLists) {
  GLIM2_NEED_TOOLS("filefrag", "fallocate", "truncate");
  TempDir dir;
  dir.Must("truncate -s 1G sparse.img");
  // Data at the start, far in, at the end; a hole punched into the middle of
  // a written stretch; a last stretch that ends in the last sector.
  dir.Must("dd if=/dev/urandom of=sparse.img bs=512 count=40 conv=notrunc,fsync status=none");
  // Writes sectors 300000 to 302047. The fsync makes the file system allocate the blocks now, so
  // that filefrag sees settled extents.
  dir.Must("dd if=/dev/urandom of=sparse.img bs=512 seek=300000 count=2048 conv=notrunc,fsync status=none");
  // Punches out sectors 300512 to 301023, leaving data on both sides. That makes four stretches in
  // all, the number asserted below.
  dir.Must("fallocate --punch-hole --offset $((300512 * 512)) --length $((512 * 512)) sparse.img");
  dir.Must("dd if=/dev/urandom of=sparse.img bs=512 seek=2097100 count=52 conv=notrunc,fsync status=none");
  PosixDisk disk(dir.File("sparse.img"), true);
  const std::vector<SectorRange> want = FilefragExtents(dir, "sparse.img");
  ASSERT_EQ(want.size(), 4u) << dir.Must("filefrag -v -b512 sparse.img");
  // The first span is larger than the disk's 2097152 sectors. The other two put borders inside
  // data and holes, and the joined map must come out the same.
  for (SectorNumber span : {SectorNumber{1} << 22, SectorNumber{1000}, SectorNumber{7}}) {
    SCOPED_TRACE("spans of " + std::to_string(span));
    std::vector<SectorRange> joined = WholeMap(disk, 2097152, span);
    ASSERT_EQ(joined.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(joined[i].first, want[i].first) << i;
      EXPECT_EQ(joined[i].end, want[i].end) << i;
    }
  }
}

TEST(PosixDisk, TheSampleDiskReadsAsTheToolsMadeIt) {
  GLIM2_NEED_SAMPLE_DISK(sample);
  PosixDisk disk(sample.path, true);
  DriveParameters parameters;
  ASSERT_TRUE(disk.GetDeviceInfo(parameters));
  EXPECT_EQ(parameters.sectorCount * kSectorSize, std::filesystem::file_size(sample.path));
  Bytes buffer(kSectorSize);
  ASSERT_EQ(Read(disk, 0, 1, buffer.data()), kStatusOk);
  EXPECT_EQ(buffer[510], 0x55);
  EXPECT_EQ(buffer[511], 0xAA);
  const SamplePartition* fat32 = sample.Find("fat32");
  ASSERT_NE(fat32, nullptr);
  ASSERT_EQ(Read(disk, static_cast<std::uint64_t>(fat32->start), 1, buffer.data()), kStatusOk);
  // The type field of a FAT32 boot sector is eight characters, padded with two blanks.
  EXPECT_EQ(std::string(buffer.begin() + 0x52, buffer.begin() + 0x5A), "FAT32   ");
}

// Shift-F2 on a copy of the sample disk: pasting the empty copy buffer over
// sector 0 and writing it back. Opened read-only, the write rings the bell
// and the image stays as it was; opened read-write, sector 0 alone changes.
TEST(PosixDisk, WritingBackOnTheSampleDiskHonoursTheReadOnlySwitch) {
  GLIM2_NEED_SAMPLE_DISK(sample);
  Bytes original = ReadFile(sample.path);
  for (bool readOnly : {true, false}) {
    // A fresh copy for each pass, since the read-write pass changes it and both compare with the
    // same original.
    std::string path = CopyOfSampleDisk("write-back.img");
    ScriptedConsole console;
    console.Press(kCtrlF3).Press(kShiftF2).Press('y').Press('n').Press(kF10);
    PosixDisk disk(path, readOnly);
    Program program(console, disk);
    std::ostringstream out;
    ASSERT_EQ(RunProgram(program, out, ScreenSession{}), 0);
    EXPECT_EQ(console.screen.bells, readOnly ? 3 : 2) << "two questions, then the failure";
    // The modified mark must outlast a refused write and be cleared by one that succeeds.
    EXPECT_EQ(program.viewer.modified, readOnly);
    Bytes expected = original;
    if (!readOnly) std::fill(expected.begin(), expected.begin() + kSectorSize, 0);
    // A plain truth check keeps a mismatch from printing two whole disk images.
    EXPECT_TRUE(ReadFile(path) == expected) << (readOnly ? "read-only" : "read-write");
  }
}

// Reads of any length, many at once from several threads, as a scan that
// reads ahead makes them; each must bring exactly its own sectors.
TEST(PosixDisk, ReadSectorsOfAnyLengthFromSeveralThreadsAtOnce) {
  const std::int64_t sectors = 3000;
  Bytes original = Pattern(static_cast<std::size_t>(sectors) * kSectorSize);
  std::string path = WriteFile("ranges.img", original);
  PosixDisk disk(path, true);
  struct Case {
    SectorNumber lba;
    std::uint32_t count;
    std::uint8_t status;
  };
  // The last case guards the byte arithmetic: INT64_MAX / 512 - 1 is 2^54 - 2, whose offset still
  // fits in 64 signed bits, but two sectors on the end is 2^63, one too many. A count of zero gets
  // a status of its own, apart from the range errors.
  const Case cases[] = {{0, 3000, kStatusOk},   {2999, 1, kStatusOk},     {1234, 700, kStatusOk},
                        {2999, 2, kStatusSectorNotFound}, {3000, 1, kStatusSectorNotFound},
                        {-1, 1, kStatusSectorNotFound},   {0, 0, kStatusBadCommand},
                        {INT64_MAX / kSectorSize - 1, 2, kStatusSectorNotFound}};
  for (const Case& c : cases) {
    // At least one sector of room, so that the zero count also passes a real buffer.
    Bytes buffer(static_cast<std::size_t>(std::max<std::uint32_t>(c.count, 1)) * kSectorSize);
    EXPECT_EQ(disk.ReadSectors(c.lba, c.count, buffer.data()), c.status) << c.lba << " " << c.count;
    if (c.status == kStatusOk) {
      EXPECT_EQ(buffer, Slice(original, static_cast<std::uint64_t>(c.lba), static_cast<int>(c.count)));
    }
  }
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The disk,
    // the original bytes and the counter are shared by reference.
    threads.emplace_back([&, t] {
      Bytes buffer;
      for (int i = 0; i < 200; ++i) {
        auto lba = static_cast<std::uint64_t>((t * 7919 + i * 104729) % sectors);
        // The remainder is taken by the sectors left after lba, so a read has at least one sector
        // and never passes the end. For t = 1 and i = 1, lba is 112648 % 3000 = 1648 and count is
        // 1 + 48 % 1352 = 49.
        auto count = static_cast<int>(1 + (t * 31 + i * 17) % static_cast<int>(sectors - static_cast<std::int64_t>(lba)));
        // Cleared each time, so bytes from the read before cannot pass for this one's.
        buffer.assign(static_cast<std::size_t>(count) * kSectorSize, 0);
        if (disk.ReadSectors(static_cast<SectorNumber>(lba), static_cast<std::uint32_t>(count), buffer.data()) !=
                kStatusOk ||
            buffer != Slice(original, lba, count))
          ++wrong;
      }
    });
  }
  // All threads must be done before the count is read and before the disk and the bytes they refer
  // to go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace glim2::test
