#include "disk/image_references.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace glim2 {

namespace {

// qemu takes at most this much of a VMDK for its descriptor, and looks for
// the parent's name in the first 20 sectors of it.
constexpr std::size_t kVmdkDescriptorBytes = (1 << 20) - 1;
constexpr std::size_t kVmdkParentWindow = 20 * 512;
// Longer names than these are refused by qemu; reading more would only show it.
constexpr std::size_t kLongestName = 4096;
// The largest qcow2 cluster, which bounds its header extensions.
constexpr std::uint64_t kLargestCluster = 2 << 20;

std::uint64_t Field(const std::string& bytes, std::size_t offset, std::size_t width, bool bigEndian) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    std::size_t at = offset + (bigEndian ? i : width - 1 - i);
    value = value << 8 | (at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u);
  }
  return value;
}
std::uint64_t Be(const std::string& bytes, std::size_t offset, std::size_t width) {
  return Field(bytes, offset, width, true);
}
std::uint64_t Le(const std::string& bytes, std::size_t offset, std::size_t width) {
  return Field(bytes, offset, width, false);
}

// A name as qemu keeps it: a C string, so it ends at the first NUL.
std::string NameAt(const ImageBytes& bytes, std::uint64_t offset, std::uint64_t length) {
  std::string name = bytes(offset, static_cast<std::size_t>(std::min<std::uint64_t>(length, kLongestName)));
  return name.substr(0, name.find('\0'));
}

void Add(std::vector<ImageReference>& references, ImageReference::Kind kind, std::string name,
         std::string format = {}) {
  if (!name.empty()) references.push_back({kind, std::move(name), std::move(format)});
}

// qcow2: the backing file's name and format, and the data file, in the
// header and its extensions (big-endian).
std::vector<ImageReference> Qcow2References(const ImageBytes& bytes) {
  std::string header = bytes(0, 104);
  std::uint64_t backingOffset = Be(header, 8, 8);
  std::uint64_t backingLength = Be(header, 16, 4);
  std::uint64_t clusterBits = Be(header, 20, 4);
  std::uint64_t headerLength = Be(header, 4, 4) >= 3 ? Be(header, 100, 4) : 72;
  std::uint64_t cluster = clusterBits < 32 ? std::uint64_t{1} << clusterBits : kLargestCluster;
  std::uint64_t end = std::min(backingOffset != 0 ? backingOffset : cluster, kLargestCluster);
  std::vector<ImageReference> references;
  std::string backingFormat;
  for (std::uint64_t at = headerLength; at + 8 <= end;) {
    std::string extension = bytes(at, 8);
    std::uint64_t type = Be(extension, 0, 4), length = Be(extension, 4, 4);
    at += 8;
    if (type == 0 || length > end - at) break;
    if (type == 0xE2792ACA) backingFormat = NameAt(bytes, at, length);
    if (type == 0x44415441) Add(references, ImageReference::kDataFile, NameAt(bytes, at, length));
    at += (length + 7) & ~std::uint64_t{7};
  }
  if (backingOffset != 0)
    Add(references, ImageReference::kBacking, NameAt(bytes, backingOffset, backingLength), backingFormat);
  return references;
}

// The old qcow: a backing file's name and nothing of its format.
std::vector<ImageReference> QcowReferences(const ImageBytes& bytes) {
  std::string header = bytes(0, 20);
  std::vector<ImageReference> references;
  if (std::uint64_t offset = Be(header, 8, 8); offset != 0)
    Add(references, ImageReference::kBacking, NameAt(bytes, offset, Be(header, 16, 4)));
  return references;
}

