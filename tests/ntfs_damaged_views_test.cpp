// The NTFS views on records built field by field and damaged as a hostile
// disk may hold them: each damage names what the screen then says, and the
// views read nothing outside the record and write nothing.
#include <gtest/gtest.h>

#include "fs/ntfs_record.h"
#include "support/fs_images.h"
#include "support/ntfs_records.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

constexpr std::int64_t kRecordSector = 10;
constexpr std::int64_t kIndexSector = 20;

struct NtfsDamageFixture : ::testing::Test {
  Harness h{40};
  void SetUp() override { h.StartUp(); }
  void Place(std::int64_t sector, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), h.disk.bytes.begin() + sector * 512);
    h.Remember();
  }
  // F9 `view` on `sector`, then `keys`.
  void Open(std::int64_t sector, char view, std::initializer_list<KeyCode> keys = {}) {
    h.console.Press(kF5).Line(std::to_string(sector));
    h.console.Press(kF9).Press(static_cast<KeyCode>(view));
    RunKeys(h, keys);
  }
  bool Shows(std::string_view text) const {
    for (int row = 1; row <= kScreenRows; ++row)
      if (ShownRow(LastScreen(h), row).find(text) != std::string::npos) return true;
    return false;
  }
};

Bytes GoodRecord(const Bytes& runs = {0x11, 3, 0x40, 0}) {
  return FileRecord(
      1024,
      {ResidentAttribute(0x30, FileNameValue(5, 5, 100, u"отчёт.txt")), NonResidentAttribute(0x80, runs, 9000, u"")}, 1,
      77);
}

