/*
 * Reads the current sector as an XFS superblock, derives the volume's geometry from it and shows
 * both as lines of text. The structure is read once, before the screen opens, and a valid volume
 * is entered in the program's registry at that point. Keys only record the wanted view in `next`;
 * that view is opened after this screen has ended.
 */
#include "editor/views/xfs_superblock_view.h"

#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/ext_view_text.h"
#include "editor/views/view_steps.h"
#include "editor/views/xfs_view_text.h"
#include "editor/views/xfs_walk.h"
#include "editor/volume_registry.h"
#include "fs/xfs_volume.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = "─────────────────────X─F─S───S─U─P─E─R─B─L─O─C─K─────────────────────";
constexpr int kLineWidth = kScreenColumns - 1;

std::string Dec(std::uint64_t n) { return DecimalText(n); }

std::vector<std::string> SuperblockLines(const Program& program, const XfsSuperblock& s, const XfsVolume& volume) {
  std::vector<std::string> lines = {ViewTitle(program), DosText(kRule)};
  auto two = [&](std::string_view a, std::string va, std::string_view b, std::string vb) {
    lines.push_back(TwoFieldLine(a, va, b, vb));
  };
  two("Размер блока: ", Dec(s.blockSize), "Блоков данных: ", Dec(s.dataBlocks));
  two("Групп (AG): ", Dec(s.agCount), "Блоков в группе: ", Dec(s.agBlocks));
  two("Размер сектора: ", Dec(s.sectorSize), "Размер inode: ", Dec(s.inodeSize));
  two("Inode в блоке: ", Dec(s.inodesPerBlock), "Корневой inode: ", Dec(s.rootInode));
  // A log start of 0 means the log is on another device, so there is no block to show.
  two("Начало журнала: ", s.logStart ? Dec(s.logStart) : "0 (внешний)"_dos, "Блоков журнала: ", Dec(s.logBlocks));
  two("Inode всего: ", Dec(s.inodeCount), "Свободных inode: ", Dec(s.freeInodes));
  // A damaged sb_dirblklog may be any byte: a shift past the width is no size.
  const std::string dirBlock = s.dirBlockLog < 32 ? Dec(std::uint64_t{s.blockSize} << s.dirBlockLog) : "?";
  // With 4096-byte blocks and a `dirBlockLog` of 2 the directory block is 4096 << 2 = 16384 bytes.
  two("Свободных блоков: ", Dec(s.freeDataBlocks), "Блок каталога: ", dirBlock);
  two("Сигнатура: ", HexLong(s.magic) + "h", "Версия: ", Dec(static_cast<std::uint64_t>(s.Version())));
  // Splitting the block number into group and block needs a valid geometry, and a log start of 0
  // is no block here, so both are tested.
  if (volume.Valid() && s.logStart) lines.push_back(TwoFieldLine("Журнал: ", XfsBlockText(volume, s.logStart), "", ""));
  AddNameLines(lines, "Возможности: ", XfsFeatureNames(s));
  lines.push_back(TwoFieldLine("UUID: ", s.uuid, "", ""));
  lines.push_back(TwoFieldLine("Имя тома: ", "\"" + s.label + "\"", "", "").substr(0, kLineWidth));
  lines.push_back(TwoFieldLine(
      "Контрольная сумма: ", s.V5() ? XfsCrcText(s.crc, s.computedCrc, s.crcCheck) : "нет (v4)"_dos, "", ""));
  AddXfsProblemLines(lines, s.problems);
  return lines;
}

}  // namespace

ViewEnd XfsSuperblockView(Program& program) {
  const SectorNumber sector = program.viewer.currentSector;
  const XfsSuperblock superblock = ReadXfsSuperblock(program.disk, sector);
  const XfsVolume volume = XfsVolumeOf(superblock, sector);
  // Only a valid volume is remembered, since later commands, such as opening the inode of a
  // sector, look up the geometry here and calculate with it.
  if (volume.Valid()) Remember(program.volumes, {volume.firstSector, volume.lastSector, volume});
  XfsNext next;
  const ViewEnd end = RunView(
      program, [&] { return SuperblockLines(program, superblock, volume); },
      [&](KeyCode key) -> KeyOutcome {
        // Without a valid geometry no inode or group can be located, so these keys do nothing.
        if (!volume.Valid()) return kStaysOpen;
        if (key == kEnter) next = {XfsNext::kInode, volume.rootInode};
        if (key == kCtrlEnter) next = {XfsNext::kAgHeaders, 0};
        // Returns the prompt's own outcome: a cancelled or unusable answer keeps the screen open
        // with `next` unchanged.
        if (key == kShiftF5) return AskXfsInode(program, next);
        return next.kind == XfsNext::kNone ? kStaysOpen : KeyOutcome{ViewEnd::kClosed};
      });
  // `next` outlives RunView because the key handler captures it by reference. If no view was asked
  // for, the screen's own ending goes back to the caller.
  if (next.kind == XfsNext::kInode) return XfsInodeView(program, volume, next.number);
  if (next.kind == XfsNext::kAgHeaders) return XfsAgView(program, volume, static_cast<std::uint32_t>(next.number));
  return end;
}

}  // namespace glim2
