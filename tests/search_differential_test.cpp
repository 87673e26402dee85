// The fast sector test against the search written plainly: the image of each
// of the first three readings built in full, the UTF-8 reading as the encoded
// forms of the text in every case compared byte for byte, every pattern tried
// at every offset, first match wins.
// Then the whole drive scan, read ahead on threads in every shape, against the
// scan written plainly: one block at a time, a key test before each read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/encodings.h"
#include "base/number_format.h"
#include "editor/sector_transfer.h"
#include "editor/tools/scan_drive.h"
#include "editor/tools/search_patterns.h"
#include "editor/tools/search_sector.h"
#include "support/harness.h"

namespace glim2::test {
namespace {

void PlainImage(const std::uint8_t* sector, int reading, std::uint8_t* image) {
  for (int j = 0; j < 512; ++j) {
    std::uint8_t b = sector[j];
    std::uint8_t c = b;
    if (reading == 2) c = WinCharToDos(b);
    if (reading == 3) c = (j + 1 < 512 && sector[j + 1] == 0x04) ? UniCharToDos(b, 0) : b;
    image[j] = UpCaseChar(c);
  }
}

bool PlainMatchAt(const std::string& pattern, int j, int reading, const std::uint8_t* image) {
  int position = j;
  for (char c : pattern) {
    if (position >= 512) return false;
    if (image[position] != static_cast<std::uint8_t>(c)) return false;
    position += reading == 3 ? 2 : 1;
  }
  return true;
}

// The UTF-8 form of a code page 866 character: ASCII as itself, the rest as
// the encoding of its glyph.
std::string Utf8Form(int code) {
  return code < 0x80 ? std::string(1, static_cast<char>(code)) : std::string(Cp866Glyph(static_cast<std::uint8_t>(code)));
}

bool FormAt(const std::uint8_t* sector, int position, const std::string& form) {
  return position + static_cast<int>(form.size()) <= 512 &&
         std::equal(form.begin(), form.end(), sector + position,
                    [](char f, std::uint8_t b) { return static_cast<std::uint8_t>(f) == b; });
}

// Whether the bytes from the position are the UTF-8 form of the rest of the
// text, each character in any case whose upper case is the pattern's.
bool PlainUtf8MatchAt(const std::string& pattern, std::size_t k, int position, const std::uint8_t* sector) {
  if (k == pattern.size()) return true;
  for (int code = 0; code < 256; ++code) {
    if (UpCaseChar(static_cast<std::uint8_t>(code)) != static_cast<std::uint8_t>(pattern[k])) continue;
    std::string form = Utf8Form(code);
    if (FormAt(sector, position, form) &&
        PlainUtf8MatchAt(pattern, k + 1, position + static_cast<int>(form.size()), sector))
      return true;
  }
  return false;
}

std::optional<SectorHit> PlainSearchSector(const PatternTable& table, const std::uint8_t* sector) {
  std::uint8_t image[512];
  for (int reading = 1; reading <= 3; ++reading) {
    PlainImage(sector, reading, image);
    for (int i = 0; i < table.count; ++i) {
      const std::string& pattern = table.slots[i];
      for (int j = 0; j <= 512 - static_cast<int>(pattern.size()); ++j)
        if (PlainMatchAt(pattern, j, reading, image)) return SectorHit{j, static_cast<std::uint8_t>(reading)};
    }
  }
  for (int i = 0; i < table.count; ++i) {
    if (!table.text[i]) continue;  // byte lists are not read as UTF-8
    for (int j = 0; j < 512; ++j)
      if (PlainUtf8MatchAt(table.slots[i], 0, j, sector)) return SectorHit{j, 4};
  }
  return std::nullopt;
}

struct Generator {
  std::mt19937 random{20240521};
  int Below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

