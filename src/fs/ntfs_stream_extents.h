// The extents of an NTFS stream from its $DATA attribute: a resident value as
// it stands; a non-resident one's runs as drive sectors up to the data size,
// holes (sparse runs) and what lies past the initialized size as zeros.
// Compressed and encrypted streams are not given: their clusters are not the
// file's bytes. Also which stream of a record F2 takes and the name it goes by.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fs/file_extents.h"
#include "fs/ntfs_mft.h"
#include "fs/ntfs_record.h"

namespace glim2 {

// Attribute flags of a stream whose clusters do not hold its bytes as they are.
constexpr std::uint16_t kNtfsCompressedMask = 0x00FF;
constexpr std::uint16_t kNtfsEncrypted = 0x4000;

enum class NtfsStreamRefusal : std::uint8_t { kNone, kCompressed, kEncrypted, kNoVolume };

struct NtfsStreamExtents {
  NtfsStreamRefusal refusal = NtfsStreamRefusal::kNone;
  std::vector<FileExtent> extents;  // kBytes point into the record given
  std::uint64_t size = 0;
  ExtentStop stop = ExtentStop::kNone;
};
// The extents of attribute `a` of `record` (its bytes, fixups applied);
// `place` none: the volume is not known, so only a resident value is given.
NtfsStreamExtents NtfsStreamExtentsOf(std::span<const std::uint8_t> record, const NtfsAttribute& a,
                                      const std::optional<NtfsPlace>& place);

// One stream from its pieces, which an attribute list spreads over records
// when its runs do not fit in one: the runs joined in VCN order, the sizes
// and flags those of the piece at VCN 0 (the first given when none is).
NtfsAttribute JoinedStream(std::vector<NtfsAttribute> pieces);

// The stream F2 saves: the selected attribute when it is a $DATA, else the
// record's unnamed $DATA; none when the record has neither.
const NtfsAttribute* StreamToSave(const NtfsRecord& r, int selected);

// The record's file name (UTF-16) as a host file is best called: a Win32 or
// Win32+DOS name before a POSIX one, a DOS (8.3) name last; none without a
// $FILE_NAME.
std::optional<std::vector<std::uint16_t>> NtfsRecordName(std::span<const std::uint8_t> record, const NtfsRecord& r);

}  // namespace glim2