TEST_F(NtfsDamageFixture, RecordViewSaysWhatIsWrong) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    std::initializer_list<KeyCode> keys;
    const char* shown;
  };
  const Case cases[] = {
      {"as stored", [](Bytes&) {}, {}, "  Имя: \"отчёт.txt\""},
      {"a torn second sector", [](Bytes& r) { r[1022] ^= 1; }, {}, " Исправление не совпало в конце байта 1022"},
      {"the array past the record",
       [](Bytes& r) { r[4] = 0xFE, r[5] = 0x03; },
       {},
       " Массив исправлений вне записи: исправления не применены"},
      {"a zero attribute length",
       [](Bytes& r) { r[0x38 + 4] = r[0x38 + 5] = 0; },
       {},
       " Неверная длина атрибута 0 (смещение 56)"},
      {"a name past the value",
       [](Bytes& r) { r[0x38 + 0x18 + 0x40] = 90; },
       {},
       "  Значение $FILE_NAME короче своего имени"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes r = GoodRecord();
    c.damage(r);
    Place(kRecordSector, r);
    Open(kRecordSector, '6', c.keys);
    EXPECT_TRUE(Shows(c.shown));
    EXPECT_EQ(LabelValue(LastScreen(h), "Номер записи: "), "77");
    EXPECT_EQ(h.program.viewer.currentSector, kRecordSector) << "read without moving";
  }
  // Run lists that cannot be followed: the details say why, Enter stays.
  for (const Bytes& runs : {Bytes{0x91, 3, 0}, Bytes{0x11, 3, 0x80, 0}}) {
    Place(kRecordSector, GoodRecord(runs));
    Open(kRecordSector, '6', {kDown, kEnter});
    EXPECT_TRUE(Shows(runs[0] == 0x91 ? "Неверный байт заголовка отрезка: 145" : "LCN отрезка отрицателен"));
    EXPECT_EQ(h.program.viewer.currentSector, kRecordSector);
  }
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(NtfsDamageFixture, AJumpOntoFileOpensTheRecordViewBeforeThe55AARule) {
  Bytes r = GoodRecord();
  // The update sequence number 55h AAh ends the first sector with the boot signature.
  for (std::size_t at : {std::size_t{0x30}, std::size_t{510}, std::size_t{1022}}) r[at] = 0x55, r[at + 1] = 0xAA;
  Place(kRecordSector, r);
  h.console.Press(kF9).Press('1').Press(kF5).Line(std::to_string(kRecordSector));
  RunKeys(h, {});
  EXPECT_TRUE(Shows("M─F─T───R─E─C─O─R─D"));
  EXPECT_FALSE(Shows("Исправление")) << "the fixups match";
  // Without a remembered volume Ctrl-PgDn steps one record of 1024 bytes on.
  Open(kRecordSector, '6', {kCtrlPgDn});
  EXPECT_EQ(h.program.viewer.currentSector, kRecordSector + 2);
  // Shift-F5 needs the volume: it says so and rings.
  const int bells = h.console.screen.bells;
  h.console.Press(kF5).Line(std::to_string(kRecordSector));
  h.console.Press(kF9).Press('6').Press(kShiftF5).Line("3");
  RunKeys(h, {});
  EXPECT_EQ(h.console.screen.bells - bells, 1);
  EXPECT_TRUE(Shows("Том NTFS не известен"));
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(NtfsDamageFixture, IndexViewShowsTheDeletedAndSaysWhatIsWrong) {
  Bytes a = IndexEntry(40, FileNameValue(5, 5, 10, u"alpha.txt"));
  Bytes last = IndexEntry(0, {}, 2);
  Bytes gone = IndexEntry(42, FileNameValue(5, 5, 30, u"удалён.txt"));
  Bytes r = IndexRecord(4096, 0, {a, last});
  ApplyFixups(r);
  std::copy(gone.begin(), gone.end(), r.begin() + static_cast<std::ptrdiff_t>(0x40 + a.size() + last.size() + 8));
  ProtectRecord(r, 0x28);
  Place(kIndexSector, r);
  Open(kIndexSector, '7');
  EXPECT_EQ(LabelValue(LastScreen(h), "Сигнатура: "), "\"INDX\"");
  EXPECT_TRUE(Shows(" >         40     1 \"alpha.txt\""));
  EXPECT_TRUE(Shows(" *        42     1 \"удалён.txt\""));
  EXPECT_TRUE(Shows("посл."));
  // An entry length of 0 is said, and the view stays sound.
  Bytes zero = r;
  ApplyFixups(zero);
  zero[0x40 + 8] = zero[0x40 + 9] = 0;
  ProtectRecord(zero, 0x28);
  Place(kIndexSector, zero);
  Open(kIndexSector, '7', {kDown, kEnter, kCtrlEnter});
  EXPECT_TRUE(Shows(" Неверная длина элемента индекса 0 (смещение 64)"));
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// A node longer than the screen: the list fills the rows below its head up
// to row 23, row 24 stays blank, row 25 names the selected entry; PgDn moves
// a page of 13 rows.
TEST_F(NtfsDamageFixture, IndexViewListFillsTheRowsAboveTheName) {
  std::vector<Bytes> entries;
  for (int i = 0; i < 30; ++i) {
    std::u16string name = u"f00.txt";
    name[1] = static_cast<char16_t>(u'0' + i / 10);
    name[2] = static_cast<char16_t>(u'0' + i % 10);
    entries.push_back(IndexEntry(static_cast<std::uint64_t>(100 + i), FileNameValue(5, 5, 1, name)));
  }
  entries.push_back(IndexEntry(0, {}, 2));
  Place(kIndexSector, IndexRecord(4096, 0, entries));
  struct Case {
    std::initializer_list<KeyCode> keys;
    const char* row11;
    const char* row23;
    const char* row25;
  };
  const Case cases[] = {
      {{}, " >        100     1 \"f00.txt\"", "          112     1 \"f12.txt\"", "  Имя: \"f00.txt\""},
      {{kPgDn}, "          101     1 \"f01.txt\"", " >        113     1 \"f13.txt\"", "  Имя: \"f13.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row25);
    Open(kIndexSector, '7', c.keys);
    EXPECT_EQ(ShownRow(LastScreen(h), 10).find(" ──────Запись"), 0u) << ShownRow(LastScreen(h), 10);
    EXPECT_EQ(ShownRow(LastScreen(h), 11).find(c.row11), 0u) << ShownRow(LastScreen(h), 11);
    EXPECT_EQ(ShownRow(LastScreen(h), 23).find(c.row23), 0u) << ShownRow(LastScreen(h), 23);
    EXPECT_EQ(ShownRow(LastScreen(h), 24), "");
    EXPECT_EQ(ShownRow(LastScreen(h), 25), c.row25);
  }
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// F2 of a record whose second sector's fixup failed: the stream is saved,
// and the message says the record was not whole.
TEST_F(NtfsDamageFixture, ASaveFromARecordWhoseFixupsFailedSaysSo) {
  TempDir dir;
  const Bytes data = {'d', 'a', 't', 'a'};
  for (bool torn : {false, true}) {
    SCOPED_TRACE(torn);
    Bytes r = FileRecord(
        1024, {ResidentAttribute(0x30, FileNameValue(5, 5, 4, u"a.txt")), ResidentAttribute(0x80, data)}, 1, 78);
    if (torn) r[1022] ^= 1;
    Place(kRecordSector, r);
    const std::string out = dir.File(torn ? "torn" : "whole");
    h.console.Press(kF5).Line(std::to_string(kRecordSector));
    h.console.Press(kF9).Press('6').Press(kF2).Line(out);
    RunKeys(h, {});
    EXPECT_TRUE(Shows("Сохранено 4 байта в " + out + (torn ? "; исправления записи не совпали" : "")));
    EXPECT_EQ(torn, Shows("исправления записи не совпали"));
    EXPECT_EQ(ReadFileBytes(out), data);
  }
  EXPECT_TRUE(h.ChangedSectors().empty());
}

}  // namespace
}  // namespace glim2::test
