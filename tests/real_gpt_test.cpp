// The GPT view on tables made by sfdisk and sgdisk on sparse images of
// several TiB: every number it shows checked against sgdisk -p, sgdisk -i and
// sgdisk -v, and against the bytes as od reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/cp866.h"
#include "support/gpt_images.h"
#include "support/image_program.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

std::string Dec(std::int64_t n) { return std::to_string(n); }

// An unsigned 32-bit value of the image as od reads it.
std::string OdU32(const TempDir& dir, const std::string& image, std::int64_t byte) {
  std::string text = dir.Must("od -An -tu4 -j" + Dec(byte) + " -N4 '" + image + "'");
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

// The size text without its blanks and separator, for comparing with printf.
std::string Megabytes(std::string shown) {
  std::erase(shown, ' ');
  std::erase(shown, '\'');
  return shown;
}

std::string PrintfMegabytes(std::int64_t sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fМб", static_cast<double>(sectors) / 2000);
  return text;
}

struct Made {
  const char* what;
  const char* size;
  std::string command;  // run in the temp dir on disk.img
};

// Sizes are whole MiB, so that no size in megabytes of 2000 sectors is a halfway case.
const Made kImages[] = {
    {"sfdisk, 3 TiB", "3T",
     "printf 'label: gpt\\n"
     "start=2048, size=65536, type=uefi, name=\"EFI system partition\"\\n"
     "start=2147481600, size=204800, type=linux, name=\"Корень\"\\n"
     "start=4294967296, size=1048576, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name=\"Data past 2^32\"\\n"
     "start=6442442752, size=4096, type=0657FD6D-A4AB-43C4-84E5-0933C84B4F4F\\n"
     "start=67584, size=2048, type=F4019732-066E-4E12-8273-346C5641494F, name=\"Sony: Ёлка\"\\n' | sfdisk -q "
     "disk.img"},
    {"sgdisk, 2 TiB", "2T",
     "sgdisk -o -n 1:2048:+100M -t 1:ef00 -c 1:EFI -n 2:0:+16M -t 2:0c01 -n 3:0:+1G -t 3:0700 -c 3:Данные "
     "-n 4:2147483648:+8M -t 4:8e00 -c 4:lvm -n 5:4294965248:+512K -t 5:fd00 -c 5:raid disk.img >/dev/null"},
};

TEST(RealGpt, EveryNumberTheViewShowsAgreesWithSgdisk) {
  GLIM2_NEED_TOOLS("sfdisk", "sgdisk", "od", "truncate");
  for (const Made& made : kImages) {
    SCOPED_TRACE(made.what);
    TempDir dir;
    dir.Must(std::string("truncate -s ") + made.size + " disk.img");
    dir.Must(made.command);
    std::string image = dir.File("disk.img");
    SgdiskDisk d = SgdiskReport(dir, image);
    ASSERT_TRUE(d.verified) << "sgdisk -v finds the table sound";
    const int digits = static_cast<int>(PrintfHex(static_cast<std::uint64_t>(d.sectors), 8).size());
    auto lba = [&](std::int64_t n) {
      return Dec(n) + " / $" + PrintfHex(static_cast<std::uint64_t>(n), digits);
    };

    ImageProgram p(image);
    p.Keys({kF9, '1', kEnter});  // the protective entry leads into the GPT view by itself
    ASSERT_EQ(p.program.viewer.currentSector, 1);
    const ScreenModel& s = p.Screen();
    EXPECT_EQ(ShownRow(s, 1), " Сектор: " + PrintfHex(1, digits) + " из " +
                                  PrintfHex(static_cast<std::uint64_t>(d.sectors), digits) +
                                  ShownRow(s, 1).substr(ShownRow(s, 1).find(" (")));
    EXPECT_EQ(LabelValue(s, "Версия: "), PrintfHex(std::stoul(OdU32(dir, image, 512 + 8)), 8));
    EXPECT_EQ(LabelValue(s, "Размер заголовка: "), OdU32(dir, image, 512 + 12));
    EXPECT_EQ(LabelValue(s, "CRC32 заголовка: "),
              PrintfHex(std::stoul(OdU32(dir, image, 512 + 16)), 8) + " верна");
    EXPECT_EQ(LabelValue(s, "Сектор этого заголовка: "), lba(1));
    EXPECT_EQ(LabelValue(s, "Сектор копии заголовка: "), lba(d.sectors - 1));
    EXPECT_EQ(LabelValue(s, "Первый сектор для разделов: "), lba(d.firstUsable));
    EXPECT_EQ(LabelValue(s, "Последний сектор для разделов: "), lba(d.lastUsable));
    EXPECT_EQ(LabelValue(s, "GUID диска: "), d.guid);
    EXPECT_EQ(LabelValue(s, "Начало таблицы разделов: "), lba(d.arrayStart));
    EXPECT_EQ(LabelValue(s, "Число элементов: "), Dec(d.entries));
    EXPECT_EQ(LabelValue(s, "Размер элемента: "), Dec((d.arrayEnd - d.arrayStart + 1) * 512 / d.entries));
    EXPECT_EQ(LabelValue(s, "CRC32 таблицы разделов: "),
              PrintfHex(std::stoul(OdU32(dir, image, 512 + 88)), 8) + " верна");

    // sfdisk reads the same table.
    SfdiskGpt dump = SfdiskGptDump(dir, image);
    EXPECT_EQ(dump.labelId, d.guid);
    EXPECT_EQ(LabelValue(s, "Первый сектор для разделов: "), lba(dump.firstLba));
    EXPECT_EQ(LabelValue(s, "Последний сектор для разделов: "), lba(dump.lastLba));
    ASSERT_EQ(dump.partitions.size(), d.numbers.size());
    for (const SfdiskGpt::Row& r : dump.partitions) {
      SgdiskPartition part = SgdiskInfo(dir, image, r.number);
      EXPECT_EQ(r.start, part.first);
      EXPECT_EQ(r.size, part.sectors);
      EXPECT_EQ(r.type, part.typeGuid);
    }

    // Each entry in use, in the array's order: its row, and its type and name in full below the list.
    ASSERT_GE(d.numbers.size(), 5u);
    std::vector<int> numbers = d.numbers;
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      SgdiskPartition part = SgdiskInfo(dir, image, numbers[k]);
      SCOPED_TRACE("partition " + Dec(numbers[k]));
      p.console.Press(kF9).Press('5');
      for (std::size_t i = 0; i < k; ++i) p.console.Press(kDown);
      p.Keys({});
      const ScreenModel& e = p.Screen();
      std::string row = ShownRow(e, 16 + static_cast<int>(k));
      std::string begins = " >" + std::string(3 - Dec(numbers[k]).size(), ' ') + Dec(numbers[k]) + " ";
      ASSERT_TRUE(row.starts_with(begins)) << row;
      EXPECT_NE(row.find(" " + PrintfHex(static_cast<std::uint64_t>(part.first), digits) + " " +
                         PrintfHex(static_cast<std::uint64_t>(part.last), digits) + " "),
                std::string::npos)
          << row;
      std::string afterLast =
          row.substr(row.find(PrintfHex(static_cast<std::uint64_t>(part.last), digits)) + digits);
      EXPECT_EQ(Megabytes(afterLast.substr(0, afterLast.find("Мб") + std::string("Мб").size())),
                PrintfMegabytes(part.sectors))
          << row;
      EXPECT_TRUE(RowBegins(e, 24, "  Тип: " + part.typeGuid)) << ShownRow(e, 24);
      std::string name = "  Имя: " + part.name;
      EXPECT_EQ(ShownRow(e, 25), name.substr(0, name.find_last_not_of(' ') + 1));
    }
  }
}

