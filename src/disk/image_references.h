// The files a disk image names in its own header, read the way qemu reads
// them when it opens the image: the backing file (qcow2, qcow, QED, the
// parent of a VMDK), the external data file of a qcow2, and the extents of a
// VMDK. Bytes in, names out: where the names lead, and whether they may be
// opened, is the caller's to decide.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace glim2 {

// The bytes of a file from offset on, at most length of them; fewer at its end.
using ImageBytes = std::function<std::string(std::uint64_t offset, std::size_t length)>;

struct ImageReference {
  enum Kind { kBacking, kDataFile, kExtent };
  Kind kind = kBacking;
  std::string name;    // as the header holds it
  std::string format;  // a backing file's format as the image records it; empty: qemu probes it
  std::uint64_t at = 0;  // an extent's: where its name begins in the file
};

// The formats whose references are read here, and those that name no other
// file: anything else may refer to files nobody has checked.
bool ImageFormatKnown(std::string_view format);

// The files an image of the given format names; none for raw, VDI, VPC and
// VHDX, which qemu never opens another file for.
std::vector<ImageReference> ImageReferencesOf(std::string_view format, const ImageBytes& bytes);

// What a VMDK extent names in turn: a sparse extent of no capacity of its own
// whose embedded descriptor lists further extents. Their names, like all
// extents', are relative to the folder of the VMDK that was opened.
std::vector<ImageReference> VmdkExtentReferences(const ImageBytes& bytes);

}  // namespace glim2
