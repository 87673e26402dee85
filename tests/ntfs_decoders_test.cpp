// The NTFS decoders on records built field by field: the update sequence,
// run lists, attributes, file names, times and index nodes, good and
// damaged. Real volumes are in ntfs_views_test.cpp.
#include <gtest/gtest.h>

#include "base/cp866.h"
#include "disk/memory_disk.h"
#include "fs/lznt1.h"
#include "fs/ntfs_index.h"
#include "fs/ntfs_mft.h"
#include "fs/ntfs_record.h"
#include "fs/ntfs_volume.h"
#include "support/ntfs_records.h"

namespace glim2::test {
namespace {

// The decoders hand back text in CP866 while the literals in these tests are UTF-8, so names and
// problems go through here before they are compared.
std::string Utf8(const std::string& cp866) { return StreamUtf8FromCp866(cp866); }

// Puts "|" after each problem, so one string comparison checks the number, the order and the
// wording of the problems at once. An empty list gives "".
std::string Joined(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& p : problems) text += Utf8(p) + "|";
  return text;
}

TEST(NtfsFixups, RestoreTheSavedWordsAndTellWhatDoesNotMatch) {
  // The damage is done after the record is protected, so it hits the stored form. In the header,
  // offset 4 holds where the array starts and offset 6 its count of words. A record of 1024 bytes
  // has two strides of 512 and needs 3 words, one check word and two saved ones; 9 words would
  // suit 4096 bytes. An array of 3 words at 1020 would end at 1026, past the record.
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    bool inRange;
    // Strides counted from 0: the word at 1022 closes the second stride, hence {1}.
    std::vector<std::uint32_t> mismatched;
  };
  const Case cases[] = {
      {"as stored", [](Bytes&) {}, true, {}},
      {"a torn second stride", [](Bytes& r) { r[1022] = 0x99; }, true, {1}},
      {"the array past the record", [](Bytes& r) { PutLe(r, 4, 2, 1020); }, false, {}},
      {"no array", [](Bytes& r) { PutLe(r, 6, 2, 0); }, false, {}},
      {"an array for another record size", [](Bytes& r) { PutLe(r, 6, 2, 9); }, false, {}},
      {"the array inside the signature", [](Bytes& r) { PutLe(r, 4, 2, 2); }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes r(1024, 0x5A);
    ProtectRecord(r, 0x30);
    c.damage(r);
    FixupResult result = ApplyFixups(r);
    EXPECT_EQ(result.inRange, c.inRange);
    EXPECT_EQ(result.mismatched, c.mismatched);
    // This holds for the torn record too: a mismatch in the second stride must not keep the first
    // one from being restored. Where the array is out of range, the contents are left unchecked.
    if (c.inRange) {
      EXPECT_EQ(r[510], 0x5A) << "the saved word is back";
    }
    // Problems are told in two cases, an array out of range or a stride that does not match, and
    // the list must be empty otherwise.
    EXPECT_EQ(FixupProblems(result).empty(), c.inRange && c.mismatched.empty());
  }
}

TEST(NtfsRunLists, DecodeRunsAndStopAtWhatIsWrong) {
  // The low half of a run's header byte is the number of length bytes, the high half the number of
  // offset bytes, with 8 the most for either. In 0x21, 0x18, 0x34, 0x56 one byte gives the length
  // 0x18 and two give the LCN 0x5634. Offsets are signed and count from the previous run's LCN:
  // 16, then 0xF8 (-8), gives 8. A hole has no offset bytes and leaves that base as it was.
  struct Case {
    const char* what;
    Bytes bytes;
    // With 0 the runs are not held against a volume size, so LCN 0x5634 passes. With 20, the run
    // of 8 clusters from 16 would end at 24 and is marked outside, but it stays in the list and
    // decoding goes on: the next run, at 17, is inside.
    std::uint64_t clusterCount;
    // Runs decoded before the fault are expected to survive it: with the LCN going from 16 by -32
    // to -16, the first run is still returned.
    std::vector<NtfsRun> runs;  // vcn, lcn, length, sparse, outside
    const char* problem;        // "" for none
  };
  const Case cases[] = {
      {"one run", {0x21, 0x18, 0x34, 0x56, 0x00}, 0, {{10, 0x5634, 0x18, false, false}}, ""},
      {"a run back before the first",
       {0x11, 4, 0x10, 0x11, 2, 0xF8, 0},
       0,
       {{10, 16, 4, false, false}, {14, 8, 2, false, false}},
       ""},
      {"a hole, then clusters",
       {0x01, 5, 0x11, 3, 0x20, 0},
       0,
       {{10, 0, 5, true, false}, {15, 32, 3, false, false}},
       ""},
      {"eight bytes of length", {0x18, 1, 0, 0, 0, 0, 0, 0, 0, 0x10, 0}, 0, {{10, 16, 1, false, false}}, ""},
      {"nine bytes of offset", {0x91, 4}, 0, {}, "Неверный байт заголовка отрезка: 145|"},
      {"nine bytes of length", {0x19, 4}, 0, {}, "Неверный байт заголовка отрезка: 25|"},
      {"no length", {0x10, 4, 0}, 0, {}, "Неверный байт заголовка отрезка: 16|"},
      {"a length of 0", {0x11, 0, 0x10, 0}, 0, {}, "Неверная длина отрезка|"},
      {"a negative length", {0x11, 0xFF, 0x10, 0}, 0, {}, "Неверная длина отрезка|"},
      {"an LCN below 0", {0x11, 4, 0x10, 0x11, 2, 0xE0, 0}, 0, {{10, 16, 4, false, false}}, "LCN отрезка отрицателен|"},
      {"cut by the attribute's end", {0x11, 4}, 0, {}, "Отрезок выходит за конец атрибута|"},
      {"no end mark",
       {0x11, 4, 0x10},
       0,
       {{10, 16, 4, false, false}},
       "Список отрезков не закончен до конца атрибута|"},
      {"past the volume",
       {0x11, 8, 0x10, 0x11, 1, 0x01, 0},
       20,
       {{10, 16, 8, false, true}, {18, 17, 1, false, false}},
       "Отрезок выходит за пределы тома|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list starts at VCN 10, not 0, so the VCNs in the table show that the start is added and
    // then grows by each run's length, holes included.
    NtfsRunList list = DecodeRunList(c.bytes, 10, c.clusterCount);
    // Stops the test on a wrong count, since the loop below indexes both lists by the same number.
    ASSERT_EQ(list.runs.size(), c.runs.size());
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(list.runs[i].vcn, c.runs[i].vcn) << i;
      EXPECT_EQ(list.runs[i].length, c.runs[i].length) << i;
      EXPECT_EQ(list.runs[i].sparse, c.runs[i].sparse) << i;
      EXPECT_EQ(list.runs[i].outside, c.runs[i].outside) << i;
      // A hole has no place on the volume; the 0 in the table's LCN column merely fills the field
      // and is not compared.
      if (!c.runs[i].sparse) {
        EXPECT_EQ(list.runs[i].lcn, c.runs[i].lcn) << i;
      }
    }
    EXPECT_EQ(Joined(list.problems), c.problem);
  }
}

// LZNT1 units: what each gives, zeros past every short chunk and past the
// last; data that breaks the format is refused.
TEST(Lznt1, UnitsDecompressOrAreRefused) {
  using B = std::vector<std::uint8_t>;
  // Literals "abc", then a reference 3 back of 9 bytes (4 distance bits at position 3).
  const B abc = {0x08, 'a', 'b', 'c', 0x06, 0x20};
  // Puts the two-byte chunk header before the data, low byte first: the low 12 bits are the data
  // size less 1, and 0xB000 marks a compressed chunk. The 6 bytes of abc give 5, so the header is
  // 0x05, 0xB0. The chunk must not be empty, or the size less 1 would wrap.
  auto compressed = [](const B& chunk) {
    B out = {static_cast<std::uint8_t>(chunk.size() - 1), static_cast<std::uint8_t>(0xB0 | (chunk.size() - 1) >> 8)};
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
  };
  B twice = compressed(abc);
  const B second = compressed(abc);
  twice.insert(twice.end(), second.begin(), second.end());
  // Header 0x3FFF: the top bit is clear, so the data is stored as it is, and the low 12 bits give
  // 0xFFF + 1 = 4096 bytes, a full chunk.
  B stored = {0xFF, 0x3F};
  for (int i = 0; i < 4096; ++i) stored.push_back(static_cast<std::uint8_t>(i * 7));
  struct Case {
    const char* what;
    B in;
    bool whole;
    std::vector<std::pair<std::size_t, std::string>> text;  // where each text stands in the 8 KiB
  };
  const Case cases[] = {
      {"one chunk", compressed(abc), true, {{0, "abcabcabcabc"}}},
      {"two chunks: the second at 4096", twice, true, {{0, "abcabcabcabc"}, {4096, "abcabcabcabc"}}},
      {"the end mark", {0, 0, 0x41, 0x42}, true, {}},
      {"a reference before the start", compressed({0x01, 0x00, 0x00}), false, {}},
      {"a reference past the chunk's start", compressed({0x02, 'a', 0x00, 0x10}), false, {}},
      {"a chunk past the bytes given", {0x10, 0xB0, 0x00}, false, {}},
      {"a stored chunk", stored, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled with 0xEE, not 0, so that a byte the decompressor fails to write or to clear shows up
    // in the comparison with the zeroed expectation.
    B out(8192, 0xEE);
    ASSERT_EQ(Lznt1Decompress(c.in, out), c.whole);
    // For a refused unit just the return value is checked; what is left in the output is not part
    // of the expectation.
    if (!c.whole) continue;
    B want(8192, 0);
    for (const auto& [at, text] : c.text)
      std::copy(text.begin(), text.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
    // The stored chunk has no text in the table: its expected bytes are its own data after the two
    // header bytes, and the second 4096 bytes stay zero.
    if (c.in == stored) std::copy(stored.begin() + 2, stored.end(), want.begin());
    EXPECT_EQ(out, want);
  }
}

TEST(NtfsRecords, AHealthyRecordWithItsAttributes) {
  Bytes si(0x48);
  PutLe(si, 0x00, 8, 125963012960000000ull);
  PutLe(si, 0x20, 4, 0x21);
  // The flags value 3 sets both in use and directory, which the two checks below rely on; 42 is
  // the record's own number.
  Bytes r = FileRecord(1024,
                       {ResidentAttribute(0x10, si), ResidentAttribute(0x30, FileNameValue(5, 5, 3000, u"привет.txt")),
                        NonResidentAttribute(0x80, {0x11, 3, 0x40, 0x11, 2, 0x01, 0x01, 1, 0}, 20000, u"поток")},
                       3, 42);
  // Fixups come before decoding: until then the last two bytes of each 512-byte stride hold the
  // check word in place of the record's data.
  ASSERT_TRUE(ApplyFixups(r).mismatched.empty());
  NtfsRecord rec = DecodeNtfsRecord(r, 1000);
  EXPECT_EQ(Joined(rec.problems), "");
  EXPECT_EQ(rec.signature, "FILE");
  EXPECT_EQ(rec.lsn, 0x1122334455ull);
  EXPECT_TRUE(rec.InUse());
  EXPECT_TRUE(rec.Directory());
  EXPECT_TRUE(rec.BaseRecord());
  EXPECT_EQ(rec.recordNumber, 42u);
  ASSERT_EQ(rec.attributes.size(), 3u);
  EXPECT_EQ(NtfsAttributeName(rec.attributes[0].type), "$STANDARD_INFORMATION");
  EXPECT_EQ(NtfsAttributeName(rec.attributes[2].type), "$DATA");
  // A type without a known name gives an empty string, not an error.
  EXPECT_EQ(NtfsAttributeName(0x77), "");
  std::optional<NtfsStandardInformation> info = DecodeStandardInformation(ResidentValue(r, rec.attributes[0]));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fileAttributes, 0x21u);
  std::optional<NtfsFileName> name = DecodeFileName(ResidentValue(r, rec.attributes[1]));
  ASSERT_TRUE(name);
  EXPECT_EQ(Utf8(name->name), "привет.txt");
  EXPECT_EQ(name->parent.record, 5u);
  EXPECT_EQ(name->dataSize, 3000u);
  const NtfsAttribute& data = rec.attributes[2];
  EXPECT_TRUE(data.nonResident);
  EXPECT_EQ(Utf8(data.name), "поток");
  EXPECT_EQ(data.Size(), 20000u);
  // The run list has two runs with clusters and a hole. The second run's offset of 1 counts from
  // 0x40, so it starts at 0x41 and overlaps the first: one LCN may stand for two places in the
  // stream.
  ASSERT_EQ(data.runs.runs.size(), 3u);
  EXPECT_EQ(data.runs.runs[1].lcn, 0x41);
  // Clusters 0 to 2 of the stream (of 4096 bytes) are 64 to 66, 3 and 4 are 65 and 66, 5 is a hole.
  EXPECT_EQ(VolumeByteOf(data.runs.runs, 4096, 5000), std::optional<std::uint64_t>(65 * 4096 + 904));
  // The first cluster of the second run, one byte in. Byte 5000 above also lands in LCN 65, but by
  // way of the first run, so the lookup has to go by VCN.
  EXPECT_EQ(VolumeByteOf(data.runs.runs, 4096, 3 * 4096 + 1), std::optional<std::uint64_t>(0x41 * 4096 + 1));
  EXPECT_EQ(VolumeByteOf(data.runs.runs, 4096, 5 * 4096), std::nullopt) << "a hole";
  // The runs cover 6 clusters, VCN 0 to 5, so VCN 6 is the first one beyond them.
  EXPECT_EQ(VolumeByteOf(data.runs.runs, 4096, 6 * 4096), std::nullopt) << "past the runs";
}

TEST(NtfsRecords, DamagedRecordsSayWhatIsWrongAndReadNothingOutside) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    // How many attributes are still returned. A bad attribute length ends the walk there, as the
    // next attribute cannot be found without it. A bad name, value or run list stays a matter of
    // its own attribute, which is kept, and the walk goes on.
    std::size_t attributes;
    const char* problem;
  };
  // The first attribute stands at 0x38, the second after its 0x60 bytes, the end mark after its 0x58.
  const Case cases[] = {
      {"a zero attribute length", [](Bytes& r) { PutLe(r, 0x38 + 4, 4, 0); }, 0,
       "Неверная длина атрибута 0 (смещение 56)|"},
      {"an attribute past the record", [](Bytes& r) { PutLe(r, 0x98 + 4, 4, 0x7000); }, 1,
       "Атрибут выходит за конец записи (смещение 152)|"},
      {"the first attribute in the header", [](Bytes& r) { PutLe(r, 0x14, 2, 0x20); }, 0,
       "Первый атрибут внутри заголовка|"},
      {"a name past the attribute", [](Bytes& r) { r[0x98 + 9] = 200; }, 2,
       "Имя атрибута выходит за его конец (смещение 152)|"},
      {"a value past the attribute", [](Bytes& r) { PutLe(r, 0x38 + 0x10, 4, 0x400); }, 2,
       "Значение атрибута выходит за его конец (смещение 56)|"},
      {"no end mark, bytes to the record's end", [](Bytes& r) { std::fill(r.begin() + 0x98 + 0x58, r.end(), 0x08); }, 2,
       "Атрибут выходит за конец записи (смещение 240)|"},
      {"runs outside the attribute", [](Bytes& r) { PutLe(r, 0x98 + 0x20, 2, 0x300); }, 2,
       "Список отрезков вне атрибута (смещение 152)|"},
      {"no signature", [](Bytes& r) { r[0] = 'B'; }, 2, "Нет сигнатуры FILE|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes r = FileRecord(1024, {ResidentAttribute(0x30, FileNameValue(5, 5, 0, u"a.b")),
                                NonResidentAttribute(0x80, {0x11, 3, 0x40, 0}, 100, u"stream")});
    ASSERT_TRUE(ApplyFixups(r).inRange);
    // Done after the fixups, so the damaged bytes reach the decoder as written and a problem can
    // come from nothing but the field changed.
    c.damage(r);
    NtfsRecord rec = DecodeNtfsRecord(r);
    EXPECT_EQ(rec.attributes.size(), c.attributes);
    EXPECT_EQ(Joined(rec.problems), c.problem);
  }
  // With a single attribute the end mark stands at 0x98. The span is cut 2 bytes into that 4-byte
  // mark, so the used size in the header is larger than the span and no end mark can be read. The
  // decoder must go by the span's size, not by the buffer behind it.
  Bytes r = FileRecord(1024, {ResidentAttribute(0x30, FileNameValue(5, 5, 0, u"a.b"))});
  ASSERT_TRUE(ApplyFixups(r).inRange);
  EXPECT_EQ(Joined(DecodeNtfsRecord(std::span(r).first(0x98 + 2)).problems),
            "Занятый размер больше записи|Нет конца списка атрибутов|")
      << "a record cut before its end mark";
}

