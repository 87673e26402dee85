// Arbitrary image headers: the names read from them are never empty and hold
// no NUL (they are C strings to qemu), and every reading ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "disk/image_format.h"
#include "disk/image_references.h"

namespace {

void Check(const std::vector<glim2::ImageReference>& references) {
  for (const auto& reference : references)
    if (reference.name.empty() || reference.name.find('\0') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  // The first byte picks the format the file is read as; the rest is the file.
  static const char* const kFormats[] = {"qcow2", "qcow", "qed", "vmdk", "raw"};
  if (size == 0) return 0;
  const char* format = kFormats[data[0] % 5];
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  ImageBytes bytes = [&file](std::uint64_t offset, std::size_t length) {
    return offset >= file.size() ? std::string() : file.substr(static_cast<std::size_t>(offset), length);
  };
  Check(ImageReferencesOf(format, bytes));
  Check(VmdkExtentReferences(bytes));
  std::span<const std::uint8_t> header(data + 1, size - 1);
  ImageFormatOf(header, "disk.vmdk");
  ProbedImageFormat(header);
  return 0;
}
