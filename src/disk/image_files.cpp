#include "disk/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "disk/image_format.h"
#include "disk/image_references.h"

namespace glim2 {

namespace {

namespace fs = std::filesystem;

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

bool Holds(const std::vector<FileId>& ids, FileId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// A file opened for its header only: never a FIFO's writer to wait for, never
// a terminal to take over.
class HeaderFile {
 public:
  explicit HeaderFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {}
  ~HeaderFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeaderFile(const HeaderFile&) = delete;
  HeaderFile& operator=(const HeaderFile&) = delete;

  ImageBytes Bytes() const {
    return [fd = fd_](std::uint64_t offset, std::size_t length) {
      std::string bytes(length, '\0');
      std::size_t got = 0;
      // An offset past what off_t holds is past every file's end.
      while (fd >= 0 && got < length && offset + got <= static_cast<std::uint64_t>(INT64_MAX)) {
        ssize_t n = ::pread(fd, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      bytes.resize(got);
      return bytes;
    };
  }

 private:
  int fd_;
};

// qemu takes a name for a protocol ("nbd:", "http:", "json:") when a colon
// comes before any slash.
bool NamesProtocol(const std::string& name) {
  std::size_t at = name.find_first_of(":/");
  return at != std::string::npos && name[at] == ':';
}

// The folder part of a path as qemu keeps it: up to the last slash.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// A name as qemu resolves it against a folder: an absolute one as it is.
std::string Joined(const std::string& folder, const std::string& name) {
  return name.starts_with('/') ? name : folder + name;
}

bool Inside(const fs::path& file, const fs::path& folder) {
  if (folder.empty()) return false;  // a folder that cannot be resolved holds nothing
  auto [inFolder, inFile] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return inFolder == folder.end() && inFile != file.end();
}

// One image's files, from the image itself down its backing chain.
class ImageWalk {
 public:
  ImageWalk(const std::string& image, bool anyFolder)
      : top_(fs::absolute(image).string()), topFolder_(FolderOf(top_)), anyFolder_(anyFolder) {
    std::error_code error;
    folder_ = fs::canonical(topFolder_, error);
  }

  ImageFiles Run(const std::string& format) {
    struct stat info {};
    if (::stat(top_.c_str(), &info) == 0) levels_.push_back({info.st_dev, info.st_ino});
    own_ = levels_;
    Level level{top_, format, ""};
    // Each level's references are checked before the next level is opened.
    for (Role role = kOwn; !level.path.empty() && files_.refusal.empty(); role = kRead) {
      HeaderFile file(level.path);
      std::string folder = FolderOf(level.path);
      Level next;
      for (const ImageReference& reference : ImageReferencesOf(level.format, file.Bytes())) {
        if (reference.kind == ImageReference::kDataFile) {
          // qemu opens a relative data file name from its working folder;
          // it must be sound from there and from the image's folder alike.
          Follow(reference, reference.name, level.via, role);
          Follow(reference, Joined(folder, reference.name), level.via, role);
        } else if (reference.kind == ImageReference::kExtent) {
          FollowExtents(reference, folder, level.via, role);
        } else {
          next = Backing(reference, Joined(folder, reference.name), level.via);
        }
      }
      level = next;
    }
    return files_;
  }

 private:
  // The image's own files are written with it; the rest are only read.
  enum Role { kOwn, kRead, kBacking };
  struct Level {
    std::string path;    // as qemu names it; empty past the end of the chain
    std::string format;  // as qemu will open it
    std::string via;     // as the user knows it; empty for the image itself
  };

  static std::string Refers(const ImageReference& reference, const std::string& via) {
    return (via.empty() ? "refers to " : "refers through " + via + " to ") + reference.name;
  }

  void Refuse(std::string reason) {
    if (files_.refusal.empty()) files_.refusal = std::move(reason);
  }

  void Use(const std::string& shown) {
    if (std::find(files_.uses.begin(), files_.uses.end(), shown) == files_.uses.end()) files_.uses.push_back(shown);
  }

  // The file as the user knows it: relative to the image's folder where it
  // lies there by name, else as the image names it.
  std::string Shown(const std::string& path) const {
    fs::path normal = fs::absolute(path).lexically_normal();
    fs::path relative = normal.lexically_relative(fs::path(topFolder_).lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return path;
    return relative.string();
  }

  // Nothing to follow: refused, or with anyFolder only listed.
  std::nullopt_t Unfollowed(const std::string& shown, std::string reason) {
    if (anyFolder_) {
      Use(shown);
    } else {
      Refuse(std::move(reason));
    }
    return std::nullopt;
  }

  // Checks where a reference leads; the file's identity when it may be
  // opened and read, nothing when it may not.
  std::optional<FileId> Follow(const ImageReference& reference, const std::string& path, const std::string& via,
                               Role role) {
    std::string refers = Refers(reference, via);
    if (NamesProtocol(reference.name)) return Unfollowed(reference.name, refers + ", which is not a file name");
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    if (error) return Unfollowed(Shown(path), refers + ": " + error.message());
    if (!anyFolder_ && !Inside(real, folder_)) {
      Refuse(refers + " outside its folder");
      return std::nullopt;
    }
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      return Unfollowed(Shown(path), refers + ", which is not a regular file");
    FileId id{info.st_dev, info.st_ino};
    if (role == kBacking && Holds(levels_, id)) {
      Refuse(refers + ", which is already in its backing chain");
      return std::nullopt;
    }
    // What the image writes may not be what a backing file is read from.
    if (Holds(role == kOwn ? backing_ : own_, id)) {
      Refuse(refers + " both as its own data and as a backing file");
      return std::nullopt;
    }
    (role == kOwn ? own_ : backing_).push_back(id);
    if (role == kBacking) levels_.push_back(id);
    Use(Shown(path));
    return id;
  }

  // The next level of the chain once its file is checked, in the format
  // recorded for it or else the one qemu would probe; none when it may not
  // be opened.
  Level Backing(const ImageReference& reference, const std::string& path, const std::string& via) {
    if (!reference.format.empty() && !ImageFormatKnown(reference.format)) {
      Unfollowed(reference.name,
                 Refers(reference, via) + " as a " + reference.format + " image, which glim2 does not check");
      return {};
    }
    if (!Follow(reference, path, via, kBacking)) return {};
    std::string format = reference.format;
    if (format.empty()) {
      std::string header = HeaderFile(path).Bytes()(0, kImageProbeBytes);
      format = ProbedImageFormat({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
    }
    return {path, format, Shown(path)};
  }

  // An extent, and the extents a sparse one names in turn, each file read once.
  void FollowExtents(const ImageReference& first, const std::string& folder, const std::string& via, Role role) {
    std::vector<ImageReference> pending{first};
    std::vector<FileId> read;
    while (!pending.empty() && files_.refusal.empty()) {
      ImageReference reference = pending.back();
      pending.pop_back();
      std::string path = Joined(folder, reference.name);
      std::optional<FileId> id = Follow(reference, path, via, role);
      if (!id || Holds(read, *id)) continue;
      read.push_back(*id);
      for (ImageReference& nested : VmdkExtentReferences(HeaderFile(path).Bytes()))
        pending.push_back(std::move(nested));
    }
  }

  std::string top_;        // the image, as qemu is given it
  std::string topFolder_;  // its folder as qemu names it, ending in a slash
  fs::path folder_;        // the same, resolved
  bool anyFolder_;
  std::vector<FileId> levels_;   // the image and its backing files
  std::vector<FileId> own_;      // what is written with the image
  std::vector<FileId> backing_;  // what is only read
  ImageFiles files_;
};

}  // namespace

ImageFiles ListImageFiles(const std::string& image, const std::string& format, bool anyFolder) {
  return ImageWalk(image, anyFolder).Run(format);
}

}  // namespace glim2