TEST(NtfsRecords, FileNamesAttributeListsAndTimes) {
  // A file reference keeps the record number in its low 48 bits and the sequence number in the top
  // 16. This number needs more than 32 bits, so a decoder that cuts it short fails here.
  Bytes good = FileNameValue(0x123456789Aull, 7, 1, u"Ж");
  EXPECT_EQ(DecodeFileName(good)->parent.record, 0x123456789Aull);
  EXPECT_EQ(DecodeFileName(good)->parent.sequence, 7);
  EXPECT_EQ(Utf8(DecodeFileName(FileNameValue(1, 1, 1, u"a\u20ACb\ab"))->name), "a?b?b") << "lacking and controls";
  Bytes longName = good;
  // Byte 0x40 is the name's length in UTF-16 units and the name starts at 0x42. One unit ends at
  // 0x44, where the value ends; a length of 2 would need 0x46.
  longName[0x40] = 2;
  EXPECT_FALSE(DecodeFileName(longName)) << "a name past the value";
  // One byte short of the 0x42 that come before the name.
  EXPECT_FALSE(DecodeFileName(Bytes(0x41)));

  Bytes list(0x20 * 2);
  PutLe(list, 0x00, 4, 0x80);
  PutLe(list, 0x04, 2, 0x20);
  PutLe(list, 0x10, 8, 77 | std::uint64_t{2} << 48);
  PutLe(list, 0x20 + 0x04, 2, 0);  // a zero length would loop for ever
  NtfsAttributeList decoded = DecodeAttributeList(list);
  // The entry before the faulty one is kept, and the problem gives the offset of the bad one, 0x20
  // = 32. The reference's top 16 bits, here 2, must not leak into the record number 77.
  ASSERT_EQ(decoded.entries.size(), 1u);
  EXPECT_EQ(decoded.entries[0].record.record, 77u);
  EXPECT_EQ(Joined(decoded.problems), "Неверная длина элемента списка атрибутов (смещение 32)|");

  struct Time {
    std::uint64_t filetime;
    NtfsTime t;
  };
  // The values are counts of 100 ns since the start of 1601. The dates try the leap year rules:
  // 2000 has a 29 February and 1900 has none. 94405824000000000 / 864000000000 is 109266 days,
  // which is 1 March 1900; taking 1900 for a leap year would give 29 February.
  const Time times[] = {{0, {1601, 1, 1, 0, 0, 0}},
                        {116444736000000000ull, {1970, 1, 1, 0, 0, 0}},
                        {125963012960000000ull, {2000, 2, 29, 12, 34, 56}},
                        {133801631990000000ull, {2024, 12, 31, 23, 59, 59}},
                        {94405824000000000ull, {1900, 3, 1, 0, 0, 0}}};
  for (const Time& c : times) {
    NtfsTime t = NtfsTimeOf(c.filetime);
    EXPECT_EQ(std::vector<std::int64_t>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<std::int64_t>({c.t.year, c.t.month, c.t.day, c.t.hour, c.t.minute, c.t.second}))
        << c.filetime;
  }
}

