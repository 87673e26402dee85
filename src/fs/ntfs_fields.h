// The NTFS structures the program reads, as offsets after the usual names of
// the format: the boot sector's geometry, the multi-sector header that FILE
// and INDX records share, the file record header, attribute headers, and the
// values of $STANDARD_INFORMATION, $FILE_NAME, $ATTRIBUTE_LIST and index
// entries. Each counts from the start of its own structure; little-endian (Field).
#pragma once
#include "base/le_fields.h"

namespace glim2::ntfs {

// Boot sector (besides the BPB fields of boot_sector_fields.h).
constexpr Field kTotalSectors{0x28, 8};
constexpr Field kMftCluster{0x30, 8};
constexpr Field kMftMirrCluster{0x38, 8};
constexpr Field kClustersPerFileRecord{0x40, 1};  // signed: below 0, the record is 2^-n bytes
constexpr Field kClustersPerIndexRecord{0x44, 1};

// The header every multi-sector record begins with.
constexpr Field kSignature{0x00, 4};
constexpr Field kUsaOffset{0x04, 2};
constexpr Field kUsaCount{0x06, 2};
constexpr Field kLsn{0x08, 8};

// FILE record.
constexpr Field kSequenceNumber{0x10, 2};
constexpr Field kLinkCount{0x12, 2};
constexpr Field kFirstAttribute{0x14, 2};
constexpr Field kRecordFlags{0x16, 2};
constexpr Field kBytesInUse{0x18, 4};
constexpr Field kBytesAllocated{0x1C, 4};
constexpr Field kBaseRecord{0x20, 8};
constexpr Field kNextAttributeId{0x28, 2};
constexpr Field kRecordNumber{0x2C, 4};  // since NTFS 3.1; the header ends here
constexpr std::uint16_t kRecordHeaderEnd = 0x30;
constexpr std::uint16_t kRecordInUse = 0x0001;
constexpr std::uint16_t kRecordDirectory = 0x0002;

// Attribute header.
namespace attr {
constexpr Field kType{0x00, 4};
constexpr Field kLength{0x04, 4};
constexpr Field kNonResident{0x08, 1};
constexpr Field kNameLength{0x09, 1};  // UTF-16 units
constexpr Field kNameOffset{0x0A, 2};
constexpr Field kFlags{0x0C, 2};
constexpr Field kId{0x0E, 2};
// resident
constexpr Field kValueLength{0x10, 4};
constexpr Field kValueOffset{0x14, 2};
constexpr std::uint32_t kResidentHeader = 0x18;
// non-resident
constexpr Field kStartVcn{0x10, 8};
constexpr Field kLastVcn{0x18, 8};
constexpr Field kRunsOffset{0x20, 2};
constexpr Field kAllocatedSize{0x28, 8};
constexpr Field kDataSize{0x30, 8};
constexpr Field kInitializedSize{0x38, 8};
constexpr std::uint32_t kNonResidentHeader = 0x40;
static_assert(End(kInitializedSize) == kNonResidentHeader);
constexpr std::uint32_t kEnd = 0xFFFFFFFF;  // the type that ends the list
}  // namespace attr

// $STANDARD_INFORMATION value.
namespace si {
constexpr Field kCreated{0x00, 8};
constexpr Field kModified{0x08, 8};
constexpr Field kRecordChanged{0x10, 8};
constexpr Field kAccessed{0x18, 8};
constexpr Field kFileAttributes{0x20, 4};
constexpr std::uint32_t kMinSize = 0x24;
}  // namespace si

// $FILE_NAME value (also the key of a file name index entry).
namespace fn {
constexpr Field kParent{0x00, 8};
constexpr Field kCreated{0x08, 8};
constexpr Field kModified{0x10, 8};
constexpr Field kRecordChanged{0x18, 8};
constexpr Field kAccessed{0x20, 8};
constexpr Field kAllocatedSize{0x28, 8};
constexpr Field kDataSize{0x30, 8};
constexpr Field kFileAttributes{0x38, 4};
constexpr Field kNameLength{0x40, 1};
constexpr Field kNamespace{0x41, 1};
constexpr std::uint32_t kName = 0x42;
}  // namespace fn

// $ATTRIBUTE_LIST entry.
namespace al {
constexpr Field kType{0x00, 4};
constexpr Field kLength{0x04, 2};
constexpr Field kNameLength{0x06, 1};
constexpr Field kNameOffset{0x07, 1};
constexpr Field kStartVcn{0x08, 8};
constexpr Field kRecord{0x10, 8};
constexpr Field kId{0x18, 2};
constexpr std::uint32_t kMinSize = 0x1A;
}  // namespace al

// INDX record: the multi-sector header, then this record's VCN and the node.
constexpr Field kIndexVcn{0x10, 8};
constexpr std::uint16_t kIndexNodeStart = 0x18;
// $INDEX_ROOT value: then the node header.
namespace root {
constexpr Field kIndexedType{0x00, 4};
constexpr Field kCollation{0x04, 4};
constexpr Field kRecordBytes{0x08, 4};
constexpr Field kClustersPerRecord{0x0C, 1};
constexpr std::uint16_t kNodeStart = 0x10;
}  // namespace root
// Index node header; its offsets count from the node header itself.
namespace node {
constexpr Field kEntriesOffset{0x00, 4};
constexpr Field kIndexLength{0x04, 4};
constexpr Field kAllocatedSize{0x08, 4};
constexpr Field kFlags{0x0C, 1};  // 1: the node has sub-nodes
constexpr std::uint32_t kHeaderSize = 0x10;
static_assert(End(kFlags) <= kHeaderSize);
}  // namespace node
// Index entry.
namespace entry {
constexpr Field kFileReference{0x00, 8};
constexpr Field kLength{0x08, 2};
constexpr Field kKeyLength{0x0A, 2};
constexpr Field kFlags{0x0C, 2};
constexpr std::uint32_t kKey = 0x10;
static_assert(End(kFlags) <= kKey);
constexpr std::uint16_t kSubNode = 0x0001;
constexpr std::uint16_t kLast = 0x0002;
}  // namespace entry

}  // namespace glim2::ntfs
