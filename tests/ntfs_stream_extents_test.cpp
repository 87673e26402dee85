// A stream's extents from its $DATA attribute: runs to drive sectors cut to
// the data size, holes and the bytes past the initialized size as zeros,
// runs that break off or leave the volume, pieces from several records, the
// streams that are refused; and
// which stream and name F2 takes from a record.
#include <gtest/gtest.h>

#include "fs/ntfs_stream_extents.h"
#include "support/ntfs_records.h"

namespace glim2::test {
namespace {

// A volume of 1000 clusters of 4096 bytes (8 drive sectors) from sector 100.
NtfsPlace Place(SectorNumber driveSectors = 100 + 8000) {
  // Cluster c begins at drive sector 100 + 8 * c, and the expected sectors below follow from that:
  // cluster 10 is at 180, 40 at 420, 50 at 500.
  NtfsPlace place;
  place.bootSector = 100;
  place.geometry.clusterBytes = 4096;
  place.geometry.clusterCount = 1000;
  // The default, 100 + 1000 * 8 = 8100, is exactly where the last cluster ends. A smaller drive
  // cuts the volume's tail off while the cluster count stays the same.
  place.totalSectors = driveSectors;
  return place;
}

// A run of `length` clusters from `vcn` at `lcn`; a hole where lcn is below 0.
NtfsRun RunAt(std::int64_t vcn, std::int64_t lcn, std::uint64_t length) { return {vcn, lcn, length, lcn < 0, false}; }

// The fields of an extent that the tables compare. Literal bytes are left out, since runs yield
// only sectors and zeros here; an extent of zeros is expected with sector 0.
struct Piece {
  FileExtent::Kind kind;
  SectorNumber sector;
  std::uint64_t bytes;
  bool operator==(const Piece&) const = default;
};

// Each row becomes a non-resident attribute, and its extents are reduced to pieces and compared in
// order. The record bytes passed are empty, because the runs already stand decoded in the
// attribute.
TEST(NtfsStreamExtents, RunsHolesAndTheInitializedSize) {
  struct Case {
    const char* what;
    std::vector<NtfsRun> runs;
    std::uint64_t dataSize, initializedSize;
    std::vector<Piece> pieces;
    // These two defaults let a row that ends normally on a whole drive leave them out.
    ExtentStop stop = ExtentStop::kNone;
    SectorNumber driveSectors = 100 + 8000;
  };
  using enum FileExtent::Kind;
  // The initialized size may fall inside a cluster: with 16384 bytes of data and 5000 initialized,
  // the sectors piece is 5000 bytes long and the zeros take the remaining 11384. Zeros from
  // neighbouring runs merge into one piece. A run that crosses the end of the volume adds nothing,
  // not even its part that fits: of clusters 999 and 1000 only the first exists, yet neither is
  // expected.
  const Case cases[] = {
      {"one run cut to the size", {RunAt(0, 10, 3)}, 3 * 4096 - 100, 3 * 4096 - 100, {{kSectors, 180, 3 * 4096 - 100}}},
      {"a hole between two runs",
       {RunAt(0, 10, 2), RunAt(2, -1, 3), RunAt(5, 50, 1)},
       6 * 4096,
       6 * 4096,
       {{kSectors, 180, 8192}, {kZeros, 0, 3 * 4096}, {kSectors, 500, 4096}}},
      {"zeros past the initialized size", {RunAt(0, 10, 4)}, 16384, 5000, {{kSectors, 180, 5000}, {kZeros, 0, 11384}}},
      {"a run wholly past it joins the zeros",
       {RunAt(0, 10, 1), RunAt(1, 20, 1), RunAt(2, -1, 1)},
       3 * 4096,
       4096,
       {{kSectors, 180, 4096}, {kZeros, 0, 8192}}},
      {"an empty stream", {}, 0, 0, {}},
      {"the runs end before the size", {RunAt(0, 10, 1)}, 8192, 8192, {{kSectors, 180, 4096}}, ExtentStop::kRunsEnd},
      {"a piece from VCN 5 belongs to another record", {RunAt(5, 10, 1)}, 8192, 8192, {}, ExtentStop::kRunsEnd},
      {"a gap in the VCNs", {RunAt(0, 10, 1), RunAt(2, 20, 1)}, 3 * 4096, 3 * 4096, {{kSectors, 180, 4096}},
       ExtentStop::kRunsEnd},
      {"a run past the cluster count",
       {RunAt(0, 10, 1), RunAt(1, 999, 2)},
       3 * 4096,
       3 * 4096,
       {{kSectors, 180, 4096}},
       ExtentStop::kRunOutsideVolume},
      {"a run past the drive's end", {RunAt(0, 998, 2)}, 8192, 8192, {}, ExtentStop::kRunOutsideVolume, 100 + 7990},
      {"a hole past the volume is only zeros", {RunAt(0, -1, 5000)}, 8192, 8192, {{kZeros, 0, 8192}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NtfsAttribute a;
    a.type = ntfs_type::kData;
    a.nonResident = true;
    a.runs.runs = c.runs;
    a.dataSize = c.dataSize;
    a.initializedSize = c.initializedSize;
    NtfsStreamExtents got = NtfsStreamExtentsOf({}, a, Place(c.driveSectors));
    EXPECT_EQ(got.refusal, NtfsStreamRefusal::kNone);
    // The size reported is the attribute's, even when the extents stop short of it: one 4096-byte
    // run under a size of 8192 still gives 8192.
    EXPECT_EQ(got.size, c.dataSize);
    std::vector<Piece> pieces;
    for (const FileExtent& e : got.extents) pieces.push_back({e.kind, e.sector, e.bytes});
    EXPECT_EQ(pieces, c.pieces);
    // A stop keeps the extents found before it, so both the pieces and the reason are checked.
    EXPECT_EQ(got.stop, c.stop);
  }
}

// Pieces that an attribute list spreads over records, given in any order.
TEST(NtfsStreamExtents, PiecesJoinInVcnOrder) {
  auto piece = [](std::int64_t startVcn, std::vector<NtfsRun> runs, std::uint64_t dataSize) {
    NtfsAttribute a;
    a.type = ntfs_type::kData;
    a.nonResident = true;
    a.startVcn = startVcn;
    // The last VCN is inclusive: a run at VCN 2 of length 1 ends at 2 + 1 - 1 = 2. It has to be
    // worked out before the runs are moved from, and an empty list has no last run to ask.
    a.lastVcn = runs.empty() ? startVcn : runs.back().vcn + static_cast<std::int64_t>(runs.back().length) - 1;
    a.runs.runs = std::move(runs);
    a.dataSize = a.initializedSize = dataSize;
    return a;
  };
  // Only the piece at VCN 0 carries the sizes; the others hold 0.
  NtfsAttribute whole = JoinedStream(
      {piece(3, {RunAt(3, 40, 1)}, 0), piece(0, {RunAt(0, 10, 2), RunAt(2, -1, 1)}, 4 * 4096), piece(4, {}, 0)});
  // The sizes come from the piece at VCN 0 although it is given second.
  EXPECT_EQ(whole.dataSize, 4u * 4096);
  NtfsStreamExtents got = NtfsStreamExtentsOf({}, whole, Place());
  std::vector<Piece> pieces;
  for (const FileExtent& e : got.extents) pieces.push_back({e.kind, e.sector, e.bytes});
  // VCNs 0 to 3 fill the 4 * 4096 bytes exactly, so the empty piece at VCN 4 neither adds an
  // extent nor causes a stop.
  EXPECT_EQ(pieces, (std::vector<Piece>{{FileExtent::kSectors, 180, 8192},
                                        {FileExtent::kZeros, 0, 4096},
                                        {FileExtent::kSectors, 420, 4096}}));
  EXPECT_EQ(got.stop, ExtentStop::kNone);
  // A piece missing in the middle leaves a gap that stops the save there.
  got = NtfsStreamExtentsOf({}, JoinedStream({piece(0, {RunAt(0, 10, 2)}, 4 * 4096), piece(3, {RunAt(3, 40, 1)}, 0)}),
                            Place());
  // Only the run over VCNs 0 and 1 is left; VCN 2 is in no piece, so the run at VCN 3 is not
  // reached.
  EXPECT_EQ(got.extents.size(), 1u);
  EXPECT_EQ(got.stop, ExtentStop::kRunsEnd);
}

TEST(NtfsStreamExtents, ResidentValuesAndRefusals) {
  // The value lies at offset 8 and is 5 bytes long; the zeros on both sides would show in the
  // result if either number were ignored.
  const Bytes record = {0, 0, 0, 0, 0, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0};
  NtfsAttribute resident;
  resident.type = ntfs_type::kData;
  resident.valueOffset = 8;
  resident.valueLength = 5;
  // No volume is given: a resident value is copied from the record, so there are no clusters to
  // place.
  NtfsStreamExtents got = NtfsStreamExtentsOf(record, resident, std::nullopt);
  ASSERT_EQ(got.extents.size(), 1u);
  EXPECT_EQ(got.extents[0].kind, FileExtent::kBytes);
  EXPECT_EQ(std::string(got.extents[0].literal.begin(), got.extents[0].literal.end()), "hello");
  EXPECT_EQ(got.size, 5u);

  NtfsAttribute runs;
  runs.nonResident = true;
  runs.runs.runs = {RunAt(0, 10, 1)};
  runs.dataSize = runs.initializedSize = 4096;
  struct Case {
    const char* what;
    // A reference to one of the two attributes above, which outlive the loop.
    const NtfsAttribute& attribute;
    std::uint16_t flags;
    bool volumeKnown;
    NtfsStreamRefusal refusal;
  };
  for (const Case& c : {Case{"compressed", runs, 0x0001, true, NtfsStreamRefusal::kCompressed},
                        Case{"encrypted", runs, 0x4000, true, NtfsStreamRefusal::kEncrypted},
                        Case{"encrypted and resident", resident, 0x4000, true, NtfsStreamRefusal::kEncrypted},
                        Case{"sparse is no refusal", runs, 0x8000, true, NtfsStreamRefusal::kNone},
                        Case{"runs without the volume", runs, 0, false, NtfsStreamRefusal::kNoVolume},
                        Case{"a resident value without it", resident, 0, false, NtfsStreamRefusal::kNone}}) {
    SCOPED_TRACE(c.what);
    // The flags are set on a copy, so that one row's flags do not carry over to the next row
    // sharing the attribute.
    NtfsAttribute a = c.attribute;
    a.flags = c.flags;
    NtfsStreamExtents found =
        NtfsStreamExtentsOf(record, a, c.volumeKnown ? std::optional(Place()) : std::nullopt);
    EXPECT_EQ(found.refusal, c.refusal);
    // A refusal comes with no extents at all, and a stream that is accepted here has at least one.
    EXPECT_EQ(found.extents.empty(), c.refusal != NtfsStreamRefusal::kNone);
  }
}

TEST(NtfsStreamExtents, TheStreamAndTheNameF2Takes) {
  const Bytes data = ResidentAttribute(0x80, {1, 2, 3});
  const Bytes named = ResidentAttribute(0x80, {4}, u"поток");
  const Bytes dos = ResidentAttribute(0x30, FileNameValue(5, 5, 3, u"DOKUME~1.TXT", 2));
  const Bytes win32 = ResidentAttribute(0x30, FileNameValue(5, 5, 3, u"Документ.txt", 1));
  const Bytes posix = ResidentAttribute(0x30, FileNameValue(5, 5, 3, u"документ.txt", 0));
  const Bytes both = ResidentAttribute(0x30, FileNameValue(5, 5, 3, u"README.TXT", 3));
  struct Case {
    const char* what;
    std::vector<Bytes> attributes;
    int selected;
    // An index into the row's attribute list, as is the selected one.
    int stream;  // the attribute F2 takes; -1 none
    std::u16string name;  // empty: none
  };
  // Index 0 is often a $FILE_NAME, so selecting it does not choose a stream and the unnamed one is
  // looked for. A named stream is taken only when it is itself selected, hence -1 in the last row.
  // Names go by namespace, not by their order in the record.
  const Case cases[] = {
      {"Win32 before DOS, the unnamed stream", {dos, win32, named, data}, 0, 3, u"Документ.txt"},
      {"a selected named stream", {win32, named, data}, 1, 1, u"Документ.txt"},
      {"POSIX before DOS", {dos, posix, data}, 2, 2, u"документ.txt"},
      {"Win32+DOS before POSIX", {posix, both, data}, 0, 2, u"README.TXT"},
      {"DOS alone", {dos, data}, 0, 1, u"DOKUME~1.TXT"},
      {"no $FILE_NAME, only a named stream", {named}, 0, 0, u""},
      {"not selected, no unnamed stream", {win32, named}, 0, -1, u"Документ.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes r = FileRecord(1024, c.attributes);
    // Fixups come before decoding, and the same bytes are later passed with the record to read the
    // name.
    ApplyFixups(r);
    NtfsRecord record = DecodeNtfsRecord(r);
    const NtfsAttribute* stream = StreamToSave(record, c.selected);
    // The subtraction holds only because the pointer returned points into the record's own
    // attribute vector.
    EXPECT_EQ(stream ? stream - record.attributes.data() : -1, c.stream);
    std::optional<std::vector<std::uint16_t>> name = NtfsRecordName(r, record);
    // No name and an empty name compare equal here.
    EXPECT_EQ(name.value_or(std::vector<std::uint16_t>{}), std::vector<std::uint16_t>(c.name.begin(), c.name.end()));
  }
}

// A run list whose second LCN falls below 0 stops there; the save names that
// reason, not runs that ended before the size.
TEST(NtfsStreamExtents, ARunBelowLcn0IsNamed) {
  // 1 cluster at LCN 10, then 1 at 10 - 16.
  const std::vector<std::uint8_t> runs = {0x11, 1, 10, 0x11, 1, 0xF0, 0};
  NtfsAttribute a;
  a.type = ntfs_type::kData;
  a.nonResident = true;
  a.runs = DecodeRunList(runs, 0, 1000);
  // Two clusters are asked for and one is decoded, so without the negative LCN flag this would
  // look like runs that merely ended early.
  a.dataSize = a.initializedSize = 8192;
  ASSERT_TRUE(a.runs.negativeLcn);
  NtfsStreamExtents got = NtfsStreamExtentsOf({}, a, Place());
  ASSERT_EQ(got.extents.size(), 1u);
  EXPECT_EQ(got.extents[0].sector, 180);
  EXPECT_EQ(got.stop, ExtentStop::kRunNegativeLcn);
  // Joined from pieces, the piece that broke off says so still.
  NtfsAttribute first = a, second;
  // Each piece's list is decoded from its own start VCN, and its first LCN step counts from 0
  // again: 20 here means LCN 20.
  second.startVcn = 1;
  second.nonResident = true;
  second.runs = DecodeRunList(std::vector<std::uint8_t>{0x11, 1, 20, 0}, 1, 1000);
  first.runs = DecodeRunList(std::vector<std::uint8_t>{0x11, 1, 10, 0}, 0, 1000);
  // Three clusters against the two that the sound pieces supply, so that joining them still stops,
  // but with the plain reason.
  first.dataSize = first.initializedSize = 3 * 4096;
  NtfsAttribute bad = second;
  // 0xF0 is -16 as a signed byte, so this list goes below 0 at its very first run.
  bad.runs = DecodeRunList(std::vector<std::uint8_t>{0x11, 1, 0xF0, 0}, 1, 1000);
  EXPECT_EQ(NtfsStreamExtentsOf({}, JoinedStream({first, bad}), Place()).stop, ExtentStop::kRunNegativeLcn);
  EXPECT_EQ(NtfsStreamExtentsOf({}, JoinedStream({first, second}), Place()).stop, ExtentStop::kRunsEnd);
}

}  // namespace
}  // namespace glim2::test
