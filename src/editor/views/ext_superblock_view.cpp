/*
 * Reads one ext superblock from the sector shown and its successor, decodes it once, and lists the
 * decoded fields until the view ends. Drawing therefore reads nothing from the disk. The volume
 * derived from the fields is remembered before the first drawing, and the keys that lead on to the
 * inode and group views work only when that volume is valid. The row builders hand their text to
 * the helpers in ext_view_text.
 */
#include "editor/views/ext_superblock_view.h"

#include <optional>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/ext_group_view.h"
#include "editor/views/ext_view_text.h"
#include "editor/views/ext_walk.h"
#include "editor/views/view_steps.h"
#include "editor/volume_registry.h"
#include "fs/ext_fields.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = "─────────────────────E─X─T───S─U─P─E─R─B─L─O─C─K─────────────────────";
constexpr int kLineWidth = kScreenColumns - 1;
// In ext file systems inode 2 is the root directory.
constexpr std::uint32_t kRootInode = 2;

std::string Dec(std::uint64_t n) { return DecimalText(n); }

// Bit 0 alone picks the first word; bits 1 and 2 only append to it. A state of 3 reads "чисто,
// ошибки (0003h)". The raw word follows, so bits without a name still show.
std::string StateText(std::uint16_t state) {
  std::string text = state & 1 ? "чисто"_dos : "не размонтирована"_dos;
  if (state & 2) text += ", ошибки"_dos;
  if (state & 4) text += ", восстановление"_dos;
  return text + " (" + HexWord(state) + "h)";
}

std::string ErrorsText(std::uint16_t errors) {
  constexpr std::string_view kNames[] = {"продолжить", "только чтение", "паника"};
  // The names start at code 1, hence the index errors - 1: 2 gives "только чтение (2)", while 0 or
  // 4 gives "?" with the number.
  std::string name = errors >= 1 && errors <= 3 ? DosText(kNames[errors - 1]) : "?";
  return name + " (" + Dec(errors) + ")";
}

// Cuts the finished line, so the label survives and the end of the value is what goes.
std::string Fit(std::string line) {
  if (line.size() > kLineWidth) line.resize(kLineWidth);
  return line;
}

// The names of a feature word after its label, on as many lines as they take.
void AddFeatureLines(std::vector<std::string>& lines, std::string_view label, int word, std::uint32_t bits) {
  AddNameLines(lines, label, ExtFeatureNames(word, bits));
}

