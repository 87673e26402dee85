#include "disk/image_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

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
    {0, "KDMV", "vmdk"},                   // sparse extent
    {0, "COWD", "vmdk"},                   // ESX sparse extent
    {0, "# Disk DescriptorFile", "vmdk"},  // text descriptor
    {0, "conectix", "vpc"},
    {0, std::string_view("QED\0", 4), "qed"},
    {0x40, "\x7f\x10\xda\xbe", "vdi"},
};

bool HasAt(std::span<const std::uint8_t> header, std::size_t offset, std::string_view bytes) {
  return header.size() >= offset + bytes.size() && std::memcmp(header.data() + offset, bytes.data(), bytes.size()) == 0;
}

}  // namespace

std::string ImageFormatOf(std::span<const std::uint8_t> header) {
  // QFI\xFB, then a big-endian version: 1 is the old qcow, 2 and 3 are qcow2.
  if (HasAt(header, 0, "QFI\xfb") && header.size() >= 8) {
    std::uint32_t version = std::uint32_t{header[4]} << 24 | std::uint32_t{header[5]} << 16 |
                            std::uint32_t{header[6]} << 8 | header[7];
    return version == 1 ? "qcow" : "qcow2";
  }
  for (const Signature& signature : kSignatures)
    if (HasAt(header, signature.offset, signature.bytes)) return signature.format;
  return {};
}

std::string ImageFormatOfFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::array<std::uint8_t, kImageHeaderBytes> header{};
  ssize_t got = 0;
  struct stat info {};
  // A device is always raw: what lies on it is the guest's, not a container.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::pread(fd, header.data(), header.size(), 0);
  ::close(fd);
  if (got <= 0) return {};
  return ImageFormatOf(std::span<const std::uint8_t>(header.data(), static_cast<std::size_t>(got)));
}

}  // namespace glim2