TEST(NtfsIndex, EntriesInOrderThenTheDeletedOnesInTheSlack) {
  Bytes a = IndexEntry(40, FileNameValue(5, 5, 10, u"alpha"));
  Bytes b = IndexEntry(41, FileNameValue(5, 5, 20, u"бета"), 0, 3);
  // The last entry has no key but may still lead to a child node, here VCN 4.
  Bytes last = IndexEntry(0, {}, 2, 4);
  Bytes gone = IndexEntry(42, FileNameValue(5, 5, 30, u"gone.txt"));
  Bytes r = IndexRecord(4096, 2, {a, b, last});
  // Takes the check words out first, so the slack can be written as plain data. The record is
  // protected again below, once the remains are in place; otherwise a copy that crosses the end of
  // a stride would overwrite a check word and lose its own bytes there.
  ApplyFixups(r);
  // The deleted entry stands 16 bytes past the last one, then a copy of a
  // live one, as moving the entries up leaves it, which is no deleted file.
  const std::size_t slack = 0x40 + a.size() + b.size() + last.size() + 16;
  std::copy(gone.begin(), gone.end(), r.begin() + static_cast<std::ptrdiff_t>(slack));
  std::copy(a.begin(), a.end(), r.begin() + static_cast<std::ptrdiff_t>(slack + gone.size()));
  // Then a key alone, whose header an entry moved up over: a name in the same folder.
  Bytes key = FileNameValue(5, 5, 7, u"ключ.txt");
  std::copy(key.begin(), key.end(), r.begin() + static_cast<std::ptrdiff_t>(slack + gone.size() + a.size()));
  ProtectRecord(r, 0x28);
  ASSERT_TRUE(ApplyFixups(r).mismatched.empty());
  NtfsIndexRecord rec = DecodeIndexRecord(r);
  EXPECT_EQ(Joined(rec.node.problems), "");
  EXPECT_EQ(rec.vcn, 2);
  // Three live entries and two deleted ones, the latter after the former. The copy of the live
  // entry is left out, which is why the index 4 below is the bare key and not that copy.
  ASSERT_EQ(rec.node.entries.size(), 5u);
  EXPECT_EQ(rec.node.entries[0].file.record, 40u);
  EXPECT_EQ(Utf8(rec.node.entries[1].key->name), "бета");
  EXPECT_EQ(rec.node.entries[1].subNode, std::optional<std::int64_t>(3));
  EXPECT_TRUE(rec.node.entries[2].Last());
  EXPECT_FALSE(rec.node.entries[2].key);
  EXPECT_EQ(rec.node.entries[2].subNode, std::optional<std::int64_t>(4));
  EXPECT_TRUE(rec.node.entries[3].deleted);
  EXPECT_EQ(Utf8(rec.node.entries[3].key->name), "gone.txt");
  EXPECT_FALSE(rec.node.entries[3].headerLost);
  // With its entry header overwritten, this name is recovered from the key alone, and headerLost
  // tells the caller not to rely on what the header would have held.
  EXPECT_TRUE(rec.node.entries[4].deleted && rec.node.entries[4].headerLost);
  EXPECT_EQ(Utf8(rec.node.entries[4].key->name), "ключ.txt");

  // Offsets in the damage: the first entry is at 0x40 with its length at +8, and the node header
  // at 0x18 starts with the offset of the entries, followed at 0x1C by the index length. The first
  // is counted from the node header, so 8 points inside its 16 bytes. An index length that is too
  // large is told, yet the entries are still read up to the last one.
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    std::size_t entries;
    const char* problem;
  };
  const Case cases[] = {
      {"an entry length of 0", [](Bytes& x) { PutLe(x, 0x40 + 8, 2, 0); }, 0,
       "Неверная длина элемента индекса 0 (смещение 64)|"},
      {"an entry past the node", [](Bytes& x) { PutLe(x, 0x40 + 8, 2, 0x1000); }, 0,
       "Элемент индекса выходит за конец узла (смещение 64)|"},
      {"entries inside the node header", [](Bytes& x) { PutLe(x, 0x18, 4, 8); }, 0,
       "Элементы индекса вне узла (смещение 24)|"},
      {"an index length past the record", [](Bytes& x) { PutLe(x, 0x1C, 4, 0x10000); }, 3,
       "Длина индекса выходит за конец записи (смещение 24)|"},
      {"no signature", [](Bytes& x) { x[0] = 'X'; }, 3, "Нет сигнатуры INDX|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes x = IndexRecord(4096, 0, {a, b, last});
    ASSERT_TRUE(ApplyFixups(x).inRange);
    c.damage(x);
    NtfsIndexRecord damaged = DecodeIndexRecord(x);
    EXPECT_EQ(Joined(damaged.node.problems), c.problem);
    std::size_t live = 0;
    // Counts live entries alone, so names found again among the remains do not change the result.
    for (const NtfsIndexEntry& e : damaged.node.entries) live += !e.deleted;
    EXPECT_EQ(live, c.entries);
  }
}

