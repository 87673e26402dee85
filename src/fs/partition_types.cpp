/*
 * Looks up short display names for partition types in two constant tables, one keyed by the system
 * code byte and one by the GUID's text. Both lookups scan from the top and return the first match,
 * or an empty view when there is none. The views point at string literals, so callers may keep
 * them.
 */
#include "fs/partition_types.h"

#include <array>

namespace glim2 {
namespace {

struct TypeName {
  std::uint8_t code;
  std::string_view name;
};
// The count has to follow the rows: one too small does not compile, one too large adds rows of
// code 0 with an empty name, which read as unknown.
constexpr std::array<TypeName, 24> kTypeNames = {{
    {0x01, "FAT12"},
    {0x04, "FAT16"},
    {0x05, "Extended"},
    {0x06, "BIGDOS FAT16"},
    {0x07, "NTFS"},
    {0x0B, "FAT32"},
    {0x0C, "FAT32 Ext"},
    {0x0E, "BIGDOS FAT16 Ext"},
    {0x0F, "Extended Ext"},
    {0x12, "EISA"},
    {0x27, "WinRE"},
    {0x42, "Dynamic"},
    {0x82, "Linux swap"},
    {0x83, "Linux"},
    {0x85, "Linux Extended"},
    {0x8E, "Linux LVM"},
    {0xA5, "FreeBSD"},
    {0xA6, "OpenBSD"},
    {0xA8, "Darwin UFS"},
    {0xA9, "NetBSD"},
    {0xAF, "HFS+"},
    {0xEE, "GPT"},
    {0xEF, "EFI"},
    {0xFD, "Linux RAID"},
}};

struct GuidName {
  std::string_view guid;
  // "Linux root ARM64" fills the 16 exactly.
  std::string_view name;  // at most 16 characters: the width of the GPT view's type column
};
// The keys are compared as text, so a new one must be written as the caller forms it: upper-case
// hex, hyphens, no braces.
constexpr std::array<GuidName, 28> kGuidNames = {{
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI system"},
    {"21686148-6449-6E6F-744E-656564454649", "BIOS boot"},
    {"024DEE41-33E7-11D3-9D69-0008C781F39F", "MBR scheme"},
    {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "MS reserved"},
    {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "MS basic data"},
    {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", "WinRE"},
    {"5808C8AA-7E8F-42E0-85D2-E1E90434CFB3", "LDM metadata"},
    {"AF9B60A0-1431-4F62-BC68-3311714A69AD", "LDM data"},
    {"E75CAF8F-F680-4CEE-AFA3-B001E56EFC2D", "Storage Spaces"},
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux"},
    {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap"},
    {"E6D6D379-F507-44C2-A23C-238F2A3DF928", "Linux LVM"},
    {"A19D880F-05FC-4D3B-A006-743F0F84911E", "Linux RAID"},
    {"933AC7E1-2EB4-4F13-B844-0E14E2AEF915", "Linux home"},
    {"44479540-F297-41B2-9AF7-D131D5F0458A", "Linux root x86"},
    {"4F68BCE3-E8CD-4DB1-96E7-FBCAF984B709", "Linux root x64"},
    {"B921B045-1DF0-41C3-AF44-4C6F280D3FAE", "Linux root ARM64"},
    {"BC13C2FF-59E6-4262-A352-B275FD6F7172", "Linux boot"},
    {"8DA63339-0007-60C0-C436-083AC8230908", "Linux reserved"},
    {"516E7CB4-6ECF-11D6-8FF8-00022D09712B", "FreeBSD data"},
    {"83BD6B9D-7F41-11DC-BE0B-001560B84F0F", "FreeBSD boot"},
    {"516E7CB5-6ECF-11D6-8FF8-00022D09712B", "FreeBSD swap"},
    {"516E7CB6-6ECF-11D6-8FF8-00022D09712B", "FreeBSD UFS"},
    {"516E7CBA-6ECF-11D6-8FF8-00022D09712B", "FreeBSD ZFS"},
    {"48465300-0000-11AA-AA11-00306543ECAC", "HFS+"},
    {"7C3457EF-0000-11AA-AA11-00306543ECAC", "APFS"},
    {"426F6F74-0000-11AA-AA11-00306543ECAC", "Apple boot"},
    {"6A85CF4D-1DD2-11B2-99A6-080020736631", "Solaris root"},
}};

}  // namespace

// The codes in the table are all different, so the order of its rows does not affect the result:
// 07h gives "NTFS" wherever it stands.
std::string_view PartitionTypeName(std::uint8_t systemCode) {
  for (const TypeName& type : kTypeNames)
    if (type.code == systemCode) return type.name;
  return {};
}

// The match is exact: the same GUID in lower case or within braces finds no name. An unknown
// type's view has a null data(), so test it with empty().
std::string_view GptTypeName(std::string_view guidText) {
  for (const GuidName& type : kGuidNames)
    if (type.guid == guidText) return type.name;
  return {};
}

}  // namespace glim2