  // Letters of every reading, UTF-16 pairs, stray 04h bytes, noise, and in
  // every other sector UTF-8 of the code page's characters, some of them cut.
  void Sector(std::uint8_t* sector) {
    const bool utf8 = Below(2);
    for (int j = 0; j < 512; ++j) {
      if (utf8 && Below(8) != 0) {
        int code = Below(4) ? 0x80 + Below(0x30) + (Below(2) ? 0 : 0x30) : Below(256);
        std::string form = Utf8Form(code);
        if (Below(8) == 0) form.resize(Below(static_cast<int>(form.size())) + 1);
        for (std::size_t k = 0; k < form.size() && j < 512; ++k) sector[j++] = static_cast<std::uint8_t>(form[k]);
        --j;
        continue;
      }
      int kind = Below(100);
      std::uint8_t b;
      if (kind < 25) b = static_cast<std::uint8_t>((Below(2) ? 'a' : 'A') + Below(26));
      else if (kind < 45) b = static_cast<std::uint8_t>(0x80 + Below(0x70));  // 866 letters and more
      else if (kind < 60) b = static_cast<std::uint8_t>(0xC0 + Below(0x40));  // 1251 letters
      else if (kind < 75 && j < 511) {
        sector[j++] = static_cast<std::uint8_t>(Below(0x60));
        b = 0x04;
      } else if (kind < 82) b = 0x04;
      else if (kind < 86) b = static_cast<std::uint8_t>(Below(2) ? 0xF0 : 0xF1);
      else b = static_cast<std::uint8_t>(random());
      sector[j] = b;
    }
  }

  // Characters read as UTF-8 from some offset of the sector, as far as they go.
  std::string Utf8Text(const std::uint8_t* sector, int length) {
    std::string text;
    for (int position = Below(512); static_cast<int>(text.size()) < length && position < 512;) {
      int code = 0;
      while (code < 256 && !FormAt(sector, position, Utf8Form(code))) ++code;
      if (code == 256) break;
      text += static_cast<char>(code);
      position += static_cast<int>(Utf8Form(code).size());
    }
    return text;
  }

  // A text taken from the sector in some reading, or random letters; typed in
  // mixed case, never holding "|" or starting with "!".
  std::string Text(const std::uint8_t* sector) {
    int length = 1 + Below(5);
    int source = Below(12);  // 0-3 UTF-8, 4-7 another reading, 8-11 random
    std::string text = source < 4 ? Utf8Text(sector, length) : "";
    if (text.empty() && source < 8) {
      std::uint8_t image[512];
      int reading = 1 + Below(3);
      PlainImage(sector, reading, image);
      int step = reading == 3 ? 2 : 1;
      int j = Below(512 - step * (length - 1));
      for (int k = 0; k < length; ++k) text += static_cast<char>(image[j + step * k]);
    } else if (text.empty()) {
      for (int k = 0; k < length; ++k) text += static_cast<char>(Below(2) ? 'A' + Below(26) : 0x80 + Below(0x20));
    }
    for (char& c : text) {
      auto u = static_cast<std::uint8_t>(c);
      if (u == '|') c = 'X';
      if (Below(2) && u >= 'A' && u <= 'Z') c = static_cast<char>(u + 0x20);
      if (Below(2) && u >= 0x80 && u <= 0x8F) c = static_cast<char>(u + 0x20);
      if (Below(2) && u >= 0x90 && u <= 0x9F) c = static_cast<char>(u + 0x50);
    }
    if (text[0] == '!') text[0] = '?';
    return text;
  }

  // Raw bytes of the sector or random ones, decimal or hex, with "$" or without.
  std::string ByteList(const std::uint8_t* sector) {
    int length = 1 + Below(4);
    int j = Below(512 - length);
    std::string list = "!";
    for (int k = 0; k < length; ++k) {
      std::uint8_t b = Below(3) ? sector[j + k] : static_cast<std::uint8_t>(random());
      int form = Below(3);
      list += form == 0 ? DecimalText(b) : form == 1 ? "$" + HexByte(b) : HexByte(b);
      list += Below(2) ? " " : ",";
    }
    return list;
  }

