#include "fs/ntfs_record.h"

#include <array>

#include "base/civil_date.h"
#include "base/cp866.h"
#include "fs/ntfs_fields.h"

namespace glim2 {
namespace {

// The bytes from `at` on; none when `at` lies past them.
std::span<const std::uint8_t> Tail(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at < bytes.size() ? bytes.subspan(at) : std::span<const std::uint8_t>{};
}

std::string Problem(std::string_view utf8) { return DosText(utf8); }

// Signed little-endian number of `width` bytes (1 to 8).
std::int64_t SignedLe(std::span<const std::uint8_t> bytes, std::size_t width) {
  // The caller must have checked that `width` bytes are present.
  std::uint64_t value = ReadLe64(bytes, {0, static_cast<std::uint8_t>(width)});
  // Fills the upper bytes with ones when the top bit is set: the single byte F0 reads as 240 and
  // becomes -16. Width 8 is left out because it needs no filling and a shift by 64 is undefined.
  if (width < 8 && (bytes[width - 1] & 0x80)) value |= ~std::uint64_t{0} << (8 * width);
  return static_cast<std::int64_t>(value);
}

}  // namespace

// Works in place and is meant to run once per record. A second run would write the same words
// again, but report a mismatch wherever the restored data differs from the sequence number.
FixupResult ApplyFixups(std::span<std::uint8_t> record) {
  FixupResult result;
  // Both fields are checked before anything is written, so a bad array leaves the record
  // untouched. The count includes the sequence number: with 512-byte strides, a 1024-byte record
  // needs exactly 3 words.
  const std::uint32_t offset = ReadLe(record, ntfs::kUsaOffset);
  const std::uint32_t count = ReadLe(record, ntfs::kUsaCount);
  // The array: the sequence number, then one saved word a stride.
  if (count < 2 || offset < ntfs::kLsn.offset || offset + 2 * count > record.size() ||
      (count - 1) * kNtfsFixupStride != record.size())
    return result;
  result.inRange = true;
  const std::uint8_t* usa = record.data() + offset;
  // Starts at 1 because word 0 is the sequence number, which should stand at the end of each
  // stride. On a mismatch the stride's index, counted from 0, is noted and the saved word is put
  // back all the same.
  for (std::uint32_t i = 1; i < count; ++i) {
    std::uint8_t* end = record.data() + i * kNtfsFixupStride - 2;
    if (end[0] != usa[0] || end[1] != usa[1]) result.mismatched.push_back(i - 1);
    end[0] = usa[2 * i];
    end[1] = usa[2 * i + 1];
  }
  return result;
}

// Names the byte offset of each bad word: with 512-byte strides, stride 0 gives 510 and stride 1
// gives 1022.
std::vector<std::string> FixupProblems(const FixupResult& result) {
  if (!result.inRange) return {Problem("Массив исправлений вне записи: исправления не применены")};
  std::vector<std::string> problems;
  for (std::uint32_t stride : result.mismatched)
    problems.push_back(Problem("Исправление не совпало в конце байта ") +
                       std::to_string((stride + 1) * kNtfsFixupStride - 2));
  return problems;
}

// Takes UTF-8 and returns code page 866, so the result must not be converted again.
std::string NtfsProblemAt(std::string_view utf8, std::uint64_t offset) {
  return Problem(utf8) + " (" + Problem("смещение ") + std::to_string(offset) + ")";
}

// The low 48 bits are the record number and the high 16 its sequence number: 0x0003000000000020 is
// record 32, sequence 3.
NtfsReference ReferenceOf(std::uint64_t value) {
  return {value & 0xFFFFFFFFFFFFull, static_cast<std::uint16_t>(value >> 48)};
}

namespace {

// An odd byte at the end is dropped. Decoders keep these units beside the converted text, since
// code page 866 cannot represent every UTF-16 character.
std::vector<std::uint16_t> NameUnits(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
  return units;
}

}  // namespace

std::string NtfsNameText(std::span<const std::uint8_t> bytes) { return Cp866FromUtf16(NameUnits(bytes)); }

// The input counts units of 100 nanoseconds, and fractions of a second are cut off. Zero gives
// 1601-01-01 00:00:00, and 116444736000000000 gives 1970-01-01 00:00:00.
NtfsTime NtfsTimeOf(std::uint64_t filetime) {
  const std::uint64_t seconds = filetime / 10'000'000;
  // FILETIME counts from 1601-01-01, 134774 days before 1970.
  const CivilDate date = CivilFromDays(static_cast<std::int64_t>(seconds / 86400) - 134774);
  NtfsTime t;
  t.year = date.year;
  t.month = static_cast<std::uint32_t>(date.month);
  t.day = static_cast<std::uint32_t>(date.day);
  const std::uint64_t ofDay = seconds % 86400;
  t.hour = static_cast<std::uint32_t>(ofDay / 3600);
  t.minute = static_cast<std::uint32_t>(ofDay / 60 % 60);
  t.second = static_cast<std::uint32_t>(ofDay % 60);
  return t;
}

NtfsRunList DecodeRunList(std::span<const std::uint8_t> bytes, std::int64_t startVcn, std::uint64_t clusterCount) {
  NtfsRunList list;
  std::int64_t vcn = startVcn;
  std::int64_t lcn = 0;
  std::size_t at = 0;
  bool outsideTold = false;
  for (;;) {
    if (at >= bytes.size()) {
      list.problems.push_back(Problem("Список отрезков не закончен до конца атрибута"));
      return list;
    }
    const std::uint8_t header = bytes[at];
    if (header == 0) return list;
    const std::size_t lengthBytes = header & 0x0F;
    const std::size_t offsetBytes = header >> 4;
    if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8) {
      list.problems.push_back(Problem("Неверный байт заголовка отрезка: ") + std::to_string(header));
      return list;
    }
    if (at + 1 + lengthBytes + offsetBytes > bytes.size()) {
      list.problems.push_back(Problem("Отрезок выходит за конец атрибута"));
      return list;
    }
    const std::int64_t length = SignedLe(bytes.subspan(at + 1), lengthBytes);
    NtfsRun run;
    run.vcn = vcn;
    if (length <= 0 || __builtin_add_overflow(vcn, length, &vcn)) {
      list.problems.push_back(Problem("Неверная длина отрезка"));
      return list;
    }
    run.length = static_cast<std::uint64_t>(length);
    run.sparse = offsetBytes == 0;
    if (!run.sparse) {
      if (__builtin_add_overflow(lcn, SignedLe(bytes.subspan(at + 1 + lengthBytes), offsetBytes), &lcn) || lcn < 0) {
        list.problems.push_back(Problem("LCN отрезка отрицателен"));
        list.negativeLcn = true;
        return list;
      }
      run.lcn = lcn;
      run.outside = clusterCount != 0 && (static_cast<std::uint64_t>(lcn) >= clusterCount ||
                                          run.length > clusterCount - static_cast<std::uint64_t>(lcn));
      if (run.outside && !outsideTold) list.problems.push_back(Problem("Отрезок выходит за пределы тома"));
      outsideTold = outsideTold || run.outside;
    }
    list.runs.push_back(run);
    at += 1 + lengthBytes + offsetBytes;
  }
}

