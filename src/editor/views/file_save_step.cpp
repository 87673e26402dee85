/*
 * Saves an entry's file through the extents of its volume, and places the resulting note among the
 * view's lines.
 */
#include "editor/views/file_save_step.h"

#include "editor/views/drawn_volumes.h"

namespace glim2 {

std::string SaveEntryFile(Program& program, const ClusterFile& file, const SaveName& name) {
  const DrawnVolume volume = VolumeAt(program, program.viewer.currentSector);
  if (!volume.layout.Valid()) return {};
  std::unique_ptr<ExtentSource> extents =
      ClusterFileExtents(program.disk, program.drive.totalSectors, volume, file);
  return SaveFile(program, name, *extents);
}

std::vector<std::string> WithNote(std::vector<std::string> lines, std::string& note) {
  if (note.empty()) return lines;
  // Pads a short list and cuts a long one, so the note always lands on row kScreenRows - 1.
  lines.resize(kScreenRows - 2);
  lines.push_back(" " + note);
  note.clear();
  return lines;
}

}  // namespace glim2