TEST(RealGpt, OneChangedByteInTheHeaderOrTheArrayBreaksItsCrc) {
  GLIM2_NEED_TOOLS("sfdisk", "sgdisk", "truncate");
  struct Case {
    const char* what;
    std::int64_t byte;  // of the image, changed
    const char *headerVerdict, *arrayVerdict;
  };
  const Case cases[] = {
      {"a byte of the disk GUID", 512 + 60, " неверна, вычислена ", " верна"},
      {"a byte of the first entry's name", 1024 + 60, " верна", " неверна, вычислена "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Must("truncate -s 3T disk.img");
    dir.Must(kImages[0].command);
    std::string image = dir.File("disk.img");
    // Every bit of the byte flipped: the disk GUID is random, so a fixed value
    // could be the one already there.
    {
      std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
      file.seekg(c.byte);
      char byte = 0;
      file.get(byte);
      file.seekp(c.byte);
      file.put(static_cast<char>(~byte));
      ASSERT_TRUE(file.good());
    }
    EXPECT_FALSE(SgdiskReport(dir, image).verified) << "sgdisk -v sees the change too";
    ImageProgram p(image);
    p.Keys({kF9, '1', kEnter});
    EXPECT_NE(LabelValue(p.Screen(), "CRC32 заголовка: ").find(c.headerVerdict), std::string::npos)
        << LabelValue(p.Screen(), "CRC32 заголовка: ");
    EXPECT_NE(LabelValue(p.Screen(), "CRC32 таблицы разделов: ").find(c.arrayVerdict), std::string::npos)
        << LabelValue(p.Screen(), "CRC32 таблицы разделов: ");
  }
}

}  // namespace
}  // namespace glim2::test