// The view points at string literals, so it stays valid. A type missing from the table, such as
// 0xF0, gives an empty view.
std::string_view NtfsAttributeName(std::uint32_t type) {
  struct Named {
    std::uint32_t type;
    std::string_view name;
  };
  static constexpr std::array<Named, 15> kNames = {{{0x10, "$STANDARD_INFORMATION"},
                                                    {0x20, "$ATTRIBUTE_LIST"},
                                                    {0x30, "$FILE_NAME"},
                                                    {0x40, "$OBJECT_ID"},
                                                    {0x50, "$SECURITY_DESCRIPTOR"},
                                                    {0x60, "$VOLUME_NAME"},
                                                    {0x70, "$VOLUME_INFORMATION"},
                                                    {0x80, "$DATA"},
                                                    {0x90, "$INDEX_ROOT"},
                                                    {0xA0, "$INDEX_ALLOCATION"},
                                                    {0xB0, "$BITMAP"},
                                                    {0xC0, "$REPARSE_POINT"},
                                                    {0xD0, "$EA_INFORMATION"},
                                                    {0xE0, "$EA"},
                                                    {0x100, "$LOGGED_UTILITY_STREAM"}}};
  for (const Named& n : kNames)
    if (n.type == type) return n.name;
  return {};
}

bool NtfsRecord::InUse() const { return (flags & ntfs::kRecordInUse) != 0; }
bool NtfsRecord::Directory() const { return (flags & ntfs::kRecordDirectory) != 0; }

