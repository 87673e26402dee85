// The GPT view on tables built field by field: the pieces it reads with
// (CRC-32, GUID text, names), the list and its keys, and a sound answer to
// every kind of broken header and array.
#include "editor/views/gpt_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "editor/sector_transfer.h"
#include "base/cp866.h"
#include "base/number_format.h"
#include "support/view_screen.h"
#include "base/crc32.h"
#include "fs/gpt_fields.h"
#include "fs/gpt_table.h"
#include "fs/partition_entry.h"

namespace glim2::test {
namespace {

std::vector<std::uint8_t> Utf16(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

TEST(GptPieces, Crc32GuidTextAndNames) {
  // The check value every CRC-32 catalogue gives for the nine digits.
  std::string digits = "123456789";
  EXPECT_EQ(Crc32({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()}), 0xCBF43926u);
  EXPECT_EQ(Crc32(std::span<const std::uint8_t>{}), 0u);

  // The EFI system partition's type as stored: the first three groups little-endian.
  const std::uint8_t efi[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
  EXPECT_EQ(GuidText(efi), "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");

  struct Name {
    std::u16string stored;  // the 72 bytes begin with these code units, the rest 0
    std::string shown;      // UTF-8 of the code page 866 text
  };
  const Name names[] = {
      {u"EFI system partition", "EFI system partition"},
      {u"Корень ёЁ", "Корень ёЁ"},
      {u"中文", "??"},                                       // not in the code page
      {u"a\U0001F600b", "a?b"},                              // a surrogate pair is one character
      {u"x\xD800y", "x?y"},                                  // a lone surrogate
      {u"bell\u0007\u2022", "bell.."},                       // the console's controls, as code or as glyph
      {u"end\0hidden", "end"},                               // the terminator ends the name
      {std::u16string(36, u'Я'), std::string(36 * 2, ' ')},  // all 36 units, no terminator
  };
  for (const Name& n : names) {
    std::vector<std::uint8_t> field = Utf16(n.stored);
    field.resize(72);
    std::string shown = GptNameText(field);
    if (n.stored.size() == 36) {
      EXPECT_EQ(shown, std::string(36, Cp866FromUtf8("Я")[0]));
      continue;
    }
    EXPECT_EQ(shown, Cp866FromUtf8(n.shown)) << n.shown;
  }
  // A field cut short is read only as far as it goes.
  std::vector<std::uint8_t> odd = Utf16(u"abc");
  odd.pop_back();
  EXPECT_EQ(GptNameText(odd), "ab");
}

void PutLe64(std::uint8_t* at, Field field, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A drive of 300 sectors: the protective MBR, the header at 1, the array of
// 128 entries of 128 bytes at 2 to 33, `used` entries in use from sector 40 on,
// 8 sectors each; the backup header's place is the last sector.
struct GptFixture : ::testing::Test {
  std::unique_ptr<Harness> h = std::make_unique<Harness>(300);
  int used = 3;

  std::uint8_t* Header() { return h->disk.Sector(1); }
  std::uint8_t* Entry(int index) { return h->disk.Sector(2) + 128 * (index - 1); }

  void Build() {
    std::uint8_t* mbr = h->disk.Sector(0);
    PutFields(mbr, {{partition::InEntry(1, partition::kSystemCode), 0xEE},
                    {partition::InEntry(1, partition::kRelativeStart), 1},
                    {partition::InEntry(1, partition::kRelativeSize), 299}});
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    std::uint8_t* g = Header();
    PutText(g, gpt::kSignature, "EFI PART");
    PutFields(g, {{gpt::kRevision, 0x00010000},
                  {gpt::kHeaderSize, 92},
                  {gpt::kEntryCount, 128},
                  {gpt::kEntrySize, 128}});
    PutLe64(g, gpt::kCurrentLba, 1);
    PutLe64(g, gpt::kBackupLba, 299);
    PutLe64(g, gpt::kFirstUsableLba, 34);
    PutLe64(g, gpt::kLastUsableLba, 266);
    PutLe64(g, gpt::kArrayLba, 2);
    for (int i = 0; i < 16; ++i) g[gpt::kDiskGuid.offset + i] = static_cast<std::uint8_t>(0x10 + i);
    const std::uint8_t linuxType[16] = {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47,
                                        0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4};
    for (int k = 1; k <= used; ++k) {
      // Every other slot stays empty, so the list counts only those in use.
      std::uint8_t* e = Entry(2 * k - 1);
      std::memcpy(e, linuxType, 16);
      PutLe64(e, gpt::entry::kFirstLba, 40 + 8 * (k - 1));
      PutLe64(e, gpt::entry::kLastLba, 47 + 8 * (k - 1));
      std::vector<std::uint8_t> name =
          Utf16(u"part " + std::u16string(1, static_cast<char16_t>(u'A' + k - 1)));
      std::memcpy(e + gpt::entry::kName.offset, name.data(), name.size());
    }
    Seal();
    h->StartUp();
  }
  // The CRCs made to match what the fixture now holds.
  void Seal() {
    std::uint8_t* g = Header();
    PutFields(g, {{gpt::kArrayCrc, Crc32({h->disk.Sector(2), 128 * 128})}, {gpt::kHeaderCrc, 0}});
    PutFields(g, {{gpt::kHeaderCrc, Crc32({g, 92})}});
  }
  void Open(std::initializer_list<KeyCode> keys) {
    ReadSector(h->program, 1, true);
    h->console.Press(kF9).Press('5');
    RunKeys(*h, keys);
  }
  // Every read stayed on the drive, and the array's reads within the bound.
  void ExpectReadsBounded() {
    std::int64_t sectors = 0;
    for (const DiskAddressPacket& p : h->disk.reads) {
      EXPECT_LE(static_cast<std::int64_t>(p.startLba) + p.blockCount, h->disk.Sectors() + 1);
      sectors += p.blockCount;
    }
    EXPECT_LE(sectors, kMaxGptArraySectors + 4);
  }
};

TEST_F(GptFixture, ShowsTheHeaderTheCrcsAndTheEntriesInUse) {
  Build();
  Open({});
  const ScreenModel& s = LastScreen(*h);
  const char* expected[] = {
      " Сектор: 00000001 из 0000012C (      0.15Мб)",
      " ───────────────────G─P─T───H─E─A─D─E─R───────────────────",
      "                         Версия: 00010000",
      "               Размер заголовка: 92",
      nullptr,  // the header's CRC, below
      "         Сектор этого заголовка: 1 / $00000001",
      "         Сектор копии заголовка: 299 / $0000012B",
      "     Первый сектор для разделов: 34 / $00000022",
      "  Последний сектор для разделов: 266 / $0000010A",
      "                     GUID диска: 13121110-1514-1716-1819-1A1B1C1D1E1F",
      "        Начало таблицы разделов: 2 / $00000002",
      "                Число элементов: 128",
      "                Размер элемента: 128",
      nullptr,  // the array's CRC, below
      " ───№─Тип────────────────Начало────Конец───────Размер─Имя──────────────────────",
      " >  1 Linux            00000028 0000002F       0.00Мб part A",
      "    3 Linux            00000030 00000037       0.00Мб part B",
      "    5 Linux            00000038 0000003F       0.00Мб part C",
  };
  for (int row = 1; row <= 18; ++row)
    if (expected[row - 1]) {
      EXPECT_EQ(ShownRow(s, row), expected[row - 1]) << "row " << row;
    }
  EXPECT_EQ(LabelValue(s, "CRC32 заголовка: "), HexLong(ReadLe({Header(), 512}, gpt::kHeaderCrc)) + " верна");
  EXPECT_EQ(LabelValue(s, "CRC32 таблицы разделов: "),
            HexLong(ReadLe({Header(), 512}, gpt::kArrayCrc)) + " верна");
  EXPECT_EQ(ShownRow(s, 24), "  Тип: 0FC63DAF-8483-4772-8E79-3D69D8477DE4 Linux");
  EXPECT_EQ(ShownRow(s, 25), "  Имя: part A");
}

TEST_F(GptFixture, ChangedBytesBreakTheirCrc) {
  Build();
  Header()[60] ^= 1;     // the disk GUID
  Entry(1)[33] ^= 0x80;  // an entry's first sector
  Open({});
  const ScreenModel& s = LastScreen(*h);
  std::uint32_t stored = ReadLe({Header(), 512}, gpt::kHeaderCrc);
  EXPECT_TRUE(LabelValue(s, "CRC32 заголовка: ").starts_with(HexLong(stored) + " неверна, вычислена "))
      << LabelValue(s, "CRC32 заголовка: ");
  EXPECT_TRUE(LabelValue(s, "CRC32 таблицы разделов: ").find("неверна") != std::string::npos);
}

TEST_F(GptFixture, TheListScrollsWithTheSelection) {
  used = 20;
  Build();
  // Eight entries fit between the list's title and the two rows of the selected one.
  struct Case {
    std::initializer_list<KeyCode> keys;
    std::string firstRow, selectedRow;  // the first entry shown and the selected one, by index
    int selectedScreenRow;
  };
  const Case cases[] = {
      {{}, " >  1 ", " >  1 ", 16},
      {{kDown, kDown, kTab}, "    1 ", " >  7 ", 19},
      {{kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown}, "    7 ", " > 21 ", 23},
      {{kPgDn, kPgDn, kPgDn, kDown}, "   25 ", " > 39 ", 23},  // stops at the last
      {{kPgDn, kPgDn, kPgUp}, " > 17 ", " > 17 ", 16},
      {{kUp, kUp}, " >  1 ", " >  1 ", 16},
  };
  for (const Case& c : cases) {
    h->console.seen.clear();
    Open(c.keys);
    const ScreenModel& s = LastScreen(*h);
    EXPECT_TRUE(RowBegins(s, 16, c.firstRow)) << ShownRow(s, 16);
    EXPECT_TRUE(RowBegins(s, c.selectedScreenRow, c.selectedRow)) << ShownRow(s, c.selectedScreenRow);
    EXPECT_TRUE(RowBegins(s, 24, "  Тип: 0FC63DAF-")) << ShownRow(s, 24);
  }
}

TEST_F(GptFixture, EnterCtrlEnterAndTheAnalyseStep) {
  Build();
  // Sector 0 is the protective MBR: Enter on its EEh entry opens the GPT view by itself.
  h->disk.Sector(56)[0] = 0xEB;  // entry 5's first sector: a boot sector
  h->disk.Sector(56)[510] = 0x55;
  h->disk.Sector(56)[511] = 0xAA;
  std::memcpy(h->disk.Sector(299), Header(), 512);  // the backup header
  h->Remember();
  h->console.Press(kF9).Press('1');
  RunKeys(*h, {kEnter});
  EXPECT_EQ(h->program.viewer.currentSector, 1);
  EXPECT_TRUE(RowBegins(LastScreen(*h), 2, " ───────────────────G─P─T")) << ShownRow(LastScreen(*h), 2);
  EXPECT_EQ(LabelValue(LastScreen(*h), "Код системы: "), "<missing>");

  // Enter on the third entry in use: its first sector, recorded, analysed: the boot sector view.
  Open({kDown, kDown, kEnter});
  EXPECT_EQ(h->program.viewer.currentSector, 56);
  EXPECT_EQ(h->program.history.entries[h->program.history.index], 56);
  EXPECT_NE(LabelValue(LastScreen(*h), "Байт в секторе: "), "<missing>");

  // Ctrl-Enter: the backup header, which opens this view again.
  Open({kCtrlEnter});
  EXPECT_EQ(h->program.viewer.currentSector, 299);
  EXPECT_TRUE(RowBegins(LastScreen(*h), 1, " Сектор: 0000012B")) << ShownRow(LastScreen(*h), 1);
  EXPECT_TRUE(RowBegins(LastScreen(*h), 2, " ───────────────────G─P─T"));

  // Esc ends it and keeps the sector; Ctrl-PgDn and other keys only redraw.
  Open({kCtrlPgDn, kCtrlPgUp, 'x', kEsc});
  EXPECT_EQ(h->program.viewer.currentSector, 1);
  EXPECT_TRUE(RowBegins(LastScreen(*h), 24, " F1-Помощь")) << ShownRow(LastScreen(*h), 24);
  EXPECT_TRUE(h->ChangedSectors().empty());
}

TEST_F(GptFixture, F5AndBackspaceWorkAsInTheOtherViews) {
  Build();
  struct Case {
    std::initializer_list<KeyCode> keys;
    const char* typed;  // after the keys, when not null
    SectorNumber to;
  };
  const Case cases[] = {
      {{kF5}, "+$27", 40},  // counts from the header's sector
      {{kF5}, "7", 7},
      {{kF5}, "", 1},              // nothing typed: the view stays
      {{kBackspace}, nullptr, 0},  // back to sector 0, the MBR, which opens its view
  };
  for (const Case& c : cases) {
    ReadSector(h->program, 0, true);
    ReadSector(h->program, 1, true);
    h->console.Press(kF9).Press('5');
    for (KeyCode key : c.keys) h->console.Press(key);
    if (c.typed) h->console.Line(c.typed);
    h->Run();
    EXPECT_EQ(h->program.viewer.currentSector, c.to) << c.typed;
  }
  EXPECT_NE(LabelValue(LastScreen(*h), "Код системы: "), "<missing>") << "the MBR after Backspace";
}

TEST_F(GptFixture, AJumpPastTheDriveIsRefusedAndTheViewOpensAgain) {
  Build();
  PutLe64(Entry(1), gpt::entry::kFirstLba, 0xFFFFFFFFFFFFFFF0ull);  // negative as a sector number
  PutLe64(Entry(3), gpt::entry::kFirstLba, 5000);
  for (auto keys : {std::initializer_list<KeyCode>{kEnter}, {kDown, kEnter}}) {
    h->console.seen.clear();
    Open(keys);
    EXPECT_EQ(h->program.viewer.currentSector, 1);
    EXPECT_TRUE(RowBegins(LastScreen(*h), 2, " ───────────────────G─P─T"));
    EXPECT_TRUE(RowBegins(LastScreen(*h), 16, " >  1 ")) << ShownRow(LastScreen(*h), 16);
  }
}

// Broken headers and arrays: what the screen says, and that no read leaves
// the drive or the bound.
TEST_F(GptFixture, BrokenHeadersAndArraysAreNamed) {
  struct Case {
    const char* what;
    std::function<void(GptFixture&)> breakIt;
    const char* problem;  // UTF-8, on a row of its own; nullptr: none
    int rowsListed;       // entries in the list
  };
  const Case cases[] = {
      {"header size 91",
       [](GptFixture& f) {
         PutFields(f.Header(), {{gpt::kHeaderSize, 91}});
       },
       "Размер заголовка вне пределов 92-512: CRC32 не проверена", 3},
      {"header size 513",
       [](GptFixture& f) {
         PutFields(f.Header(), {{gpt::kHeaderSize, 513}});
       },
       "Размер заголовка вне пределов 92-512: CRC32 не проверена", 3},
      {"entry size 0",
       [](GptFixture& f) {
         PutFields(f.Header(), {{gpt::kEntrySize, 0}});
       },
       "Размер элемента вне пределов (128, 256, 512...): элементы не показаны", 0},
      {"entry size 129",
       [](GptFixture& f) {
         PutFields(f.Header(), {{gpt::kEntrySize, 129}});
       },
       "Размер элемента вне пределов (128, 256, 512...): элементы не показаны", 0},
      {"entry size 2^31",
       [](GptFixture& f) {
         PutFields(f.Header(), {{gpt::kEntrySize, 0x80000000u}});
       },
       "Размер элемента вне пределов (128, 256, 512...): элементы не показаны", 0},
      {"entry count 2^32 - 1",
       [](GptFixture& f) {
         PutFields(f.Header(), {{gpt::kEntryCount, 0xFFFFFFFFu}});
       },
       "Таблица выходит за конец диска: прочитано элементов 1192 из 4294967295", 3},
      {"array past the drive", [](GptFixture& f) { PutLe64(f.Header(), gpt::kArrayLba, 5000); },
       "Таблица выходит за конец диска: прочитано элементов 0 из 128", 0},
      {"array at 2^64 - 1", [](GptFixture& f) { PutLe64(f.Header(), gpt::kArrayLba, ~0ull); },
       "Таблица выходит за конец диска: прочитано элементов 0 из 128", 0},
      {"array running off the end", [](GptFixture& f) { PutLe64(f.Header(), gpt::kArrayLba, 290); },
       "Таблица выходит за конец диска: прочитано элементов 40 из 128", 0},
      {"first usable above last", [](GptFixture& f) { PutLe64(f.Header(), gpt::kFirstUsableLba, 267); },
       "Первый сектор для разделов больше последнего", 3},
      {"unreadable array", [](GptFixture& f) { f.h->disk.failRead.insert(20); },
       "Ошибка чтения таблицы разделов", 0},
      {"no signature", [](GptFixture& f) { f.Header()[0] = 'X'; }, "Нет сигнатуры \"EFI PART\"", 3},
      {"no entry in use", [](GptFixture& f) { std::memset(f.h->disk.Sector(2), 0, 32 * 512); }, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h = std::make_unique<Harness>(300);
    Build();
    c.breakIt(*this);
    if (std::string(c.what) != "header size 91" && std::string(c.what) != "header size 513") Seal();
    h->Remember();
    Open({kDown, kDown, kDown, kDown});
    const ScreenModel& s = LastScreen(*h);
    int listed = 0;
    bool named = c.problem == nullptr;
    for (int row = 1; row <= kScreenRows; ++row) {
      std::string text = ShownRow(s, row);
      if (text.find("part ") != std::string::npos && text.find("Имя:") == std::string::npos) ++listed;
      if (c.problem && text == std::string(" ") + c.problem) named = true;
    }
    EXPECT_TRUE(named) << c.problem;
    EXPECT_EQ(listed, c.rowsListed);
    if (c.rowsListed == 0) {
      EXPECT_NE(LabelValue(s, "Разделов нет"), "<missing>");
    }
    ExpectReadsBounded();
    EXPECT_TRUE(h->ChangedSectors().empty());
  }
}

TEST_F(GptFixture, AnArrayLargerThanTheBoundIsReadOnlyAsFarAsIt) {
  h = std::make_unique<Harness>(4096);
  Build();
  PutFields(Header(), {{gpt::kEntryCount, 100000}});
  Seal();
  Open({});
  const ScreenModel& s = LastScreen(*h);
  EXPECT_NE(LabelValue(s, "Таблица больше 1 МиБ: прочитано элементов 8192 из 100000"), "<missing>");
  EXPECT_TRUE(LabelValue(s, "CRC32 таблицы разделов: ").ends_with("не проверена"));
  ExpectReadsBounded();
}

TEST_F(GptFixture, AnEntryWhoseFirstSectorIsAboveItsLastSaysSo) {
  Build();
  PutLe64(Entry(3), gpt::entry::kFirstLba, 100);
  PutLe64(Entry(3), gpt::entry::kLastLba, 99);
  PutLe64(Entry(5), gpt::entry::kLastLba, ~0ull);
  PutLe64(Entry(1), gpt::entry::kLastLba, 40 + (1ull << 61) - 1);  // 2^61 sectors: past any size text
  Seal();
  Open({});
  const ScreenModel& s = LastScreen(*h);
  // The sector columns widen to the widest number, so that nothing is cut.
  EXPECT_EQ(ShownRow(s, 16), " >  1 Linux            0000000000000028 2000000000000027    вне диска part A");
  EXPECT_EQ(ShownRow(s, 17), "    3 Linux            0000000000000064 0000000000000063    нач.>кон. part B");
  EXPECT_EQ(ShownRow(s, 18), "    5 Linux            0000000000000038 FFFFFFFFFFFFFFFF    вне диска part C");
}

}  // namespace
}  // namespace glim2::test