std::vector<std::string> SuperblockLines(const Program& program, const ExtSuperblock& s) {
  std::vector<std::string> lines = {ViewTitle(program), DosText(kRule)};
  auto two = [&](std::string_view a, std::string va, std::string_view b, std::string vb) {
    lines.push_back(TwoFieldLine(a, va, b, vb));
  };
  two("Inode всего: ", Dec(s.inodesCount), "Блоков всего: ", Dec(s.blocksCount));
  two("Свободных inode: ", Dec(s.freeInodes), "Свободных блоков: ", Dec(s.freeBlocks));
  two("Резервных блоков: ", Dec(s.reservedBlocks), "Первый блок данных: ", Dec(s.firstDataBlock));
  // A blockSize of 0 means no usable size came out of the decoding; the raw logarithm is shown in
  // its place, for example "? (77)".
  two("Размер блока: ", s.blockSize ? Dec(s.blockSize) : "? (" + Dec(s.logBlockSize) + ")",
      "Групп: ", Dec(s.groupCount));
  two("Блоков в группе: ", Dec(s.blocksPerGroup), "Фрагментов в группе: ", Dec(s.clustersPerGroup));
  two("Inode в группе: ", Dec(s.inodesPerGroup), "Размер inode: ", Dec(s.inodeSize));
  two("Первый inode: ", Dec(s.firstInode), "Inode журнала: ", Dec(s.journalInode));
  two("Размер дескриптора: ", Dec(s.descSize), "Групп во flex: ", Dec(s.groupsPerFlex));
  two("Сигнатура: ", HexWord(s.magic) + "h", "Версия: ", Dec(s.revLevel) + "." + Dec(s.minorRevLevel));
  two("Монтирований: ", Dec(s.mountCount),
      "Тип контр.суммы: ", Dec(s.checksumType) + (s.checksumType == 1 ? " (crc32c)" : ""));
  two("Состояние: ", StateText(s.state), "При ошибках: ", ErrorsText(s.errors));
  // An empty right label makes TwoFieldLine return the left field alone, without padding.
  lines.push_back(TwoFieldLine("Смонтирована: ", ExtDateText(s.mountTime), "", ""));
  lines.push_back(TwoFieldLine("Записана: ", ExtDateText(s.writeTime), "", ""));
  AddFeatureLines(lines, "Совместимые: ", 0, s.featureCompat);
  AddFeatureLines(lines, "Несовместимые: ", 1, s.featureIncompat);
  AddFeatureLines(lines, "Только для чтения: ", 2, s.featureRoCompat);
  lines.push_back(TwoFieldLine("UUID: ", s.uuid, "", ""));
  // Names and the problem lines below have no fixed length, so these rows pass through Fit.
  lines.push_back(Fit(TwoFieldLine("Имя тома: ", "\"" + s.volumeName + "\"", "", "")));
  lines.push_back(Fit(TwoFieldLine("Последний путь: ", "\"" + s.lastMounted + "\"", "", "")));
  lines.push_back(
      TwoFieldLine("Контрольная сумма: ", ExtCheckText(s.checksum, s.computedChecksum, s.checksumCheck), "", ""));
  for (const std::string& problem : s.problems) lines.push_back(Fit(" " + problem));
  return lines;
}

}  // namespace

// Runs in a fixed order: complete the bytes, decode, derive the volume, remember it, then loop
// over drawing and keys. Both lambdas refer to the locals here, so these must live until RunView
// returns.
ViewEnd ExtSuperblockView(Program& program) {
  // The superblock is 1024 bytes: the sector shown and the next one.
  std::vector<std::uint8_t> bytes(program.sectorBuffer.begin(), program.sectorBuffer.end());
  bytes.resize(ext::kSuperblockSize);
  SectorNumber next = AddSectors(program.drive, program.viewer.currentSector, 1);
  // The range test comes first, so no read goes past the end of the drive. When there is no next
  // sector or its read fails, the buffer shrinks back to one sector; otherwise the decoder would
  // take zeros or a partial read for the second half of the superblock.
  if (next >= program.drive.totalSectors || program.disk.ReadSectors(next, 1, bytes.data() + kSectorSize) != kStatusOk)
    bytes.resize(kSectorSize);
  const ExtSuperblock superblock = DecodeExtSuperblock(bytes);
  const ExtVolume volume = ExtVolumeOf(superblock, program.viewer.currentSector);
  // A negative firstSector marks a volume that could not be placed, and it stays out of the
  // registry.
  if (volume.firstSector >= 0) Remember(program.volumes, {volume.firstSector, volume.lastSector, volume});
  return RunView(
      program, [&] { return SuperblockLines(program, superblock); },
      [&](KeyCode key) -> KeyOutcome {
        // Without a valid volume the keys below have nothing to open, and the fields stay on
        // screen.
        if (!volume.Valid()) return kStaysOpen;
        if (key == kEnter) return ExtInodeView(program, volume, kRootInode);
        if (key == kCtrlEnter) return ExtGroupView(program, volume);
        if (key == kShiftF5) {
          // The prompt offers the root inode; a cancelled prompt falls through and leaves this
          // view open.
          std::optional<std::uint32_t> asked = AskInodeNumber(program, kRootInode);
          if (asked) return ExtInodeView(program, volume, *asked);
        }
        return kStaysOpen;
      });
}

}  // namespace glim2
