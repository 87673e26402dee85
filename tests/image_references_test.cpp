// The names an image's header gives to other files, read as qemu reads them:
// headers built byte by byte for the corners (a NUL in a name, an extension
// past the end qemu reads, an extent line over several lines), and the
// images qemu-img makes, whose files qemu-img info names.
#include "disk/image_references.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim2::test {
namespace {

using namespace std::string_literals;

// The byte of weight 256^i goes to index i, or is counted from the end when big-endian: 104 in
// four bytes is 00 00 00 68, and 68 00 00 00 in little-endian. A value too large for the width
// loses its high bytes; a width above 8 would shift by more than the 64 bits allow.
std::string Number(std::uint64_t value, int width, bool bigEndian) {
  std::string bytes(static_cast<std::size_t>(width), '\0');
  for (int i = 0; i < width; ++i)
    bytes[static_cast<std::size_t>(bigEndian ? width - 1 - i : i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}
std::string Be(std::uint64_t value, int width) { return Number(value, width, true); }
std::string Le(std::uint64_t value, int width) { return Number(value, width, false); }

// A file of the given size with the pieces written at their offsets.
std::string FileOf(std::size_t size, std::vector<std::pair<std::size_t, std::string>> pieces) {
  std::string file(size, '\0');
  // Pieces go in by the order given, so a later one wins where two overlap. A piece that runs over
  // the end lengthens the file, and one that starts beyond the end throws.
  for (auto& [offset, bytes] : pieces) file.replace(offset, bytes.size(), bytes);
  return file;
}

// A qcow2 header: version, backing name at 0x400, extensions after the header.
std::string Qcow2(int version, const std::string& backing, const std::string& extensions) {
  // The extensions begin right where the header ends, so this length also decides their offset. No
  // end marker is written after them: the zeros FileOf leaves there read as extension type 0,
  // which ends the list.
  std::size_t headerLength = version >= 3 ? 104 : 72;
  std::vector<std::pair<std::size_t, std::string>> pieces{
      {0, "QFI\xfb"s + Be(static_cast<std::uint64_t>(version), 4)},
      {8, Be(backing.empty() ? 0 : 0x400, 8) + Be(backing.size(), 4) + Be(16, 4)},
      {headerLength, extensions}};
  // Only version 3 has this field. In version 2 byte 100 already belongs to the extension area,
  // which starts at 72, and writing it could damage an extension.
  if (version >= 3) pieces.push_back({100, Be(headerLength, 4)});
  if (!backing.empty()) pieces.push_back({0x400, backing});
  return FileOf(0x1000, pieces);
}
std::string Extension(std::uint32_t type, const std::string& data) {
  // Data is padded to a multiple of 8: "qcow2" has 5 bytes and gets 3 zeros. The outer % 8 keeps
  // data that already fits, such as the 8 bytes of "data.raw", from getting 8 more.
  std::string padded = data + std::string((8 - data.size() % 8) % 8, '\0');
  // The length field counts the data without its padding, so a reader has to round up by itself to
  // find the next extension.
  return Be(type, 4) + Be(data.size(), 4) + padded;
}
constexpr std::uint32_t kBackingFormat = 0xE2792ACA, kDataFile = 0x44415441;

// The name and its offset are written whatever the features say, so the case with features 0 shows
// that the bit decides and not the presence of a name. Bit 1 announces a backing file; 5 adds bit
// 4, which says that it is raw.
std::string Qed(std::uint64_t features, const std::string& backing) {
  return FileOf(0x400,
                {{0, "QED\0"s}, {16, Le(features, 8)}, {56, Le(0x200, 4) + Le(backing.size(), 4)}, {0x200, backing}});
}

// A sparse VMDK extent whose descriptor lies at sector 1.
std::string Kdmv(std::uint64_t capacity, const std::string& descriptor) {
  // The fields are packed without gaps, which puts the 8-byte capacity at byte 12. The
  // descriptor's offset and size count sectors of 512 bytes: sector 1 is byte 0x200, and 20
  // sectors end at 0x2A00, inside the file.
  return FileOf(0x4000, {{0, "KDMV"s + Le(1, 4) + Le(3, 4) + Le(capacity, 8) + Le(128, 8) + Le(1, 8) + Le(20, 8)},
                         {0x200, descriptor}});
}

// This is a plain pointer, so whatever is added to it must be a std::string. The s suffix in the
// cases provides that, and also keeps the text after an embedded NUL.
const char* kDescriptorHead = "# Disk DescriptorFile\nversion=1\nCID=fffffffe\nparentCID=ffffffff\n";

struct Ref {
  ImageReference::Kind kind;
  std::string name, format;
  bool operator==(const Ref&) const = default;
};
// GoogleTest finds this operator and prints the names when a comparison fails, rather than the
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Ref& ref) {
  return out << "{" << ref.kind << " '" << ref.name << "' '" << ref.format << "'}";
}

// The order is kept, so the comparisons also check it: a data file comes before the backing file,
// and extents before the parent.
std::vector<Ref> Refs(const std::vector<ImageReference>& references) {
  std::vector<Ref> refs;
  for (const auto& r : references) refs.push_back({r.kind, r.name, r.format});
  return refs;
}

// The reader holds a reference, so the file must outlive it; a temporary passed in the same
// expression does. A read across the end comes back short, and one at or past the end comes back
// empty, where substr alone would throw for an offset beyond the size.
ImageBytes BytesOf(const std::string& file) {
  return [&file](std::uint64_t offset, std::size_t length) {
    return offset >= file.size() ? std::string() : file.substr(static_cast<std::size_t>(offset), length);
  };
}

constexpr auto kBacking = ImageReference::kBacking, kData = ImageReference::kDataFile,
               kExtent = ImageReference::kExtent;

TEST(ImageReferences, ReadsTheNamesAsQemuReadsThem) {
  // Longer than the 511 characters the case expects back, so the cut falls inside the name and its
  // closing quote is never reached; the extent must still be reported.
  std::string longName(600, 'n');
  // In the case of extensions up to the backing name, the name lies at 0x70, which is 112. The
  // extension starts at 104, its 8-byte head ends at 112, and its data would run into the name, so
  // no data file is expected.
  struct Case {
    const char* what;
    const char* format;
    std::string file;
    std::vector<Ref> refs;
  } cases[] = {
      {"qcow2: backing file with its format, and a data file",
       "qcow2",
       Qcow2(3, "base.qcow2", Extension(kBackingFormat, "qcow2") + Extension(kDataFile, "data.raw")),
       {{kData, "data.raw", ""}, {kBacking, "base.qcow2", "qcow2"}}},
      {"qcow2 version 2: extensions right after the shorter header",
       "qcow2",
       Qcow2(2, "base.img", Extension(kBackingFormat, "raw")),
       {{kBacking, "base.img", "raw"}}},
      {"qcow2: a backing file of no recorded format is probed",
       "qcow2",
       Qcow2(3, "base", ""),
       {{kBacking, "base", ""}}},
      {"qcow2: a name ends at its first NUL",
       "qcow2",
       Qcow2(3, "a\0/etc/passwd"s, Extension(kDataFile, "d\0x"s)),
       {{kData, "d", ""}, {kBacking, "a", ""}}},
      {"qcow2: extensions are read only up to the backing name",
       "qcow2",
       FileOf(0x1000, {{0, "QFI\xfb"s + Be(3, 4) + Be(0x70, 8) + Be(4, 4) + Be(16, 4)},
                       {100, Be(104, 4)},
                       {104, Be(kDataFile, 4) + Be(8, 4) + "/etc/x\0\0"s},
                       {0x70, "base"}}),
       {{kBacking, "base", ""}}},
      {"qcow2: the unknown extensions between are skipped",
       "qcow2",
       Qcow2(3, "", Extension(0x6803f857, std::string(48, 'f')) + Extension(kDataFile, "d.raw")),
       {{kData, "d.raw", ""}}},
      {"qcow2: nothing named", "qcow2", Qcow2(3, "", ""), {}},
      {"qcow",
       "qcow",
       FileOf(0x400, {{0, "QFI\xfb"s + Be(1, 4) + Be(0x100, 8) + Be(7, 4)}, {0x100, "old.img"}}),
       {{kBacking, "old.img", ""}}},
      {"qed: a backing file, probed", "qed", Qed(1, "base.qed"), {{kBacking, "base.qed", ""}}},
      {"qed: a backing file that is raw", "qed", Qed(5, "base.img"), {{kBacking, "base.img", "raw"}}},
      {"qed: a name without the feature bit", "qed", Qed(0, "base.qed"), {}},
      {"vmdk descriptor: extents of every access, and the parent",
       "vmdk",
       kDescriptorHead + "parentFileNameHint=\"base.vmdk\"\ncreateType=\"twoGbMaxExtentFlat\"\n"s
                         "RW 64 FLAT \"one.bin\" 0\nRDONLY 64 SPARSE \"two.vmdk\"\nNOACCESS 8 FLAT \"three.bin\" 8\n"
                         "RW 64 ZERO\nddb.adapterType = \"ide\"\n",
       {{kExtent, "one.bin", ""},
        {kExtent, "two.vmdk", ""},
        {kExtent, "three.bin", ""},
        {kBacking, "base.vmdk", "vmdk"}}},
      {"vmdk descriptor: scanf reads an extent across line breaks",
       "vmdk",
       kDescriptorHead + "createType=\"monolithicFlat\"\nRW\n\n64\n  FLAT\n\"/tmp/x/victim.bin\" 0\n"s,
       {{kExtent, "/tmp/x/victim.bin", ""}}},
      {"vmdk descriptor: a long name is cut where scanf stops",
       "vmdk",
       kDescriptorHead + "RW 64 FLAT \""s + longName + "\" 0\n",
       {{kExtent, std::string(511, 'n'), ""}}},
      {"vmdk descriptor: nothing after a NUL", "vmdk", kDescriptorHead + "\0RW 64 FLAT \"hidden.bin\" 0\n"s, {}},
      {"vmdk descriptor: the two characters after the parent's key are skipped",
       "vmdk",
       kDescriptorHead + "parentFileNameHint::/etc/base.vmdk\"\n"s,
       {{kBacking, "/etc/base.vmdk", "vmdk"}}},
      {"vmdk descriptor: a parent name without its closing quote",
       "vmdk",
       kDescriptorHead + "parentFileNameHint=\"base.vmdk\n"s,
       {}},
      {"sparse vmdk without capacity: the embedded descriptor's extents",
       "vmdk",
       Kdmv(0, kDescriptorHead + "RW 64 SPARSE \"inner.vmdk\"\nparentFileNameHint=\"p.vmdk\"\n"s),
       {{kExtent, "inner.vmdk", ""}, {kBacking, "p.vmdk", "vmdk"}}},
      {"sparse vmdk with capacity: its descriptor names a parent only",
       "vmdk",
       Kdmv(2048, kDescriptorHead + "RW 64 FLAT \"ignored.bin\" 0\nparentFileNameHint=\"p.vmdk\"\n"s),
       {{kBacking, "p.vmdk", "vmdk"}}},
      {"formats that name no other file", "vhdx", "vhdxfile" + std::string(512, 'x'), {}},
      {"raw", "raw", kDescriptorHead + "RW 64 FLAT \"victim.bin\" 0\n"s, {}},
  };
  // The format passed in decides how the bytes are read: the descriptor text that names extents as
  // "vmdk" names nothing as "raw".
  for (const Case& c : cases) EXPECT_EQ(Refs(ImageReferencesOf(c.format, BytesOf(c.file))), c.refs) << c.what;
}

TEST(ImageReferences, ASparseExtentNamesFurtherExtentsOnlyWithoutCapacity) {
  std::string nested = kDescriptorHead + "RW 64 FLAT \"deeper.bin\" 0\n"s;
  EXPECT_EQ(Refs(VmdkExtentReferences(BytesOf(Kdmv(0, nested)))), (std::vector<Ref>{{kExtent, "deeper.bin", ""}}));
  // The same descriptor as above; only the capacity differs, so nothing else can explain the empty
  // result.
  EXPECT_TRUE(VmdkExtentReferences(BytesOf(Kdmv(64, nested))).empty());
  // A flat extent, or a text file taken as one, is data and nothing more.
  EXPECT_TRUE(VmdkExtentReferences(BytesOf(nested)).empty());
}

TEST(ImageReferences, AHostileDescriptorCostsNoMoreThanItsLength) {
  // A megabyte of blank lines before one word: every line's reading would
  // begin at that word.
  std::string file = kDescriptorHead + std::string((1 << 20) - 200, '\n') + "RW 64 FLAT \"far.bin\" 0\n";
  auto start = std::chrono::steady_clock::now();
  // Reading on from any of the blank lines would arrive at the same extent, yet it must be
  // reported once.
  EXPECT_EQ(Refs(ImageReferencesOf("vmdk", BytesOf(file))), (std::vector<Ref>{{kExtent, "far.bin", ""}}));
  // Skipping the blanks anew from each of a million lines would take some 5 * 10^11 steps, far
  // beyond this limit, while a single pass stays far below it even on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace glim2::test
