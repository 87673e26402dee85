/*
 * Maps a sector to the remembered volumes holding it, whose first sectors key the walks to erase.
 */
#include "editor/volume_walks.h"

#include "editor/program.h"

namespace glim2 {

void DropWalksHolding(Program& program, SectorNumber sector) {
  // Cleared even when no volume holds the sector.
  program.walks.whileIdle = nullptr;
  for (const Volume& volume : program.volumes.remembered) {
    if (!volume.Holds(sector)) continue;
    program.walks.ntfs.erase(volume.firstSector);
    program.walks.owners.erase(volume.firstSector);
  }
}

}  // namespace glim2
