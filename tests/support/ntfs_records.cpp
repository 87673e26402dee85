/*
 * Assembles NTFS structures as byte vectors from the inside out: a value goes into an attribute
 * and attributes into a FILE record, or a name into an index entry and entries into an INDX
 * record. Offsets and lengths are taken from the vector's size as it grows, so the order of
 * appending, padding and storing matters. Both record builders finish with ProtectRecord, which
 * replaces the last two bytes of each 512-byte stride.
 */
#include "support/ntfs_records.h"

namespace glim2::test {

// Low byte first: 0x0118 in two bytes is stored as 18 01. The vector must already reach at +
// width, as nothing here grows it.
void PutLe(Bytes& bytes, std::size_t at, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes Utf16(std::u16string_view text) {
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

Bytes FileNameValue(std::uint64_t parentRecord, std::uint16_t parentSequence, std::uint64_t dataSize,
                    std::u16string_view name, std::uint8_t nameSpace) {
  Bytes v(0x42);
  // The sequence takes the top 16 bits of the reference: record 5 with sequence 2 gives
  // 0x0002000000000005.
  PutLe(v, 0x00, 8, parentRecord | std::uint64_t{parentSequence} << 48);
  PutLe(v, 0x08, 8, 125963012960000000ull);  // 29.02.2000 12:34:56
  PutLe(v, 0x10, 8, 133801631990000000ull);  // 31.12.2024 23:59:59
  // The allocated size is the data size rounded up to 4096 bytes: 5000 gives 8192, and 0 stays 0.
  PutLe(v, 0x28, 8, (dataSize + 4095) / 4096 * 4096);
  PutLe(v, 0x30, 8, dataSize);
  PutLe(v, 0x38, 4, 0x20);
  v[0x40] = static_cast<std::uint8_t>(name.size());
  v[0x41] = nameSpace;
  Bytes n = Utf16(name);
  v.insert(v.end(), n.begin(), n.end());
  return v;
}

namespace {

// Fills with zeros up to a multiple of 8; a size that is one already stays as it is.
Bytes Padded(Bytes bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8);
  return bytes;
}

}  // namespace

Bytes ResidentAttribute(std::uint32_t type, const Bytes& value, std::u16string_view name) {
  Bytes a(0x18);
  PutLe(a, 0x00, 4, type);
  a[0x09] = static_cast<std::uint8_t>(name.size());
  PutLe(a, 0x0A, 2, 0x18);
  Bytes n = Utf16(name);
  a.insert(a.end(), n.begin(), n.end());
  a = Padded(a);
  PutLe(a, 0x10, 4, value.size());
  // The size at this moment is the value's offset, so it is stored after the padded name and
  // before the value. A one-character name ends at 0x1A and puts the value at 0x20.
  PutLe(a, 0x14, 2, a.size());
  a.insert(a.end(), value.begin(), value.end());
  a = Padded(a);
  // The length includes the final padding, because a reader adds it to reach the next attribute.
  PutLe(a, 0x04, 4, a.size());
  return a;
}

Bytes NonResidentAttribute(std::uint32_t type, const Bytes& runs, std::uint64_t dataSize, std::u16string_view name) {
  Bytes a(0x40);
  PutLe(a, 0x00, 4, type);
  a[0x08] = 1;
  a[0x09] = static_cast<std::uint8_t>(name.size());
  PutLe(a, 0x0A, 2, 0x40);
  Bytes n = Utf16(name);
  a.insert(a.end(), n.begin(), n.end());
  a = Padded(a);
  // As with a resident value, the current size is the offset, here of the run list.
  PutLe(a, 0x20, 2, a.size());
  PutLe(a, 0x28, 8, (dataSize + 4095) / 4096 * 4096);
  PutLe(a, 0x30, 8, dataSize);
  PutLe(a, 0x38, 8, dataSize);
  a.insert(a.end(), runs.begin(), runs.end());
  a = Padded(a);
  PutLe(a, 0x04, 4, a.size());
  return a;
}

// Works in place and must come last: a later write to the end of a stride would destroy the check
// word. A record of 1024 bytes has two strides and so an array of three words, the check value
// first.
void ProtectRecord(Bytes& record, std::uint16_t usaOffset) {
  const std::size_t strides = record.size() / 512;
  PutLe(record, 0x04, 2, usaOffset);
  PutLe(record, 0x06, 2, strides + 1);
  PutLe(record, usaOffset, 2, 0x0007);
  for (std::size_t i = 1; i <= strides; ++i) {
    // The original bytes are saved before the check value overwrites them.
    record[usaOffset + 2 * i] = record[512 * i - 2];
    record[usaOffset + 2 * i + 1] = record[512 * i - 1];
    PutLe(record, 512 * i - 2, 2, 0x0007);
  }
}

Bytes FileRecord(std::size_t size, const std::vector<Bytes>& attributes, std::uint16_t flags, std::uint32_t number) {
  Bytes r(size);
  r[0] = 'F', r[1] = 'I', r[2] = 'L', r[3] = 'E';
  PutLe(r, 0x08, 8, 0x1122334455ull);
  PutLe(r, 0x10, 2, 3);
  PutLe(r, 0x12, 2, 1);
  // The first attribute follows the update sequence array, rounded up to 8. For 1024 bytes the
  // array ends at 0x36 and the attributes start at 0x38.
  const std::size_t first = (0x30 + 2 * (size / 512 + 1) + 7) / 8 * 8;
  PutLe(r, 0x14, 2, first);
  PutLe(r, 0x16, 2, flags);
  PutLe(r, 0x1C, 4, size);
  PutLe(r, 0x28, 2, attributes.size());
  PutLe(r, 0x2C, 4, number);
  std::size_t at = first;
  for (const Bytes& a : attributes) {
    std::copy(a.begin(), a.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
    at += a.size();
  }
  PutLe(r, at, 4, 0xFFFFFFFF);
  // The used size counts the end marker and the four bytes after it.
  PutLe(r, 0x18, 4, at + 8);
  ProtectRecord(r, 0x30);
  return r;
}

Bytes IndexEntry(std::uint64_t record, const Bytes& key, std::uint16_t flags, std::int64_t subNode) {
  Bytes e(0x10);
  PutLe(e, 0x00, 8, record | std::uint64_t{1} << 48);
  // This is the key's length without padding, while the entry length below includes padding and
  // any child pointer.
  PutLe(e, 0x0A, 2, key.size());
  e.insert(e.end(), key.begin(), key.end());
  e = Padded(e);
  if (subNode >= 0) {
    flags |= 1;
    // The child's VCN takes the last 8 bytes of the entry, where readers look for it, so it is
    // added after the padding.
    e.resize(e.size() + 8);
    PutLe(e, e.size() - 8, 8, static_cast<std::uint64_t>(subNode));
  }
  PutLe(e, 0x08, 2, e.size());
  PutLe(e, 0x0C, 2, flags);
  return e;
}

Bytes IndexRecord(std::size_t size, std::int64_t vcn, const std::vector<Bytes>& entries) {
  Bytes r(size);
  r[0] = 'I', r[1] = 'N', r[2] = 'D', r[3] = 'X';
  PutLe(r, 0x10, 8, static_cast<std::uint64_t>(vcn));
  const std::size_t firstEntry = 0x28 + 2 * (size / 512 + 1);
  // Node offsets count from the node header at 0x18, not from the record. For 4096 bytes the array
  // ends at 0x3A, the entries start at 0x40, and 0x28 is stored.
  const std::size_t entriesOffset = (firstEntry + 7) / 8 * 8 - 0x18;
  PutLe(r, 0x18, 4, entriesOffset);
  std::size_t at = 0x18 + entriesOffset;
  for (const Bytes& e : entries) {
    std::copy(e.begin(), e.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
    at += e.size();
  }
  PutLe(r, 0x1C, 4, at - 0x18);
  PutLe(r, 0x20, 4, size - 0x18);
  ProtectRecord(r, 0x28);
  return r;
}

}  // namespace glim2::test
