// The container format of a disk image: the name qemu gives the format, or
// empty for raw sector data. It is told by the binary magic of the format's
// own header. A VMDK text descriptor is plain text that a guest could write
// into the first sector of its own raw disk, so it counts only in a file
// whose name says VMDK, under 64 KiB, that holds text alone.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace glim2 {

// Bytes enough for every signature below.
constexpr int kImageHeaderBytes = 512;
// What qemu reads of a file to probe its format.
constexpr int kImageProbeBytes = 2048;

// The format of a file whose header is given and whose name ends as fileName
// does (".vmdk", in either case, for a text descriptor).
std::string ImageFormatOf(std::span<const std::uint8_t> header, std::string_view fileName);
// Below this size, and text alone, a file may be a VMDK descriptor.
constexpr std::uint64_t kVmdkDescriptorLimit = 64 * 1024;

// A regular file's format; empty for raw data, a device, or a file that
// cannot be read (the raw backend then says why).
std::string ImageFormatOfFile(const std::string& path);
// The same of a file already open, whose name ends as fileName does.
std::string ImageFormatOfOpenFile(int fd, std::string_view fileName);
// Whether the open file is small enough for a VMDK descriptor and holds
// nothing but text: printable characters, tabs and line ends, UTF-8 above.
bool HoldsDescriptorText(int fd);
// Whether the name ends in the format's own extension (".qcow2", ".vhd" for
// vpc, ...), in either case.
bool NamedForFormat(std::string_view fileName, std::string_view format);
// The format qemu takes a file for when none is named, as for a backing file
// whose format its image does not record: the same binary magic, or VMDK for
// a text descriptor whatever the file is called (comment lines, then
// "version=N").
std::string ProbedImageFormat(std::span<const std::uint8_t> header);

}  // namespace glim2
