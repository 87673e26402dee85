/*
 * Turns a drive's path and its image's file names into identities, and lets one unreadable file
 * decide the mode for all.
 */
#include "disk/drive_files.h"

#include <sys/stat.h>

namespace glim2 {

DriveFiles DriveFilesOf(const std::string& path, const std::vector<std::string>& imageFiles) {
  DriveFiles drive;
  // The image names its files from its own folder.
  const std::size_t slash = path.find_last_of('/');
  // For "/a/b.img" this is "/a/", so "c.img" becomes "/a/c.img"; without a slash, names stay
  // relative to the working directory.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::vector<std::string> names = {path};
  for (const std::string& file : imageFiles) names.push_back(file.starts_with('/') ? file : folder + file);
  for (const std::string& name : names) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
      drive.othersMayRead = false;
      continue;
    }
    drive.files.push_back({info.st_dev, info.st_ino});
    if ((info.st_mode & S_IROTH) == 0) drive.othersMayRead = false;
  }
  return drive;
}

}  // namespace glim2
