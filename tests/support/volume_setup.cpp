/*
 * Thin wrappers that pass a layout to ShowLayoutAlone and count the remembered volumes.
 */
#include "support/volume_setup.h"

namespace glim2::test {

void SetUpLayout(Program& program, const VolumeLayout& layout) { ShowLayoutAlone(program, layout); }

std::size_t RememberedVolumes(const Program& program) { return program.volumes.remembered.size(); }

}  // namespace glim2::test
