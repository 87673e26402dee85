/*
 * Chooses the undo file's place from the environment and turns a drive path into a single file
 * name. UndoPlaceFor tries GLIM2_UNDO, then XDG_STATE_HOME, then the home folder; for the last two
 * it passes the path through UndoDrivePath and then UndoFileName. It only builds strings and
 * creates nothing on the disk.
 */
#include "disk/undo_place.h"
#include "lang/catalog.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace glim2 {
namespace {

namespace fs = std::filesystem;

// Leaves room below the usual 255-byte name limit for the hash and ".undo".
constexpr std::size_t kLongestName = 200;

bool Plain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// 64-bit FNV-1a; unsigned overflow wraps by design. The result is part of file names, so changing
// it would leave the undo files of long paths unfound.
std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
  return hash;
}

std::string HomeFolder(const EnvironmentLookup& environment) {
  const char* home = environment("HOME");
  if (home != nullptr && home[0] == '/') return home;
  // No HOME (a service, an emptied environment): the account's own folder.
  if (const passwd* account = ::getpwuid(::geteuid());
      account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/')
    return account->pw_dir;
  return "";
}

}  // namespace

std::string UndoDrivePath(const std::string& drivePath) {
  std::error_code error;
  if (drivePath.empty() || !fs::exists(drivePath, error)) return drivePath;
  // Normalizing is lexical: "." and ".." are folded, but symbolic links are not resolved and stay
  // in the name.
  fs::path absolute = fs::absolute(drivePath, error);
  return error ? drivePath : absolute.lexically_normal().string();
}

std::string UndoFileName(const std::string& drivePath) {
  // A path that is not absolute (an address) starts with "~", which no
  // absolute path's name can.
  bool absolute = !drivePath.empty() && drivePath[0] == '/';
  std::string name = absolute ? "" : "~";
  std::size_t start = absolute ? 1 : 0;
  // A literal "-" is escaped, so it cannot be mistaken for a slash: "/dev/sd-a" gives
  // "dev-sd%2Da.undo".
  for (std::size_t i = start; i < drivePath.size(); ++i) {
    // Where char is signed, a byte above 7F would be negative and print as more than two hex
    // digits.
    auto c = static_cast<unsigned char>(drivePath[i]);
    if (c == '/') {
      name += '-';
    } else if (Plain(c) || (c == '.' && !name.empty())) {
      name += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      name += escaped;
    }
  }
  if (name.size() > kLongestName) {
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llX", static_cast<unsigned long long>(Fnv1a(drivePath)));
    // The longest result is 200 + 17 + 5 = 222 bytes: the kept end, "~" with 16 digits, and
    // ".undo".
    name = name.substr(name.size() - kLongestName) + hash;
  }
  return name + ".undo";
}

UndoPlace UndoPlaceFor(const std::string& drivePath, const EnvironmentLookup& environment) {
  UndoPlace place;
  // An empty GLIM2_UNDO counts as unset. A named file leaves place.folder empty.
  if (const char* named = environment("GLIM2_UNDO"); named != nullptr && named[0] != '\0') {
    if (std::string(named) == "off")
      place.off = true;
    else
      place.file = named;
    return place;
  }
  // The XDG rule: a relative XDG_STATE_HOME is ignored.
  std::string state;
  if (const char* xdg = environment("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    state = xdg;
  } else if (std::string home = HomeFolder(environment); !home.empty()) {
    state = home + "/.local/state";
  } else {
    place.failure = Tr("нет папки для файла отмены: не заданы ни XDG_STATE_HOME, ни HOME");
    return place;
  }
  place.folder = state + "/glim2";
  place.file = place.folder + "/" + UndoFileName(UndoDrivePath(drivePath));
  return place;
}

}  // namespace glim2
