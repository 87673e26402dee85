// Texts the XFS views share: what a decoder found wrong in words, the
// problems as lines under a structure, times, and the AG/block form of a
// block number.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fs/xfs_inode.h"
#include "fs/xfs_problems.h"
#include "fs/xfs_volume.h"

namespace glim2 {

// The problem in Russian words (code page 866).
std::string XfsProblemText(XfsProblem problem);
// Each problem a line, indented by one blank and cut to the screen.
void AddXfsProblemLines(std::vector<std::string>& lines, std::span<const XfsProblem> problems);
// A name as XFS keeps it (UTF-8, or any bytes) as the screen shows it: "?"
// for what code page 866 lacks, "." for the codes the console would obey.
std::string XfsNameText(const std::string& utf8);
// A v5 CRC and its verdict as ExtCheckText gives them, the number as xfs_db
// prints it (the four bytes as they lie, the most significant first).
std::string XfsCrcText(std::uint32_t stored, std::uint32_t computed, CrcCheck check);
// Seconds and nanoseconds as "ДД.ММ.ГГГГ чч:мм:сс,nnnnnnnnn" (UTC); 0 as "-".
std::string XfsTimeText(const XfsTime& t);
// A file-system block number as XFS numbers it: "N (AG a, блок b)".
std::string XfsBlockText(const XfsVolume& volume, std::uint64_t fsBlock);

}  // namespace glim2