namespace {

// The attribute whose header lies at `a` (all of it within the record);
// problems go to the record's list.
NtfsAttribute DecodeAttribute(std::span<const std::uint8_t> a, std::uint32_t offset, std::uint64_t clusterCount,
                              std::vector<std::string>& problems) {
  NtfsAttribute attribute;
  attribute.offset = offset;
  attribute.type = ReadLe(a, ntfs::attr::kType);
  attribute.length = static_cast<std::uint32_t>(a.size());
  attribute.nonResident = ReadLe(a, ntfs::attr::kNonResident) != 0;
  attribute.flags = static_cast<std::uint16_t>(ReadLe(a, ntfs::attr::kFlags));
  attribute.id = static_cast<std::uint16_t>(ReadLe(a, ntfs::attr::kId));
  const std::uint32_t nameOffset = ReadLe(a, ntfs::attr::kNameOffset);
  const std::uint32_t nameBytes = 2 * ReadLe(a, ntfs::attr::kNameLength);
  if (nameOffset + nameBytes > a.size()) {
    problems.push_back(NtfsProblemAt(Tr("Имя атрибута выходит за его конец"), offset));
  } else {
    attribute.nameUnits = NameUnits(a.subspan(nameOffset, nameBytes));
    attribute.name = Cp866FromUtf16(attribute.nameUnits);
  }
  if (!attribute.nonResident) {
    attribute.valueLength = ReadLe(a, ntfs::attr::kValueLength);
    const std::uint32_t valueOffset = ReadLe(a, ntfs::attr::kValueOffset);
    if (std::uint64_t{valueOffset} + attribute.valueLength > a.size()) {
      problems.push_back(NtfsProblemAt(Tr("Значение атрибута выходит за его конец"), offset));
      attribute.valueLength = 0;
    } else {
      attribute.valueOffset = offset + valueOffset;
    }
    return attribute;
  }
  if (a.size() < ntfs::attr::kNonResidentHeader) {
    problems.push_back(NtfsProblemAt(Tr("Нерезидентный атрибут короче своего заголовка"), offset));
    return attribute;
  }
  attribute.startVcn = static_cast<std::int64_t>(ReadLe64(a, ntfs::attr::kStartVcn));
  attribute.lastVcn = static_cast<std::int64_t>(ReadLe64(a, ntfs::attr::kLastVcn));
  attribute.allocatedSize = ReadLe64(a, ntfs::attr::kAllocatedSize);
  attribute.dataSize = ReadLe64(a, ntfs::attr::kDataSize);
  attribute.initializedSize = ReadLe64(a, ntfs::attr::kInitializedSize);
  const std::uint32_t runsOffset = ReadLe(a, ntfs::attr::kRunsOffset);
  if (runsOffset < ntfs::attr::kNonResidentHeader || runsOffset >= a.size()) {
    problems.push_back(NtfsProblemAt(Tr("Список отрезков вне атрибута"), offset));
    return attribute;
  }
  attribute.runs = DecodeRunList(a.subspan(runsOffset), attribute.startVcn, clusterCount);
  return attribute;
}

}  // namespace

NtfsRecord DecodeNtfsRecord(std::span<const std::uint8_t> bytes, std::uint64_t clusterCount) {
  NtfsRecord r;
  r.signature = GlyphText(bytes, ntfs::kSignature);
  r.usaOffset = static_cast<std::uint16_t>(ReadLe(bytes, ntfs::kUsaOffset));
  r.usaCount = static_cast<std::uint16_t>(ReadLe(bytes, ntfs::kUsaCount));
  r.lsn = ReadLe64(bytes, ntfs::kLsn);
  r.sequence = static_cast<std::uint16_t>(ReadLe(bytes, ntfs::kSequenceNumber));
  r.linkCount = static_cast<std::uint16_t>(ReadLe(bytes, ntfs::kLinkCount));
  r.firstAttribute = static_cast<std::uint16_t>(ReadLe(bytes, ntfs::kFirstAttribute));
  r.flags = static_cast<std::uint16_t>(ReadLe(bytes, ntfs::kRecordFlags));
  r.bytesInUse = ReadLe(bytes, ntfs::kBytesInUse);
  r.bytesAllocated = ReadLe(bytes, ntfs::kBytesAllocated);
  r.base = ReferenceOf(ReadLe64(bytes, ntfs::kBaseRecord));
  r.nextAttributeId = static_cast<std::uint16_t>(ReadLe(bytes, ntfs::kNextAttributeId));
  r.recordNumber = ReadLe(bytes, ntfs::kRecordNumber);
  if (r.signature != "FILE") r.problems.push_back(Problem("Нет сигнатуры FILE"));
  if (r.bytesInUse > bytes.size()) r.problems.push_back(Problem("Занятый размер больше записи"));
  // The attributes follow the header and the update sequence array.
  const std::uint32_t headerEnd =
      std::max<std::uint32_t>(ntfs::kNextAttributeId.offset + 2, r.usaOffset + 2u * r.usaCount);
  std::uint32_t at = r.firstAttribute;
  if (at < headerEnd) {
    r.problems.push_back(Problem("Первый атрибут внутри заголовка"));
    return r;
  }
  for (;;) {
    if (at + 4u > bytes.size()) {
      r.problems.push_back(Problem("Нет конца списка атрибутов"));
      return r;
    }
    if (ReadLe(bytes, at, 4) == ntfs::attr::kEnd) return r;
    const std::uint32_t length = ReadLe(bytes, at + 4u, 4);
    if (length < ntfs::attr::kResidentHeader || length % 8 != 0) {
      r.problems.push_back(NtfsProblemAt(Tr("Неверная длина атрибута ") + std::to_string(length), at));
      return r;
    }
    if (length > bytes.size() - at) {
      r.problems.push_back(NtfsProblemAt(Tr("Атрибут выходит за конец записи"), at));
      return r;
    }
    r.attributes.push_back(DecodeAttribute(bytes.subspan(at, length), at, clusterCount, r.problems));
    at += length;
  }
}

