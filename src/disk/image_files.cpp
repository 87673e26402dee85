#include "disk/image_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "disk/image_format.h"
#include "disk/image_references.h"

namespace glim2 {

namespace {

namespace fs = std::filesystem;

// qemu takes no larger VMDK descriptor.
constexpr std::uint64_t kLargestDescriptor = 1 << 20;

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

bool Holds(const std::vector<FileId>& ids, FileId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

ImageBytes BytesOf(int fd) {
  return [fd](std::uint64_t offset, std::size_t length) {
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

// A checked path opened for its header: no link in any part of it may be
// followed now, so what opens is what was checked by name; never a FIFO's
// writer to wait for, never a terminal to take over.
int OpenChecked(const fs::path& path) {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
}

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

std::string Json(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// A file qemu opens itself, by name, as GLIM2_IMAGE_FILES=any allows.
std::string NamedFileJson(const std::string& name, const std::string& driver = {}) {
  return "{" + (driver.empty() ? std::string() : "\"driver\":" + Json(driver) + ",") + "\"file\":{\"filename\":" +
         Json(name) + "}}";
}

bool SupportsBacking(const std::string& format) {
  return format == "qcow2" || format == "qcow" || format == "qed" || format == "vmdk";
}

bool IsSparseVmdk(const ImageBytes& bytes) {
  std::string magic = bytes(0, 4);
  return magic == "KDMV" || magic == "COWD";
}

// One image's files, from the image itself down its backing chain.
class ImageWalk {
 public:
  ImageWalk(std::shared_ptr<const HeldFile> image, const std::string& path, bool anyFolder)
      : image_(std::move(image)),
        top_(fs::absolute(path).string()),
        topFolder_(FolderOf(top_)),
        anyFolder_(anyFolder) {
    std::error_code error;
    folder_ = fs::canonical(topFolder_, error);
  }

  ImageFiles Run(const std::string& format, bool probed) {
    struct stat info {};
    if (image_->fd() >= 0 && ::fstat(image_->fd(), &info) == 0) {
      levels_.push_back({info.st_dev, info.st_ino});
      imageOwner_ = info.st_uid;
    }
    own_ = levels_;
    files_.held.push_back(image_);
    Level level{image_, top_, format, "", probed};
    // Each level's references are checked before the next level is opened.
    for (Role role = kOwn; level.file && files_.refusal.empty(); role = kRead) level = Walk(level, role);
    if (files_.refusal.empty()) {
      files_.options = "json:" + Render(0);
    } else {
      files_.held.clear();
    }
    return files_;
  }

 private:
  // The image's own files are written with it; the rest are only read.
  enum Role { kOwn, kRead, kBacking };
  struct Level {
    std::shared_ptr<const HeldFile> file;  // null past the end of the chain
    std::string path;                      // as qemu would name it
    std::string format;                    // as qemu will open it
    std::string via;                       // as the user knows it; empty for the image itself
    bool probed = false;                   // the format told by the header alone
  };
  // What qemu-nbd is told of one level.
  struct Options {
    std::string driver, protocol, file;
    std::string dataFile;  // a json value, or empty
    std::string backing;   // a json value: "null", the next level's (kNext), or empty: left to qemu
  };
  static constexpr const char* kNext = "next";

  static std::string Refers(const ImageReference& reference, const std::string& via) {
    return (via.empty() ? "refers to " : "refers through " + via + " to ") + reference.name;
  }

  std::string Render(std::size_t at) const {
    const Options& options = chain_[at];
    std::string json = "{\"driver\":" + Json(options.driver) + ",\"file\":{\"driver\":" + Json(options.protocol) +
                       ",\"filename\":" + Json(options.file) + "}";
    if (!options.dataFile.empty()) json += ",\"data-file\":" + options.dataFile;
    if (options.backing == kNext) {
      json += ",\"backing\":" + Render(at + 1);
    } else if (!options.backing.empty()) {
      json += ",\"backing\":" + options.backing;
    }
    return json + "}";
  }

  // One level: its references checked and opened, its options for qemu; the
  // next level of the chain.
  Level Walk(const Level& level, Role role) {
    ImageBytes bytes = BytesOf(level.file->fd());
    std::string folder = FolderOf(level.path);
    std::vector<ImageReference> references = ImageReferencesOf(level.format, bytes);
    if (level.probed && !references.empty() && !NamedForFormat(level.path, level.format)) {
      std::string found = "holds a " + level.format + " header that names " + references.front().name;
      Refuse(level.via.empty() ? found + "; open it with --format raw or --format " + level.format
                               : "refers to " + level.via + ", which " + found + " but is not named for that format");
      return {};
    }
    struct stat info {};
    ::fstat(level.file->fd(), &info);
    Options options{level.format, S_ISBLK(info.st_mode) ? "host_device" : "file", level.file->ChildName(), "",
                    SupportsBacking(level.format) ? "null" : ""};
    std::vector<std::pair<ImageReference, std::string>> extents;  // and the name qemu is to open each by
    Level next;
    for (const ImageReference& reference : references) {
      if (reference.kind == ImageReference::kDataFile) {
        // qemu opens a relative data file name from its working folder;
        // it must be sound from there and from the image's folder alike.
        std::shared_ptr<const HeldFile> data = Follow(reference, reference.name, level.via, role);
        Follow(reference, Joined(folder, reference.name), level.via, role);
        if (data) {
          options.dataFile = "{\"driver\":\"file\",\"filename\":" + Json(data->ChildName()) + "}";
        } else if (!NamesProtocol(reference.name)) {
          options.dataFile = "{\"filename\":" + Json(reference.name) + "}";
        }
      } else if (reference.kind == ImageReference::kExtent) {
        std::shared_ptr<const HeldFile> extent = FollowExtent(reference, Joined(folder, reference.name), level.via, role);
        extents.push_back({reference, extent                           ? extent->ChildName()
                                      : NamesProtocol(reference.name) ? reference.name
                                                                      : Joined(folder, reference.name)});
      } else {
        next = Backing(reference, Joined(folder, reference.name), level.via);
        if (next.file) {
          options.backing = kNext;
        } else if (!NamesProtocol(reference.name)) {
          options.backing = NamedFileJson(Joined(folder, reference.name), reference.format);
        } else {
          options.backing.clear();
        }
      }
    }
    if (level.format == "vmdk" && !extents.empty() && files_.refusal.empty()) {
      if (IsSparseVmdk(bytes)) {
        Refuse(Refers(extents.front().first, level.via) + " from a sparse extent, which glim2 cannot serve");
        return {};
      }
      std::shared_ptr<const HeldFile> descriptor = DescriptorCopy(level, bytes, extents);
      if (!descriptor) return {};
      options.file = descriptor->ChildName();
    }
    chain_.push_back(options);
    return next;
  }

  // A VMDK text descriptor as qemu-nbd is given it: the checked bytes, with
  // each extent named by the descriptor held for it. Its names are relative
  // to the descriptor's own folder, which a descriptor by number has none of.
  std::shared_ptr<const HeldFile> DescriptorCopy(const Level& level, const ImageBytes& bytes,
                                                 std::vector<std::pair<ImageReference, std::string>> extents) {
    std::string text = bytes(0, kLargestDescriptor + 1);
    if (text.size() > kLargestDescriptor) {
      Refuse((level.via.empty() ? "is" : "refers to " + level.via + ", which is") +
             std::string(" a VMDK descriptor larger than qemu reads"));
      return nullptr;
    }
    std::sort(extents.begin(), extents.end(), [](const auto& a, const auto& b) { return a.first.at > b.first.at; });
    for (const auto& [reference, name] : extents) {
      // The whole quoted name, past the 511 characters qemu reads of it.
      std::size_t end = text.find_first_of("\"\r\n", reference.at);
      text.replace(reference.at, (end == std::string::npos ? text.size() : end) - reference.at, name);
    }
    auto copy = std::make_shared<const HeldFile>(::memfd_create("glim2-vmdk-descriptor", MFD_CLOEXEC));
    if (copy->fd() < 0 || ::pwrite(copy->fd(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      Refuse(std::string("cannot copy its VMDK descriptor: ") + std::strerror(errno));
      return nullptr;
    }
    files_.held.push_back(copy);
    return copy;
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
  std::nullptr_t Unfollowed(const std::string& shown, std::string reason) {
    if (anyFolder_) {
      Use(shown);
      files_.heldOnly = false;
    } else {
      Refuse(std::move(reason));
    }
    return nullptr;
  }

  // Why someone besides the user and the image's owner may change what the
  // folder holds; empty when nobody may. The sticky bit keeps others from
  // removing files, not from adding their own.
  std::string OthersMayWrite(const fs::path& folder) const {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return ", whose folder " + folder.string() + " cannot be checked";
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return " in " + folder.string() + ", which others may write";
    if (info.st_uid != 0 && info.st_uid != ::geteuid() && info.st_uid != imageOwner_)
      return " in " + folder.string() + ", which belongs to another user";
    return {};
  }

  // The image's folder and each one below it on the way to the file.
  std::string FoldersOnTheWay(const fs::path& file) const {
    fs::path at = folder_;
    std::string risk = OthersMayWrite(at);
    for (const fs::path& part : file.parent_path().lexically_relative(folder_)) {
      if (!risk.empty() || part == ".") break;
      risk = OthersMayWrite(at /= part);
    }
    return risk;
  }

  // Checks where a reference leads and opens it; the open file when it may
  // be read, nothing when it may not.
  std::shared_ptr<const HeldFile> Follow(const ImageReference& reference, const std::string& path,
                                         const std::string& via, Role role) {
    std::string refers = Refers(reference, via);
    if (NamesProtocol(reference.name)) return Unfollowed(reference.name, refers + ", which is not a file name");
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    if (error) return Unfollowed(Shown(path), refers + ": " + error.message());
    if (!anyFolder_ && !Inside(real, folder_)) {
      Refuse(refers + " outside its folder");
      return nullptr;
    }
    if (std::string risk = anyFolder_ ? "" : FoldersOnTheWay(real); !risk.empty()) {
      Refuse(refers + risk);
      return nullptr;
    }
    struct stat named {};
    if (::stat(real.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
      return Unfollowed(Shown(path), refers + ", which is not a regular file");
    auto file = std::make_shared<const HeldFile>(OpenChecked(real));
    if (file->fd() < 0) return Unfollowed(Shown(path), refers + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(file->fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != named.st_dev ||
        info.st_ino != named.st_ino) {
      Refuse(refers + ", which changed while it was checked");
      return nullptr;
    }
    if (!anyFolder_ && info.st_uid != ::geteuid() && info.st_uid != imageOwner_) {
      Refuse(refers + ", which belongs to another user");
      return nullptr;
    }
    FileId id{info.st_dev, info.st_ino};
    if (role == kBacking && Holds(levels_, id)) {
      Refuse(refers + ", which is already in its backing chain");
      return nullptr;
    }
    // What the image writes may not be what a backing file is read from.
    if (Holds(role == kOwn ? backing_ : own_, id)) {
      Refuse(refers + " both as its own data and as a backing file");
      return nullptr;
    }
    (role == kOwn ? own_ : backing_).push_back(id);
    if (role == kBacking) levels_.push_back(id);
    Use(Shown(path));
    files_.held.push_back(file);
    return file;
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
    std::shared_ptr<const HeldFile> file = Follow(reference, path, via, kBacking);
    if (!file) return {};
    std::string format = reference.format;
    if (format.empty()) {
      std::string header = BytesOf(file->fd())(0, kImageProbeBytes);
      format = ProbedImageFormat({reinterpret_cast<const std::uint8_t*>(header.data()), header.size()});
      // Descriptor text is taken only from a file that holds nothing else.
      if (format == "vmdk" && !IsSparseVmdk(BytesOf(file->fd())) && !HoldsDescriptorText(file->fd())) format.clear();
      if (format.empty()) format = "raw";
    }
    return {file, path, format, Shown(path), reference.format.empty()};
  }

  // An extent, which must name no extents in turn: qemu would look for
  // those by name beside a descriptor that has no folder.
  std::shared_ptr<const HeldFile> FollowExtent(const ImageReference& reference, const std::string& path,
                                               const std::string& via, Role role) {
    std::shared_ptr<const HeldFile> extent = Follow(reference, path, via, role);
    if (extent && !VmdkExtentReferences(BytesOf(extent->fd())).empty()) {
      Refuse(Refers(reference, via) + ", a sparse extent that names further extents, which glim2 cannot serve");
      return nullptr;
    }
    return extent;
  }

  std::shared_ptr<const HeldFile> image_;
  std::string top_;        // the image's absolute path
  std::string topFolder_;  // its folder, ending in a slash
  fs::path folder_;        // the same, resolved
  bool anyFolder_;
  uid_t imageOwner_ = 0;
  std::vector<FileId> levels_;   // the image and its backing files
  std::vector<FileId> own_;      // what is written with the image
  std::vector<FileId> backing_;  // what is only read
  std::vector<Options> chain_;   // what qemu-nbd is told, the image first
  ImageFiles files_;
};

}  // namespace

ImageFiles ListImageFiles(const std::shared_ptr<const HeldFile>& image, const std::string& path,
                          const std::string& format, bool probed, bool anyFolder) {
  return ImageWalk(image, path, anyFolder).Run(format, probed);
}

ImageFiles ListImageFiles(const std::string& image, const std::string& format, bool anyFolder) {
  auto file = std::make_shared<const HeldFile>(::open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  return ListImageFiles(file, image, format, false, anyFolder);
}

}  // namespace glim2
