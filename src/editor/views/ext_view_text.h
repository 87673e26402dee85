// Texts the ext views share: times as dates, checksum verdicts, the
// two-column field lines of the superblock.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fs/crc_check.h"

namespace glim2 {

// Seconds since 1970 (UTC) as "ДД.ММ.ГГГГ чч:мм:сс"; 0 as "-".
std::string ExtDateText(std::int64_t seconds);
// A stored checksum in `digits` hex digits and its verdict: "верна",
// "неверна, вычислена ...", or "не проверяется" where the volume keeps none.
std::string ExtCheckText(std::uint32_t stored, std::uint32_t computed, CrcCheck check, int digits = 8);
// Two fields side by side, each label right-aligned in 22 columns.
std::string TwoFieldLine(std::string_view leftLabel, const std::string& left, std::string_view rightLabel,
                         const std::string& right);
// Names after a label (a TwoFieldLine's), on as many lines as they take,
// each further line indented to the first name; "-" for none.
void AddNameLines(std::vector<std::string>& lines, std::string_view label, std::vector<std::string> names);

}  // namespace glim2