// `record` must be the bytes the attribute was decoded from. The result is a view into them and
// lasts only as long as they do.
std::span<const std::uint8_t> ResidentValue(std::span<const std::uint8_t> record, const NtfsAttribute& a) {
  if (a.nonResident || a.valueLength == 0 || a.valueOffset + std::uint64_t{a.valueLength} > record.size()) return {};
  return record.subspan(a.valueOffset, a.valueLength);
}

std::optional<NtfsStandardInformation> DecodeStandardInformation(std::span<const std::uint8_t> v) {
  if (v.size() < ntfs::si::kMinSize) return std::nullopt;
  // The fields are filled by position. The four times share one type, so a changed order in the
  // structure would swap them without a compile error.
  return NtfsStandardInformation{ReadLe64(v, ntfs::si::kCreated), ReadLe64(v, ntfs::si::kModified),
                                 ReadLe64(v, ntfs::si::kRecordChanged), ReadLe64(v, ntfs::si::kAccessed),
                                 ReadLe(v, ntfs::si::kFileAttributes)};
}

// Bytes behind the name are accepted, and StaleKeyAt depends on that when it passes everything up
// to the end of the slack. A name length of 0 succeeds with an empty name, which the searches for
// deleted entries refuse themselves.
std::optional<NtfsFileName> DecodeFileName(std::span<const std::uint8_t> v) {
  if (v.size() < ntfs::fn::kName) return std::nullopt;
  const std::size_t nameBytes = 2 * ReadLe(v, ntfs::fn::kNameLength);
  if (ntfs::fn::kName + nameBytes > v.size()) return std::nullopt;
  NtfsFileName f;
  f.parent = ReferenceOf(ReadLe64(v, ntfs::fn::kParent));
  f.created = ReadLe64(v, ntfs::fn::kCreated);
  f.modified = ReadLe64(v, ntfs::fn::kModified);
  f.recordChanged = ReadLe64(v, ntfs::fn::kRecordChanged);
  f.accessed = ReadLe64(v, ntfs::fn::kAccessed);
  f.allocatedSize = ReadLe64(v, ntfs::fn::kAllocatedSize);
  f.dataSize = ReadLe64(v, ntfs::fn::kDataSize);
  f.fileAttributes = ReadLe(v, ntfs::fn::kFileAttributes);
  f.nameSpace = static_cast<std::uint8_t>(ReadLe(v, ntfs::fn::kNamespace));
  f.nameUnits = NameUnits(v.subspan(ntfs::fn::kName, nameBytes));
  f.name = Cp866FromUtf16(f.nameUnits);
  return f;
}

NtfsAttributeList DecodeAttributeList(std::span<const std::uint8_t> v) {
  NtfsAttributeList list;
  for (std::size_t at = 0; at < v.size();) {
    std::span<const std::uint8_t> e = Tail(v, at);
    const std::uint32_t length = ReadLe(e, ntfs::al::kLength);
    if (length < ntfs::al::kMinSize || length > e.size()) {
      list.problems.push_back(NtfsProblemAt(Tr("Неверная длина элемента списка атрибутов"), at));
      return list;
    }
    e = e.first(length);
    NtfsAttributeListEntry entry;
    entry.type = ReadLe(e, ntfs::al::kType);
    const std::uint32_t nameOffset = ReadLe(e, ntfs::al::kNameOffset);
    const std::uint32_t nameBytes = 2 * ReadLe(e, ntfs::al::kNameLength);
    if (nameOffset + nameBytes <= e.size()) entry.name = NtfsNameText(e.subspan(nameOffset, nameBytes));
    entry.startVcn = static_cast<std::int64_t>(ReadLe64(e, ntfs::al::kStartVcn));
    entry.record = ReferenceOf(ReadLe64(e, ntfs::al::kRecord));
    entry.id = static_cast<std::uint16_t>(ReadLe(e, ntfs::al::kId));
    list.entries.push_back(entry);
    at += length;
  }
  return list;
}

}  // namespace glim2
