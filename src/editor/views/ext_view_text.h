// Texts the ext views share: times as dates, checksum verdicts, the
// two-column field lines of the superblock, the rows of directory entries.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fs/crc_check.h"
#include "fs/ext_directory.h"

namespace glim2 {

// Seconds since 1970 (UTC) as "ДД.ММ.ГГГГ чч:мм:сс"; 0 as "-".
std::string ExtDateText(std::int64_t seconds);
// A stored checksum in `digits` hex digits and its verdict: "верна",
// "неверна, вычислена ...", or "не проверяется" where the volume keeps none.
std::string ExtCheckText(std::uint32_t stored, std::uint32_t computed, CrcCheck check, int digits = 8);
// The column heads of a list of directory entries, the selection mark's column first.
constexpr std::string_view kExtEntryColumns = "       Inode  Тип    Длина  Имя";
// A directory entry as such a list shows it after the mark: inode, type,
// record length, and the name ("удалён " before a deleted one's).
std::string ExtEntryText(const ExtDirEntry& entry);
// Two fields side by side, each label right-aligned in 22 columns.
std::string TwoFieldLine(std::string_view leftLabel, const std::string& left, std::string_view rightLabel,
                         const std::string& right);
// Names after a label (a TwoFieldLine's), on as many lines as they take,
// each further line indented to the first name; "-" for none.
void AddNameLines(std::vector<std::string>& lines, std::string_view label, std::vector<std::string> names);

}  // namespace glim2
