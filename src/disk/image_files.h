// The files an image uses besides itself (backing files, a qcow2 data file,
// VMDK extents), each found in the header of the file that names it and
// checked before anything opens it: only a plain path that leads, symlinks
// and ".." followed, into the image's own folder or below it is used. The
// image's own data (its data file, its extents) is written with it; backing
// files are only read, so no file may be both.
#pragma once
#include <string>
#include <vector>

namespace glim2 {

struct ImageFiles {
  // Every file used, as the user knows it: relative to the image's folder.
  std::vector<std::string> uses;
  // What the image refers to that may not be used; empty when it may be served.
  std::string refusal;
};

// The files of the image, of the format qemu will be told. With anyFolder
// (GLIM2_IMAGE_FILES=any) files elsewhere, and names that are no plain path,
// are used too and only listed; a name that is no plain path is never
// opened here either way.
ImageFiles ListImageFiles(const std::string& image, const std::string& format, bool anyFolder);

}  // namespace glim2
