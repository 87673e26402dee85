// The files an image uses besides itself (backing files, a qcow2 data file,
// VMDK extents), each found in the header of the file that names it and
// checked before anything opens it: only a plain path that leads, symlinks
// and ".." followed, into the image's own folder or below it is used, and
// only through folders nobody else may write, to a file of the user's or of
// the image's owner. The image's own data (its data file, its extents) is
// written with it; backing files are only read, so no file may be both.
//
// Each file is opened once, here, and checked as it is open; qemu-nbd is
// handed those descriptors, every file named in its options, so that it
// resolves no name again and reads no header but the ones checked.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "disk/held_file.h"

namespace glim2 {

struct ImageFiles {
  // Every file used, as the user knows it: relative to the image's folder.
  std::vector<std::string> uses;
  // What the image refers to that may not be used; empty when it may be served.
  std::string refusal;
  // The image for qemu-nbd, a json: name of options in which each file
  // checked is "/dev/fd/N" of a descriptor in held; empty when refused.
  std::string options;
  HeldFiles held;
  // Whether qemu-nbd opens only the files held: not so where a name is left
  // to it (GLIM2_IMAGE_FILES=any).
  bool heldOnly = true;
};

// The files of the image, of the format qemu will be told. With anyFolder
// (GLIM2_IMAGE_FILES=any) files elsewhere, and names that are no plain path,
// are used too and only listed; a name that is no plain path is never
// opened here either way.
ImageFiles ListImageFiles(const std::string& image, const std::string& format, bool anyFolder);
// The same of an image already open (image, named path). probed: the format
// was told by the header, not named by the user, and so a container that
// names other files is taken only from a file named for its format.
ImageFiles ListImageFiles(const std::shared_ptr<const HeldFile>& image, const std::string& path,
                          const std::string& format, bool probed, bool anyFolder);

}  // namespace glim2
