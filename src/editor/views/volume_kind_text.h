// What a partition holds, as the views tell it (code page 866): the kind by a
// short name ("ext4", "LUKS2", "FAT32"), what it is in words, its label and
// its UUID; read through the program's drive.
#pragma once
#include <string>

#include "editor/program.h"
#include "fs/volume_signatures.h"

namespace glim2 {

// What the `count` sectors from `first` of the drive hold.
VolumeSignature ReadVolumeKind(Program& program, SectorNumber first, SectorNumber count);

// The kind's short name and what it is ("зашифрованный том"); both empty for
// a volume with no signature known.
std::string VolumeKindName(const VolumeSignature& s);
std::string VolumeKindDescription(const VolumeSignature& s);
// The label and the UUID as the screen may show them: no code in them that
// the console would obey.
std::string VolumeLabelText(const VolumeSignature& s);
std::string VolumeUuidText(const VolumeSignature& s);

// All of it on one line of at most `width` characters: "LUKS2, UUID ...:
// зашифрованный том"; the UUID left out where it does not fit, then the label.
std::string VolumeKindText(const VolumeSignature& s, std::size_t width);

}  // namespace glim2