TEST(NtfsVolume, GeometryFromTheBootSector) {
  struct Case {
    const char* what;
    std::uint16_t bytesPerSector;
    // A value with the top bit set is mostly a negative power of two, but the unit differs. In
    // perCluster, 0xF4 (-12) is 2^12 sectors, or 2 MiB; in the record fields it is 2^12 bytes. 128
    // sectors per cluster is still a plain count. A positive record size counts clusters, so 8
    // clusters of 512 bytes make 4096.
    std::uint8_t perCluster, perFileRecord, perIndexRecord;
    // The total is in sectors, the MFT's place in clusters: 64 sectors at 8 a cluster are clusters
    // 0 to 7, so an MFT at cluster 8 is past the end.
    std::uint64_t total, mft;
    std::uint64_t clusterBytes;
    std::uint32_t fileRecord, indexRecord;
    // Not the same as all sizes being known: a file record size of 128 bytes is refused and comes
    // back as 0, yet the volume still counts as usable.
    bool usable;
  };
  const Case cases[] = {
      {"4 KiB clusters", 512, 8, 0xF6, 1, 20000, 4, 4096, 1024, 4096, true},
      {"64 KiB clusters", 512, 128, 0xF6, 0xF4, 200000, 4, 65536, 1024, 4096, true},
      {"2 MiB clusters, a negative shift", 512, 0xF4, 0xF4, 0xF4, 1 << 20, 1, 2 << 20, 4096, 4096, true},
      {"4 MiB clusters", 512, 0xF3, 0xF6, 1, 1 << 22, 1, 4 << 20, 1024, 0, false},
      {"512-byte clusters, 4 KiB records", 512, 1, 0xF4, 8, 20000, 4, 512, 4096, 4096, true},
      {"no cluster", 512, 0, 0xF6, 1, 20000, 4, 0, 1024, 0, false},
      {"MFT past the volume", 512, 8, 0xF6, 1, 64, 8, 4096, 1024, 4096, false},
      {"256-byte sectors", 256, 8, 0xF6, 1, 20000, 4, 2048, 1024, 2048, false},
      {"a record of 128 bytes", 512, 8, 0xF9, 1, 20000, 4, 4096, 0, 4096, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b(512);
    PutLe(b, 0x0B, 2, c.bytesPerSector);
    b[0x0D] = c.perCluster;
    PutLe(b, 0x28, 8, c.total);
    PutLe(b, 0x30, 8, c.mft);
    PutLe(b, 0x38, 8, 2);
    b[0x40] = c.perFileRecord;
    b[0x44] = c.perIndexRecord;
    NtfsGeometry g = NtfsGeometryOf(b);
    EXPECT_EQ(g.clusterBytes, c.clusterBytes);
    EXPECT_EQ(g.fileRecordBytes, c.fileRecord);
    EXPECT_EQ(g.indexRecordBytes, c.indexRecord);
    EXPECT_EQ(g.Usable(), c.usable);
  }
}

// An MFT of 512-byte clusters whose runs go on in extension record 1, as
// record 0's attribute list says, the list naming record 0 and record 1
// twice as a damaged one may; the list kept in the record or in a cluster of
// its own.
TEST(NtfsMft, RunsFollowTheAttributeListOnceARecord) {
  Bytes list;
  for (std::uint64_t record : {0, 1, 1, 0}) {
    Bytes e(0x20);
    PutLe(e, 0x00, 4, 0x80);
    PutLe(e, 0x04, 2, 0x20);
    e[0x07] = 0x1A;
    // The first VCN that the named record's runs cover: record 0 holds them from 0, record 1 from
    // 4.
    PutLe(e, 0x08, 8, record == 1 ? 4 : 0);
    PutLe(e, 0x10, 8, record);
    list.insert(list.end(), e.begin(), e.end());
  }
  for (bool resident : {true, false}) {
    SCOPED_TRACE(resident ? "resident list" : "list in cluster 50");
    MemoryDisk disk(64);
    // A 1024-byte record is copied on from its first sector into the next, so the sectors have to
    // lie side by side in the disk's memory. Clusters are one sector here, so cluster and sector
    // numbers are the same.
    auto put = [&](std::int64_t sector, const Bytes& bytes) {
      std::copy(bytes.begin(), bytes.end(), disk.Sector(sector));
    };
    // Record 0 describes the MFT that holds it: its run of clusters 2 to 5 has room for records 0
    // and 1. Record 1 at sector 4 can therefore be found from record 0 alone, before its own runs
    // are known.
    put(2, FileRecord(1024, {resident ? ResidentAttribute(0x20, list)
                                      : NonResidentAttribute(0x20, {0x11, 1, 50, 0}, list.size()),
                             NonResidentAttribute(0x80, {0x11, 4, 2, 0}, 4096)}));
    if (!resident) put(50, list);
    Bytes second = NonResidentAttribute(0x80, {0x11, 4, 40, 0}, 4096);
    PutLe(second, 0x10, 8, 4);  // from VCN 4 on
    put(4, FileRecord(1024, {second}, 1, 1));
    NtfsPlace place{0, {}, 64};
    place.geometry.bytesPerSector = 512;
    place.geometry.clusterBytes = 512;
    place.geometry.clusterCount = 64;
    place.geometry.mftCluster = 2;
    place.geometry.fileRecordBytes = 1024;
    MftRuns mft = ReadMftRuns(disk, place);
    EXPECT_EQ(Joined(mft.problems), "");
    // Two runs, although the list names both records twice: reading a record again would add its
    // runs a second time.
    ASSERT_EQ(mft.runs.size(), 2u);
    EXPECT_EQ(mft.runs[1].vcn, 4);
    std::string problem;
    // Record 3 starts at byte 3072, which is VCN 6. The second run maps VCN 4 to cluster 40, so
    // the record lies in 42 and 43. Record 4 would start at VCN 8, just past the runs.
    EXPECT_EQ(MftRecordSectors(place, mft, 3, problem), (std::vector<SectorNumber>{42, 43}));
    EXPECT_TRUE(MftRecordSectors(place, mft, 4, problem).empty());
    EXPECT_EQ(Utf8(problem), "Записи 4 нет в отрезках $MFT");
    // A list that cannot be read names no extension record.
    if (!resident) {
      // The read error leaves record 0's own run, VCN 0 to 3, so record 3 can no longer be placed;
      // the failure is told as a problem.
      disk.failRead.insert(50);
      mft = ReadMftRuns(disk, place);
      EXPECT_EQ(Joined(mft.problems), "Список атрибутов $MFT не прочитан|");
      EXPECT_TRUE(MftRecordSectors(place, mft, 3, problem).empty());
    }
  }
}

}  // namespace
}  // namespace glim2::test
