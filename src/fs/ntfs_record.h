// NTFS file records (the "FILE" records of the MFT) as values: the update
// sequence applied to a copy, the header, the attributes with their names,
// resident values and run lists, and the values the record view details
// ($STANDARD_INFORMATION, $FILE_NAME, $ATTRIBUTE_LIST). Pure functions over
// the record's bytes: nothing is read outside them, and what is wrong is
// said in words (code page 866), one line a problem.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glim2 {

// The update sequence protects every 512 bytes of a record, whatever the
// volume's sector size.
constexpr std::size_t kNtfsFixupStride = 512;

struct FixupResult {
  bool inRange = false;                   // the array lies in the record and covers it
  std::vector<std::uint32_t> mismatched;  // strides whose last word was not the sequence number
};
// Puts the saved words of the update sequence back at the end of each stride
// of `record` (a FILE or INDX record read whole). Strides that did not hold
// the sequence number are restored all the same and listed.
FixupResult ApplyFixups(std::span<std::uint8_t> record);
// The fixup's problems as lines for the screen.
std::vector<std::string> FixupProblems(const FixupResult& result);

// A problem found at `offset` of the bytes decoded, in code page 866:
// "what (смещение N)".
std::string NtfsProblemAt(std::string_view utf8, std::uint64_t offset);

// A reference to a file record: its number (48 bits) and sequence number.
struct NtfsReference {
  std::uint64_t record = 0;
  std::uint16_t sequence = 0;
};
NtfsReference ReferenceOf(std::uint64_t value);

// The UTF-16LE name that fills `bytes`, in code page 866: "?" for
// a character the code page lacks and for the console's controls.
std::string NtfsNameText(std::span<const std::uint8_t> bytes);

// A FILETIME (100 ns units since 1601, UTC) as its calendar fields.
struct NtfsTime {
  std::int64_t year = 1601;
  std::uint32_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
NtfsTime NtfsTimeOf(std::uint64_t filetime);

// One run of a non-resident attribute: `length` clusters from `vcn` on, at
// `lcn` on the volume, or a hole (sparse) that has no clusters.
struct NtfsRun {
  std::int64_t vcn = 0;
  std::int64_t lcn = 0;  // meaningless for a sparse run
  std::uint64_t length = 0;
  bool sparse = false;
  bool outside = false;  // the clusters reach past the volume's clusterCount
};
struct NtfsRunList {
  std::vector<NtfsRun> runs;
  std::vector<std::string> problems;  // the list stops at the first
  bool negativeLcn = false;           // it stopped at a run whose LCN fell below 0 (or past 64 bits)
};
// The run list at `bytes` (up to the end of its attribute), the first run at
// `startVcn`; `clusterCount` of the volume marks runs outside it (0: unknown).
NtfsRunList DecodeRunList(std::span<const std::uint8_t> bytes, std::int64_t startVcn, std::uint64_t clusterCount = 0);

struct NtfsAttribute {
  std::uint32_t offset = 0;  // in the record
  std::uint32_t type = 0;
  std::uint32_t length = 0;
  bool nonResident = false;
  std::string name;  // code page 866; empty for the unnamed stream
  std::vector<std::uint16_t> nameUnits;  // the same name as it stands (UTF-16)
  std::uint16_t flags = 0;
  std::uint16_t id = 0;
  // resident: the value, inside the attribute
  std::uint32_t valueOffset = 0;  // in the record
  std::uint32_t valueLength = 0;
  // non-resident
  std::int64_t startVcn = 0;
  std::int64_t lastVcn = 0;
  std::uint64_t allocatedSize = 0;
  std::uint64_t dataSize = 0;
  std::uint64_t initializedSize = 0;
  NtfsRunList runs;

  // The size the list shows: the value's length, or the data size.
  std::uint64_t Size() const { return nonResident ? dataSize : valueLength; }
};
// "$DATA" and the like; an empty text for a type the format does not name.
std::string_view NtfsAttributeName(std::uint32_t type);
namespace ntfs_type {
constexpr std::uint32_t kStandardInformation = 0x10;
constexpr std::uint32_t kAttributeList = 0x20;
constexpr std::uint32_t kFileName = 0x30;
constexpr std::uint32_t kData = 0x80;
constexpr std::uint32_t kIndexRoot = 0x90;
constexpr std::uint32_t kIndexAllocation = 0xA0;
constexpr std::uint32_t kBitmap = 0xB0;
}  // namespace ntfs_type

struct NtfsRecord {
  std::string signature;  // the four bytes as they stand
  std::uint16_t usaOffset = 0;
  std::uint16_t usaCount = 0;
  std::uint64_t lsn = 0;
  std::uint16_t sequence = 0;
  std::uint16_t linkCount = 0;
  std::uint16_t firstAttribute = 0;
  std::uint16_t flags = 0;
  std::uint32_t bytesInUse = 0;
  std::uint32_t bytesAllocated = 0;
  NtfsReference base;  // record 0 for a base record
  std::uint16_t nextAttributeId = 0;
  std::uint32_t recordNumber = 0;
  std::vector<NtfsAttribute> attributes;
  std::vector<std::string> problems;

  bool InUse() const;
  bool Directory() const;
  bool BaseRecord() const { return base.record == 0 && base.sequence == 0; }
};
// The record in `bytes` (fixups already applied). `clusterCount`: as for DecodeRunList.
NtfsRecord DecodeNtfsRecord(std::span<const std::uint8_t> bytes, std::uint64_t clusterCount = 0);

// The value of a resident attribute within the record's bytes (empty when
// it is non-resident).
std::span<const std::uint8_t> ResidentValue(std::span<const std::uint8_t> record, const NtfsAttribute& a);

struct NtfsStandardInformation {
  std::uint64_t created = 0, modified = 0, recordChanged = 0, accessed = 0;
  std::uint32_t fileAttributes = 0;
};
std::optional<NtfsStandardInformation> DecodeStandardInformation(std::span<const std::uint8_t> value);

struct NtfsFileName {
  NtfsReference parent;
  std::uint64_t created = 0, modified = 0, recordChanged = 0, accessed = 0;
  std::uint64_t allocatedSize = 0, dataSize = 0;
  std::uint32_t fileAttributes = 0;
  std::uint8_t nameSpace = 0;  // 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
  std::string name;            // code page 866
  std::vector<std::uint16_t> nameUnits;  // the same name as it stands (UTF-16)
};
// None when the value is too short for its header or for the name it claims.
std::optional<NtfsFileName> DecodeFileName(std::span<const std::uint8_t> value);

struct NtfsAttributeListEntry {
  std::uint32_t type = 0;
  std::string name;
  std::int64_t startVcn = 0;
  NtfsReference record;
  std::uint16_t id = 0;
};
struct NtfsAttributeList {
  std::vector<NtfsAttributeListEntry> entries;
  std::vector<std::string> problems;
};
NtfsAttributeList DecodeAttributeList(std::span<const std::uint8_t> value);

}  // namespace glim2