  std::string SearchString(const std::uint8_t* sector) {
    std::string typed;
    int alternatives = 1 + Below(Below(4) ? 3 : 17);
    for (int a = 0; a < alternatives; ++a) {
      if (a) typed += '|';
      typed += Below(4) ? Text(sector) : ByteList(sector);
    }
    return typed;
  }
};

TEST(SearchDifferential, FastSectorTestAgreesWithThePlainOne) {
  Generator generate;
  std::uint8_t sector[512];
  int hits = 0, utf8Hits = 0, cases = 0;
  for (int round = 0; round < 6000; ++round) {
    generate.Sector(sector);
    for (int set = 0; set < 2; ++set) {
      std::string typed = generate.SearchString(sector);
      PatternTable table;
      BuildPatternTable(UpCaseText(typed), table);
      SectorMatcher matcher = CompileMatcher(table);
      std::optional<SectorHit> plain = PlainSearchSector(table, sector);
      for (bool scalar : {false, true}) {
        std::optional<SectorHit> fast = FindFirstMatch(matcher, sector, scalar);
        ASSERT_EQ(fast.has_value(), plain.has_value()) << typed << " round " << round;
        if (plain) {
          ASSERT_EQ(fast->offset, plain->offset) << typed << " round " << round;
          ASSERT_EQ(fast->reading, plain->reading) << typed << " round " << round;
        }
      }
      hits += plain.has_value();
      utf8Hits += plain && plain->reading == 4;
      ++cases;
    }
  }
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(hits, cases / 4);
  EXPECT_LT(hits, cases - cases / 10);
  std::printf("%d cases, %d hits, %d of them in the UTF-8 reading\n", cases, hits, utf8Hits);
  EXPECT_GT(utf8Hits, cases / 50);
}

// The filter over a whole block never rules out a sector that the plain
// search finds something in.
TEST(SearchDifferential, TheBlockFilterKeepsEverySectorWithAMatch) {
  Generator generate;
  constexpr int kSectors = 64;
  std::vector<std::uint8_t> block(kSectors * 512 + kFilterTail);
  int kept = 0, found = 0;
  for (int round = 0; round < 60; ++round) {
    for (int i = 0; i < kSectors; ++i) generate.Sector(block.data() + i * 512);
    std::string typed = generate.SearchString(block.data() + generate.Below(kSectors) * 512);
    PatternTable table;
    BuildPatternTable(UpCaseText(typed), table);
    SectorMatcher matcher = CompileMatcher(table);
    for (bool scalar : {false, true}) {
      std::uint64_t marked = SectorsWithCandidates(matcher.filter, block.data(), kSectors, scalar);
      for (int i = 0; i < kSectors; ++i) {
        if (!PlainSearchSector(table, block.data() + i * 512)) continue;
        ASSERT_TRUE(marked >> i & 1) << typed << " round " << round << " sector " << i;
        found += !scalar;
      }
      kept += !scalar ? __builtin_popcountll(marked) : 0;
    }
  }
  EXPECT_GT(found, 0);
  std::printf("%d sectors with a match, %d let through\n", found, kept);
}

// What a scan leaves behind, as far as the user can tell.
struct ScanOutcome {
  std::int32_t currentSector = 0;
  std::optional<SectorHit> hit;
  int bells = 0;
  int polls = 0;
  bool keyTaken = false;
  bool modified = false;
  std::int32_t lastProgress = -1;  // the first sector of the last block shown
  Sector buffer{};
};

// The drive's sectors in order, with the hit of each distinct content found
// once: most sectors of these drives are alike.
struct PlainDrive {
  const MemoryDisk& disk;
  const PatternTable& table;
  std::map<std::vector<std::uint8_t>, std::optional<SectorHit>> known;

