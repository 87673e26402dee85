/*
 * Drives the program on an image file with queued key presses, and compares images or maps a
 * drive's data without reading the holes. An ImageProgram is started once by its constructor; each
 * later batch of keys re-enters the main loop on the same program, so state carries over from one
 * batch to the next. The sparse comparison and the map walk stand apart from it and report trouble
 * through EXPECT, which lets the test go on.
 */
#include "support/image_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "editor/main_loop.h"
#include "editor/startup.h"
#include "fs/ntfs_volume.h"
#include "fs/volume_layout.h"

namespace glim2::test {

ImageProgram::ImageProgram(const std::string& path) : disk(path), program(console, disk) {
  EXPECT_EQ(StartDrive(program, out), 0) << out.str();
  console.ClearScreen();
}

Volume RememberVolumeAtStart(ImageProgram& image) {
  std::vector<std::uint8_t> boot(512);
  EXPECT_EQ(image.disk.ReadSectors(0, 1, boot.data()), kStatusOk);
  const VolumeKind kind = ChooseVolumeKind(boot);
  if (kind == kNtfs) {
    const NtfsGeometry g = NtfsGeometryOf(boot);
    Remember(image.program.volumes, {0, static_cast<SectorNumber>(g.volumeBytes / 512), g});
  } else {
    const DrawnVolume v = DrawnVolumeOf(LayoutOf(boot, kind, 0), boot);
    Remember(image.program.volumes, {0, v.lastSector, v});
  }
  return image.program.volumes.remembered.back();
}

void ImageProgram::Keys(std::initializer_list<KeyCode> keys) { KeysAndLine(keys, ""); }

void ImageProgram::KeysAndLine(std::initializer_list<KeyCode> keys, const std::string& line) {
  for (KeyCode key : keys) console.Press(key);
  if (!line.empty()) console.Line(line);
  // Running out of queued keys is the usual way back to the test, so that exception is swallowed.
  try {
    MainLoop(program);
  } catch (const ScriptExhausted&) {
  }
}

namespace {

// The [start, end) byte ranges that hold data in the file.
std::vector<std::pair<off_t, off_t>> DataRanges(int fd) {
  std::vector<std::pair<off_t, off_t>> ranges;
  off_t size = lseek(fd, 0, SEEK_END);
  for (off_t at = 0; at < size;) {
    off_t data = lseek(fd, at, SEEK_DATA);
    // SEEK_DATA fails when only a hole is left before the end of the file.
    if (data < 0) break;
    off_t hole = lseek(fd, data, SEEK_HOLE);
    ranges.emplace_back(data, hole);
    at = hole;
  }
  return ranges;
}

}  // namespace

std::vector<std::int64_t> DifferingSectors(const std::string& a, const std::string& b) {
  int fa = open(a.c_str(), O_RDONLY), fb = open(b.c_str(), O_RDONLY);
  EXPECT_GE(fa, 0) << a;
  EXPECT_GE(fb, 0) << b;
  EXPECT_EQ(lseek(fa, 0, SEEK_END), lseek(fb, 0, SEEK_END)) << "the sizes differ";
  // A set, because a sector with data in both files is compared twice; it also gives the result in
  // ascending order.
  std::set<std::int64_t> differ;
  std::vector<std::pair<off_t, off_t>> ranges = DataRanges(fa);
  // Ranges of both files are needed: data in one may face a hole in the other.
  for (auto range : DataRanges(fb)) ranges.push_back(range);
  std::vector<char> x(1 << 20), y(1 << 20);
  for (auto [start, end] : ranges) {
    // Back to the sector's first byte: data from 5000000 is read from 4999680, sector 9765.
    start -= start % 512;
    for (off_t at = start; at < end;) {
      // Rounded up to whole sectors, at most 1 MiB: 700 bytes left make 1024.
      auto n = static_cast<std::size_t>(std::min<off_t>(end - at + 511 - (end - at + 511) % 512, x.size()));
      ssize_t gotA = pread(fa, x.data(), n, at), gotB = pread(fb, y.data(), n, at);
      EXPECT_EQ(gotA, gotB);
      for (ssize_t s = 0; s < std::min(gotA, gotB); s += 512)
        if (!std::equal(x.begin() + s, x.begin() + std::min<ssize_t>(s + 512, gotA), y.begin() + s))
          differ.insert((at + s) / 512);
      if (gotA <= 0) break;
      at += gotA;
    }
  }
  close(fa);
  close(fb);
  return {differ.begin(), differ.end()};
}

std::vector<SectorRange> WholeMap(DiskServices& disk, SectorNumber sectors, SectorNumber span) {
  std::vector<SectorRange> data;
  for (SectorNumber at = 0; at < sectors;) {
    DataMap map = disk.MapData(at, std::min(span, sectors - at));
    EXPECT_GT(map.reach, at) << "an answer that does not move on";
    // EXPECT_GT does not stop the test, so without this break the loop would never end.
    if (map.reach <= at) break;
    for (const SectorRange& range : map.data) {
      if (!data.empty() && data.back().end == range.first)
        data.back().end = range.end;
      else
        data.push_back(range);
    }
    at = map.reach;
  }
  return data;
}

}  // namespace glim2::test
