/*
 * Turns decoded XFS values into the strings the views draw, in code page 866. The functions keep
 * no state and read nothing from the disk; problem lines, names, checksums, times and block
 * numbers each take one decoded value or list and return or append text.
 */
#include "editor/views/xfs_view_text.h"

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/ext_view_text.h"
#include "term/console.h"

namespace glim2 {

// There is no default case, so a compiler that warns about unhandled enumerators points out a
// problem added without its words. The "?" after the switch covers a value outside the
// enumeration.
std::string XfsProblemText(XfsProblem problem) {
  switch (problem) {
    case XfsProblem::kBadMagic:
      return "сигнатура не та"_dos;
    case XfsProblem::kBadBlockSize:
      return "размер блока неверен"_dos;
    case XfsProblem::kBadSectorSize:
      return "размер сектора неверен"_dos;
    case XfsProblem::kBadInodeSize:
      return "размер inode неверен"_dos;
    case XfsProblem::kBadInodesPerBlock:
      return "число inode в блоке неверно"_dos;
    case XfsProblem::kBadAgGeometry:
      return "размер или число групп неверны"_dos;
    case XfsProblem::kBadVersion:
      return "версия не 4 и не 5"_dos;
    case XfsProblem::kBadDirBlockSize:
      return "блок каталога больше 64 КБ"_dos;
    case XfsProblem::kBadRootInode:
      return "корневой inode вне тома"_dos;
    case XfsProblem::kBadLog:
      return "журнал вне тома"_dos;
    case XfsProblem::kCrcMismatch:
      return "контрольная сумма неверна"_dos;
    case XfsProblem::kShort:
      return "структура прочитана не вся"_dos;
    case XfsProblem::kBadSequence:
      return "номер группы не тот"_dos;
    case XfsProblem::kBadLength:
      return "длина группы не та"_dos;
    case XfsProblem::kBadRoot:
      return "корень дерева вне группы"_dos;
    case XfsProblem::kBadLevel:
      return "уровень дерева неверен"_dos;
    case XfsProblem::kBadFreeList:
      return "список свободных блоков неверен"_dos;
    case XfsProblem::kBadCount:
      return "счётчик больше, чем вмещает структура"_dos;
    case XfsProblem::kBadUuid:
      return "UUID не тома"_dos;
    case XfsProblem::kBadInodeVersion:
      return "версия inode неверна"_dos;
    case XfsProblem::kBadFormat:
      return "формат ветви не подходит к типу"_dos;
    case XfsProblem::kBadForkOffset:
      return "смещение ветви атрибутов за inode"_dos;
    case XfsProblem::kBadInodeNumber:
      return "номер в inode не его"_dos;
    case XfsProblem::kBadExtentCount:
      return "экстентов больше, чем вмещает inode"_dos;
    case XfsProblem::kBadLocalSize:
      return "размер данных в inode больше места"_dos;
    case XfsProblem::kBadInodeLocation:
      return "такого inode в томе нет"_dos;
    case XfsProblem::kRealtimeFile:
      return "блоки файла на устройстве реального времени"_dos;
    case XfsProblem::kBadExtent:
      return "экстент неверен (длина 0, вне тома или внахлёст)"_dos;
    case XfsProblem::kExtentsOutOfOrder:
      return "экстенты не по порядку"_dos;
    case XfsProblem::kBadBlockNumber:
      return "номер блока в заголовке не его"_dos;
    case XfsProblem::kBadOwner:
      return "владелец блока не тот"_dos;
    case XfsProblem::kTooDeep:
      return "дерево слишком глубокое"_dos;
    case XfsProblem::kLoop:
      return "блок встречен дважды (петля)"_dos;
    case XfsProblem::kTooMany:
      return "записей больше, чем читается"_dos;
    case XfsProblem::kUnreadable:
      return "блок не прочитан"_dos;
    case XfsProblem::kBadEntry:
      return "запись каталога выходит за блок"_dos;
    case XfsProblem::kBadFreeTag:
      return "свободная запись каталога неверна"_dos;
    case XfsProblem::kBadTail:
      return "хвост блока каталога неверен"_dos;
  }
  return "?";
}

void AddXfsProblemLines(std::vector<std::string>& lines, std::span<const XfsProblem> problems) {
  // The blank is added before the cut, so it counts toward the width. One byte is one character
  // here, and cutting by bytes keeps letters whole.
  for (XfsProblem p : problems) lines.push_back((" " + XfsProblemText(p)).substr(0, kScreenColumns - 1));
}

std::string XfsNameText(const std::string& utf8) {
  // Conversion comes first because the control codes must be looked for in the bytes the console
  // will get, not in the UTF-8 ones.
  std::string text = Cp866FromUtf8(utf8);
  for (char& c : text)
    if (IsConsoleControl(static_cast<std::uint8_t>(c))) c = '.';
  return text;
}

std::string XfsCrcText(std::uint32_t stored, std::uint32_t computed, CrcCheck check) {
  // XFS stores this checksum with its least significant byte first. A value of 0x12345678 lies on
  // disk as 78 56 34 12, and the swap makes it print as 78563412. Both numbers are swapped, so
  // they can still be compared by eye.
  return ExtCheckText(__builtin_bswap32(stored), __builtin_bswap32(computed), check);
}

std::string XfsTimeText(const XfsTime& t) {
  std::string text = ExtDateText(t.seconds);
  // Zero seconds counts as no time, and returning here keeps a fraction from being put after the
  // "-".
  if (t.seconds == 0) return text;
  std::string ns = DecimalText(t.nanoseconds);
  // Pads the fraction to nine digits: 5000 ns becomes "000005000", where bare "5000" would read as
  // about half a second. The size test comes before the subtraction because the sizes are
  // unsigned; a damaged value of ten digits gets no padding and is printed whole.
  return text + "," + std::string(ns.size() < 9 ? 9 - ns.size() : 0, '0') + ns;
}

std::string XfsBlockText(const XfsVolume& volume, std::uint64_t fsBlock) {
  // The number is not a plain count of blocks: its high bits are the group and its low bits the
  // block in it. With 10 low bits, 1029 is AG 1, block 5.
  const XfsAgBlock split = XfsSplitFsBlock(volume, fsBlock);
  return DecimalText(fsBlock) + " (AG " + DecimalText(split.ag) + ", блок "_dos + DecimalText(split.block) + ")";
}

}  // namespace glim2
