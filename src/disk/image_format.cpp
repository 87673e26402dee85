/*
 * Tells a disk image's container format from its first bytes, giving an empty string when nothing
 * matches. Binary magic is tried first on every route, and descriptor text counts only when that
 * finds nothing. The route through a path or an open file also wants a .vmdk name and a whole file
 * of text. The probing route sees only the header it is given, so its caller in the backing chain
 * runs the whole-file text test itself. No state is kept between calls, and reads use pread, so a
 * caller's file offset stays where it was.
 */
#include "disk/image_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

namespace glim2 {

namespace {

struct Signature {
  std::size_t offset;
  std::string_view bytes;
  const char* format;
};

// The magic numbers of the formats' own headers, as the bytes lie on disk.
constexpr Signature kSignatures[] = {
    {0, "vhdxfile", "vhdx"},
    {0, "KDMV", "vmdk"},  // sparse extent
    {0, "COWD", "vmdk"},  // ESX sparse extent
    {0, "conectix", "vpc"},
    {0, std::string_view("QED\0", 4), "qed"},
    {0x40, "\x7f\x10\xda\xbe", "vdi"},
};

// A header too short to hold the bytes at that offset is no match, so short reads need no check by
// callers.
bool HasAt(std::span<const std::uint8_t> header, std::size_t offset, std::string_view bytes) {
  return header.size() >= offset + bytes.size() && std::memcmp(header.data() + offset, bytes.data(), bytes.size()) == 0;
}

std::string BinaryFormatOf(std::span<const std::uint8_t> header) {
  // QFI\xFB, then a big-endian version: 1 is the old qcow, 2 and 3 are qcow2.
  if (HasAt(header, 0, "QFI\xfb") && header.size() >= 8) {
    // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would
    // overflow at << 24. Bytes 00 00 00 03 give 3.
    std::uint32_t version = std::uint32_t{header[4]} << 24 | std::uint32_t{header[5]} << 16 |
                            std::uint32_t{header[6]} << 8 | header[7];
    // Every version but 1 is reported as qcow2, even 0 or 4.
    return version == 1 ? "qcow" : "qcow2";
  }
  for (const Signature& signature : kSignatures)
    if (HasAt(header, signature.offset, signature.bytes)) return signature.format;
  return {};
}

// Only the name is lowercased, so the suffix must be given in lower case: "A.VMDK" ends with
// ".vmdk", but nothing matches ".VMDK".
bool EndsWith(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool NamedVmdk(std::string_view name) { return EndsWith(name, ".vmdk"); }

// qemu's test for a VMDK descriptor: comment lines and blank lines of spaces,
// then "version=1", 2 or 3 on a line of its own.
bool LooksLikeVmdkText(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '#') {
      // A comment line that runs past the end of the given bytes counts as no descriptor.
      at = text.find('\n', at);
      if (at == std::string_view::npos) return false;
      ++at;
      continue;
    }
    // A line that starts with a space must hold only spaces up to its line end. A wholly empty
    // line does not come here: it fails the version test below.
    if (text[at] == ' ') {
      at = text.find_first_not_of(' ', at);
      if (at != std::string_view::npos && text[at] == '\r') ++at;
      if (at == std::string_view::npos || at >= text.size() || text[at] != '\n') return false;
      ++at;
      continue;
    }
    // The line end is part of the test, so "version=10" fails, as does "version=1" where the text
    // stops right after it.
    std::string_view rest = text.substr(at);
    for (std::string_view version : {"version=1", "version=2", "version=3"})
      if (rest.starts_with(version) && (rest.substr(version.size()).starts_with("\n") ||
                                        rest.substr(version.size()).starts_with("\r\n")))
        return true;
    return false;
  }
  return false;
}

}  // namespace

std::string ImageFormatOf(std::span<const std::uint8_t> header, std::string_view fileName) {
  std::string format = BinaryFormatOf(header);
  if (format.empty() && NamedVmdk(fileName) && HasAt(header, 0, "# Disk DescriptorFile")) format = "vmdk";
  return format;
}

std::string ProbedImageFormat(std::span<const std::uint8_t> header) {
  std::string format = BinaryFormatOf(header);
  if (format.empty() && LooksLikeVmdkText({reinterpret_cast<const char*>(header.data()), header.size()}))
    format = "vmdk";
  return format;
}

bool NamedForFormat(std::string_view fileName, std::string_view format) {
  static constexpr std::pair<std::string_view, std::string_view> kExtensions[] = {
      {"qcow2", ".qcow2"}, {"qcow", ".qcow"}, {"qed", ".qed"}, {"vmdk", ".vmdk"},
      {"vhdx", ".vhdx"},   {"vdi", ".vdi"},   {"vpc", ".vhd"},
  };
  for (auto [name, extension] : kExtensions)
    if (format == name) return EndsWith(fileName, extension);
  // Formats without an entry, "raw" among them, are never named for.
  return false;
}

bool HoldsDescriptorText(int fd) {
  struct stat info {};
  // The size is tested before the buffer is allocated, which bounds it: 65535 bytes pass, 65536 do
  // not.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) >= kVmdkDescriptorLimit)
    return false;
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  // A short read, as when the file shrinks after fstat, counts as not text.
  if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte != 0x7F);
  });
}

std::string ImageFormatOfOpenFile(int fd, std::string_view fileName) {
  std::array<std::uint8_t, kImageHeaderBytes> header{};
  // Staying 0 sends a device or a failed fstat out by the same exit as an empty file.
  ssize_t got = 0;
  struct stat info {};
  // A device is always raw: what lies on it is the guest's, not a container.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::pread(fd, header.data(), header.size(), 0);
  if (got <= 0) return {};
  std::string format =
      ImageFormatOf(std::span<const std::uint8_t>(header.data(), static_cast<std::size_t>(got)), fileName);
  // A flat extent's guest may write descriptor text into its first sector:
  // a descriptor is a small file of text and nothing else.
  if (format == "vmdk" && BinaryFormatOf({header.data(), static_cast<std::size_t>(got)}).empty() &&
      !HoldsDescriptorText(fd))
    return {};
  return format;
}

std::string ImageFormatOfFile(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  std::string format = ImageFormatOfOpenFile(fd, path);
  ::close(fd);
  return format;
}

}  // namespace glim2
