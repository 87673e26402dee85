// NTFS file and index records built field by field, for what real volumes
// seldom hold: damaged lengths, offsets and run lists, stale index entries.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glim2::test {

using Bytes = std::vector<std::uint8_t>;

void PutLe(Bytes& bytes, std::size_t at, std::size_t width, std::uint64_t value);
Bytes Utf16(std::u16string_view text);

// A $FILE_NAME value: the parent, the data size and the name.
Bytes FileNameValue(std::uint64_t parentRecord, std::uint16_t parentSequence, std::uint64_t dataSize,
                    std::u16string_view name, std::uint8_t nameSpace = 1);
// A resident attribute of `type` holding `value`, named `name`.
Bytes ResidentAttribute(std::uint32_t type, const Bytes& value, std::u16string_view name = u"");
// A non-resident attribute of `type` whose run list is `runs` (as stored).
Bytes NonResidentAttribute(std::uint32_t type, const Bytes& runs, std::uint64_t dataSize,
                           std::u16string_view name = u"");

// A FILE record of `size` bytes (a multiple of 512) with these attributes
// after the header and its update sequence, the end marker after them, and
// the update sequence applied as a drive stores it.
Bytes FileRecord(std::size_t size, const std::vector<Bytes>& attributes, std::uint16_t flags = 1,
                 std::uint32_t number = 0);
// An index entry for `record` with a $FILE_NAME key; flags as stored.
Bytes IndexEntry(std::uint64_t record, const Bytes& key, std::uint16_t flags = 0, std::int64_t subNode = -1);
// An INDX record of `size` bytes holding these entries as given (the caller
// marks the last); the rest of the record is the node's slack. Fixups
// applied as stored.
Bytes IndexRecord(std::size_t size, std::int64_t vcn, const std::vector<Bytes>& entries);
// Stores the update sequence: the last word of each stride goes to the array.
void ProtectRecord(Bytes& record, std::uint16_t usaOffset);

}  // namespace glim2::test