// QED (little-endian): a backing file when the feature bit says so, raw
// when another bit forbids probing it.
std::vector<ImageReference> QedReferences(const ImageBytes& bytes) {
  constexpr std::uint64_t kBackingFile = 1, kBackingRaw = 4;
  std::string header = bytes(0, 64);
  std::uint64_t features = Le(header, 16, 8);
  std::vector<ImageReference> references;
  if (features & kBackingFile)
    Add(references, ImageReference::kBacking, NameAt(bytes, Le(header, 56, 4), Le(header, 60, 4)),
        features & kBackingRaw ? "raw" : "");
  return references;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The name qemu finds on a descriptor line with its pattern
// "%10s %ld %10s \"%511[^\n\r\"]\" %ld": taken whenever the first four
// conversions succeed, whatever the access and the type (qemu opens only RW
// extents of the file types). Like scanf, it reads on across line breaks.
std::optional<std::pair<std::size_t, std::string>> ExtentName(std::string_view text, std::size_t at) {
  auto skipSpace = [&] {
    while (at < text.size() && IsSpace(text[at])) ++at;
  };
  auto word = [&] {
    skipSpace();
    std::size_t start = at;
    while (at < text.size() && !IsSpace(text[at]) && at - start < 10) ++at;
    return at > start;
  };
  auto number = [&] {
    skipSpace();
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at > start;
  };
  if (!word() || !number() || !word()) return std::nullopt;
  skipSpace();
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::size_t start = ++at;
  while (at < text.size() && at - start < 511 && text[at] != '\n' && text[at] != '\r' && text[at] != '"') ++at;
  if (at == start) return std::nullopt;
  return std::pair{start, std::string(text.substr(start, at - start))};
}

// The extents of a VMDK descriptor, one try on every line as qemu makes it.
// Lines whose reading begins at the same word (blank lines before it) give
// the same answer and are read once, so a hostile descriptor costs no more
// than its length.
std::vector<ImageReference> DescriptorExtents(const std::string& bytes, std::uint64_t base) {
  std::string_view text(bytes.c_str());
  std::vector<ImageReference> references;
  std::size_t lastWord = std::string_view::npos;
  for (std::size_t line = 0; line < text.size();) {
    if (lastWord == std::string_view::npos || line > lastWord) {
      std::size_t word = line;
      while (word < text.size() && IsSpace(text[word])) ++word;
      lastWord = word;
      if (auto name = ExtentName(text, word)) {
        Add(references, ImageReference::kExtent, std::move(name->second));
        references.back().at = base + name->first;
      }
    }
    std::size_t next = text.find('\n', line);
    line = next == std::string_view::npos ? text.size() : next + 1;
  }
  return references;
}

// parentFileNameHint="NAME" in the first 20 sectors of the descriptor: qemu
// skips the two characters after the key, whatever they are, and takes what
// follows up to the next quote.
void AddVmdkParent(std::vector<ImageReference>& references, const ImageBytes& bytes, std::uint64_t descriptor) {
  std::string window = bytes(descriptor, kVmdkParentWindow);
  window.resize(kVmdkParentWindow + 1, '\0');
  constexpr std::string_view kKey = "parentFileNameHint";
  std::size_t key = std::string_view(window.c_str()).find(kKey);
  if (key == std::string_view::npos) return;
  std::size_t start = key + kKey.size() + 2;
  std::size_t end = window.find_first_of(std::string_view("\"\0", 2), start);
  if (end == std::string::npos || window[end] != '"') return;  // qemu refuses the image
  Add(references, ImageReference::kBacking, window.substr(start, end - start), "vmdk");
}

std::vector<ImageReference> VmdkReferences(const ImageBytes& bytes) {
  std::string magic = bytes(0, 4);
  if (magic == "KDMV" || magic == "COWD") {
    std::vector<ImageReference> references = VmdkExtentReferences(bytes);
    AddVmdkParent(references, bytes, 0x200);
    return references;
  }
  std::vector<ImageReference> references = DescriptorExtents(bytes(0, kVmdkDescriptorBytes), 0);
  AddVmdkParent(references, bytes, 0);
  return references;
}

}  // namespace

bool ImageFormatKnown(std::string_view format) {
  for (std::string_view known : {"raw", "qcow2", "qcow", "qed", "vmdk", "vdi", "vpc", "vhdx"})
    if (format == known) return true;
  return false;
}

std::vector<ImageReference> VmdkExtentReferences(const ImageBytes& bytes) {
  std::string header = bytes(0, 64);
  if (header.substr(0, 4) != "KDMV") return {};
  std::uint64_t capacity = Le(header, 12, 8), descriptor = Le(header, 28, 8);
  if (capacity != 0 || descriptor == 0) return {};
  return DescriptorExtents(bytes(descriptor << 9, kVmdkDescriptorBytes), descriptor << 9);
}

std::vector<ImageReference> ImageReferencesOf(std::string_view format, const ImageBytes& bytes) {
  if (format == "qcow2") return Qcow2References(bytes);
  if (format == "qcow") return QcowReferences(bytes);
  if (format == "qed") return QedReferences(bytes);
  if (format == "vmdk") return VmdkReferences(bytes);
  return {};
}

}  // namespace glim2
