// An exFAT entry set read whole where the sector shown cuts it. A file's set
// is its primary and up to 255 secondaries (17 sectors at most): it may run
// on past the sector's end, or the sector may begin with the rest of a set
// whose primary stands in a sector before. The sector shown counts as the
// buffer holds it; the sectors around it are read from the drive as they
// follow one another, and the set stays as the sector shows it when one of
// them cannot be read.
#pragma once
#include <cstddef>
#include <vector>

#include "editor/program.h"
#include "fs/exfat_entry_sets.h"

namespace glim2 {

// A set that begins in the sector shown, with the entries it claims after
// the sector's end.
ExFatEntrySet ExFatSetReadOn(Program& program, const ExFatEntrySet& set);
// Row `row` of the sets of the sector shown, whole: the first row from its
// primary when the sector begins with secondaries, any row read on.
ExFatEntrySet WholeExFatSet(Program& program, const std::vector<ExFatEntrySet>& sets, std::size_t row);

}  // namespace glim2