  std::optional<SectorHit> Search(std::int64_t sector) {
    std::vector<std::uint8_t> bytes(disk.bytes.begin() + sector * kSectorSize,
                                    disk.bytes.begin() + (sector + 1) * kSectorSize);
    auto found = known.find(bytes);
    if (found == known.end()) found = known.emplace(bytes, PlainSearchSector(table, bytes.data())).first;
    return found->second;
  }
};

// The scan as the plain rules state it, from a program standing on start.
// unread(first, n): the block is passed over unread, so it cannot fail.
using UnreadBlock = std::function<bool(std::int32_t first, int n)>;
ScanOutcome PlainScan(PlainDrive& drive, std::int32_t total, std::int32_t perTrack, std::int32_t start,
                      const Sector& startBuffer, int keyAfterPolls, const UnreadBlock& unread = {}) {
  ScanOutcome out;
  out.currentSector = start;
  out.buffer = startBuffer;
  out.modified = true;
  for (;;) {
    if (out.currentSector >= total - 1) break;
    ++out.polls;
    if (keyAfterPolls >= 0 && out.polls > keyAfterPolls) {
      out.keyTaken = true;
      break;
    }
    std::int32_t next = out.currentSector + 1;
    int n = std::min(total - next, perTrack > 0 ? std::min(perTrack, 64) : 64);
    bool fails = false;
    for (int i = 0; i < n; ++i) fails = fails || drive.disk.failRead.count(next + i);
    if (unread && unread(next, n)) fails = false;
    if (fails) {
      ++out.bells;
      break;
    }
    out.modified = false;
    out.lastProgress = next;
    for (int i = 0; i < n && !out.hit; ++i) {
      out.hit = drive.Search(next + i);
      if (out.hit) out.currentSector = next + i;
    }
    if (!out.hit) out.currentSector += n;
    std::copy_n(drive.disk.bytes.begin() + std::int64_t{out.currentSector} * kSectorSize, kSectorSize,
                out.buffer.begin());
    if (out.hit) break;
  }
  ++out.bells;
  return out;
}

// Random drives: a dull filling, a sector that may hold a hit copied near
// block and chunk boundaries, failing sectors and a key at a random poll.
struct DriveCase {
  std::int32_t total = 0;
  std::uint32_t perTrack = 0;
  std::int32_t start = 0;
  ReadAheadShape shape;
  int keyAfterPolls = -1;
  std::string typed;
};

// A drive's size, track and start, and a shape of the read-ahead.
DriveCase RandomDriveCase(Generator& generate) {
  static const std::uint32_t tracks[] = {0, 1, 5, 63, 64, 255};
  DriveCase c;
  c.total = 2 + generate.Below(generate.Below(4) ? 1500 : 6000);
  c.perTrack = generate.Below(3) ? tracks[generate.Below(6)] : static_cast<std::uint32_t>(1 + generate.Below(80));
  c.start = generate.Below(4) ? generate.Below(std::min(c.total, 40)) : generate.Below(c.total);
  c.shape.workers = generate.Below(5);
  c.shape.blocksPerChunk = 1 + generate.Below(generate.Below(2) ? 4 : 40);
  c.shape.chunks = 1 + generate.Below(6);
  c.shape.scanReads = generate.Below(2) == 0;
  return c;
}

TEST(SearchDifferential, ReadAheadScanAgreesWithThePlainOne) {
  Generator generate;
  int hits = 0, errors = 0, keys = 0, cases = 0;
  for (int round = 0; round < 400; ++round) {
    DriveCase c = RandomDriveCase(generate);
    Harness h(c.total, c.perTrack);
    std::memset(h.disk.bytes.data(), 0x2E, h.disk.bytes.size());
    std::uint8_t donor[512];
    generate.Sector(donor);
    c.typed = generate.SearchString(donor);
    PatternTable table;
    BuildPatternTable(UpCaseText(c.typed), table);
    if (table.count == 0) continue;
    const int block = c.perTrack > 0 ? std::min<int>(c.perTrack, 64) : 64;
    // Now and then the shape the scan would choose for itself.
    if (generate.Below(4) == 0) c.shape = ChooseReadAhead(BlockRun{c.start + 1, c.total, block}, 1 + generate.Below(8));

    // Where blocks and chunks meet, a sector either side; and anywhere.
    const int chunk = block * c.shape.blocksPerChunk;
    std::vector<std::int64_t> near;
    for (int k = 0; k < 3; ++k) {
      std::int64_t edge = c.start + 1 + std::int64_t{generate.Below(10)} * (generate.Below(2) ? block : chunk);
      near.push_back(edge - 1 + generate.Below(3));
      near.push_back(generate.Below(c.total));
    }
    for (std::int64_t sector : near) {
      if (sector < 0 || sector >= c.total || generate.Below(3) == 0) continue;
      if (generate.Below(2))
        std::memcpy(h.disk.Sector(sector), donor, kSectorSize);
      else
        generate.Sector(h.disk.Sector(sector));
    }
    for (int k = generate.Below(3); k > 0; --k) {
      std::int64_t sector =
          generate.Below(2) ? near[generate.Below(static_cast<int>(near.size()))] : generate.Below(c.total);
      if (sector > 0 && sector < c.total) h.disk.failRead.insert(sector + generate.Below(2));
    }
    h.disk.failRead.erase(c.start);
    h.StartUp();
    ReadSector(h.program, c.start, true);
    h.program.viewer.modified = true;
    if (generate.Below(3) == 0) c.keyAfterPolls = generate.Below(c.total / block + 2);
    h.console.keyPressedAfterPolls = c.keyAfterPolls;
    h.console.Press('x');
    h.console.polls = 0;
    h.console.screen.bells = 0;
    const std::uint8_t historyIndex = h.program.history.index;

    PlainDrive plain{h.disk, table, {}};
    ScanOutcome want = PlainScan(plain, c.total, static_cast<std::int32_t>(c.perTrack), c.start, h.program.sectorBuffer,
                                 c.keyAfterPolls);
    ScanDrive(h.program, CompileMatcher(table), c.shape);

    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(c.total) + " sectors, track " +
                 std::to_string(c.perTrack) + ", from " + std::to_string(c.start) + ", workers " +
                 std::to_string(c.shape.workers) + ", blocks per chunk " + std::to_string(c.shape.blocksPerChunk) +
                 ", chunks " + std::to_string(c.shape.chunks) + (c.shape.scanReads ? ", the scan reads too" : "") + ", key after " + std::to_string(c.keyAfterPolls) +
                 ", typed " + c.typed);
    const ViewerState& v = h.program.viewer;
    ASSERT_EQ(v.currentSector, want.currentSector);
    ASSERT_EQ(h.console.screen.bells, want.bells);
    ASSERT_EQ(h.console.polls, want.polls);
    ASSERT_EQ(h.console.keys.empty(), want.keyTaken);
    ASSERT_EQ(v.modified, want.modified);
    ASSERT_TRUE(h.program.sectorBuffer == want.buffer);
    if (want.hit) {
      EXPECT_EQ(v.cursorOffset, want.hit->offset);
      EXPECT_EQ(v.encoding, want.hit->reading);
      EXPECT_EQ(v.editMode, kCharEditing);
    } else {
      EXPECT_EQ(v.cursorOffset, 0);
    }
    if (want.keyTaken && want.lastProgress >= 0) {
      std::string progress = " " + HexLong(static_cast<std::uint32_t>(want.lastProgress)) + " (";
      EXPECT_EQ(h.console.seen.back().RowUtf8(24).substr(0, progress.size()), progress);
    }
    EXPECT_EQ(h.program.history.index, historyIndex);
    hits += want.hit.has_value();
    errors += want.bells == 2;
    keys += want.keyTaken;
    ++cases;
  }
  // Every way a scan ends must be well represented.
  EXPECT_GT(hits, cases / 5);
  EXPECT_GT(errors, cases / 20);
  EXPECT_GT(keys, cases / 20);
  EXPECT_GT(cases - hits - errors - keys, cases / 20);
}

// Drives whose map reports holes, starting and ending anywhere, with the
// bytes in them zeros. Without a key the scan ends as a reading of every
// sector would, though a block wholly in a hole is read only when a pattern
// can match in zeros, and a run of them is one step. With a key it stops on a
// sector before that end, the bytes of that sector in SectorBuffer.
TEST(SearchDifferential, ScanOverHolesAgreesWithThePlainOne) {
  Generator generate;
  int hits = 0, errors = 0, keys = 0, zeroPatterns = 0, cases = 0;
  for (int round = 0; round < 300; ++round) {
    DriveCase c = RandomDriveCase(generate);
    std::uint8_t donor[512];
    generate.Sector(donor);
    // Now and then a pattern that matches in zeros: then holes are read.
    c.typed = (generate.Below(8) ? "" : "!0|") + generate.SearchString(donor);
    PatternTable table;
    if (BuildPatternTable(UpCaseText(c.typed), table); table.count == 0) continue;
    Harness h(c.total, c.perTrack);
    std::memset(h.disk.bytes.data(), 0x2E, h.disk.bytes.size());
    for (int k = generate.Below(6); k > 0; --k) {
      std::int64_t sector = generate.Below(c.total);
      if (generate.Below(2))
        std::memcpy(h.disk.Sector(sector), donor, kSectorSize);
      else
        generate.Sector(h.disk.Sector(sector));
    }
    // Data ranges of any length apart from holes of any length; zeros between.
    std::vector<SectorRange> data;
    for (std::int64_t at = generate.Below(300); at < c.total;) {
      std::int64_t end = std::min<std::int64_t>(c.total, at + 1 + generate.Below(generate.Below(2) ? 5 : 400));
      data.push_back({at, end});
      at = end + 1 + generate.Below(generate.Below(2) ? 70 : 900);
    }
    std::vector<bool> inData(static_cast<std::size_t>(c.total));
    for (const SectorRange& range : data)
      for (std::int64_t s = range.first; s < range.end; ++s) inData[static_cast<std::size_t>(s)] = true;
    for (std::int64_t s = 0; s < c.total; ++s)
      if (!inData[static_cast<std::size_t>(s)]) std::memset(h.disk.Sector(s), 0, kSectorSize);
    for (int k = generate.Below(4); k > 0; --k) h.disk.failRead.insert(generate.Below(c.total));
    h.disk.failRead.erase(c.start);
    h.StartUp();
    h.disk.dataMap = data;
    h.disk.mapAnswerSectors = generate.Below(2) ? 0 : 1 + generate.Below(300);
    ReadSector(h.program, c.start, true);
    h.program.viewer.modified = true;
    const int block = c.perTrack > 0 ? std::min<int>(c.perTrack, 64) : 64;
    if (generate.Below(3) == 0) c.keyAfterPolls = generate.Below(c.total / block + 2);
    h.console.keyPressedAfterPolls = c.keyAfterPolls;
    h.console.Press('x');
    h.console.polls = 0;
    h.console.screen.bells = 0;

    static const Sector zeros{};
    const bool holesPass = !PlainSearchSector(table, zeros.data());
    auto unread = [&](std::int32_t first, int n) {
      if (!holesPass) return false;
      for (std::int32_t s = first; s < first + n; ++s)
        if (inData[static_cast<std::size_t>(s)]) return false;
      return true;
    };
    PlainDrive plain{h.disk, table, {}};
    ScanOutcome want = PlainScan(plain, c.total, static_cast<std::int32_t>(c.perTrack), c.start,
                                 h.program.sectorBuffer, -1, unread);
    ScanDrive(h.program, CompileMatcher(table), c.shape);

    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(c.total) + " sectors, track " +
                 std::to_string(c.perTrack) + ", from " + std::to_string(c.start) + ", workers " +
                 std::to_string(c.shape.workers) + ", blocks per chunk " + std::to_string(c.shape.blocksPerChunk) +
                 ", chunks " + std::to_string(c.shape.chunks) + (c.shape.scanReads ? ", the scan reads too" : "") + ", key after " + std::to_string(c.keyAfterPolls) +
                 ", map answers of " + std::to_string(h.disk.mapAnswerSectors) + ", typed " + c.typed);
    const ViewerState& v = h.program.viewer;
    const bool keyTaken = h.console.keys.empty();
    ASSERT_TRUE(h.program.sectorBuffer == [&] {
      Sector bytes;
      std::copy_n(h.disk.Sector(v.currentSector), kSectorSize, bytes.begin());
      return bytes;
    }());
    if (keyTaken) {
      ASSERT_GE(c.keyAfterPolls, 0);
      ASSERT_LE(v.currentSector, want.currentSector);
      ASSERT_EQ(h.console.screen.bells, 1);
      ASSERT_LE(h.console.polls, want.polls + 1);
    } else {
      ASSERT_EQ(v.currentSector, want.currentSector);
      ASSERT_EQ(h.console.screen.bells, want.bells);
      ASSERT_LE(h.console.polls, want.polls);
      ASSERT_EQ(v.modified, want.modified);
      if (want.hit) {
        EXPECT_EQ(v.cursorOffset, want.hit->offset);
        EXPECT_EQ(v.encoding, want.hit->reading);
      }
    }
    if (!holesPass) {
      ASSERT_EQ(h.console.polls, std::min(want.polls, c.keyAfterPolls >= 0 ? c.keyAfterPolls + 1 : want.polls));
    }
    hits += !keyTaken && want.hit.has_value();
    errors += !keyTaken && want.bells == 2;
    keys += keyTaken;
    zeroPatterns += !holesPass;
    ++cases;
  }
  // Every way a scan ends must be well represented.
  EXPECT_GT(hits, cases / 10);
  EXPECT_GT(errors, cases / 20);
  EXPECT_GT(keys, cases / 20);
  EXPECT_GT(zeroPatterns, cases / 20);
}

}  // namespace
}  // namespace glim2::test
