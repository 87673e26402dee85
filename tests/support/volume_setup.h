// The volumes a test sets up by hand, as the views would have drawn them,
// so that the registry behind them may change without the tests.
#pragma once
#include <cstddef>

#include "editor/program.h"
#include "editor/views/drawn_volumes.h"
#include "fs/volume_layout.h"

namespace glim2::test {

// `layout` becomes the FAT layout drawn last, its volume not remembered: the
// cluster commands read clusters in it where no remembered volume holds the sector.
void SetUpLayout(Program& program, const VolumeLayout& layout);
// How many volumes the program remembers, of every kind.
std::size_t RememberedVolumes(const Program& program);

}  // namespace glim2::test
