// The container format of a disk image, told by its first bytes and never by
// its name: the name qemu gives the format, or empty for raw sector data.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace glim2 {

// Bytes enough for every signature below.
constexpr int kImageHeaderBytes = 512;

std::string ImageFormatOf(std::span<const std::uint8_t> header);
// A regular file's format; empty for raw data, a device, or a file that
// cannot be read (the raw backend then says why).
std::string ImageFormatOfFile(const std::string& path);

}  // namespace glim2
