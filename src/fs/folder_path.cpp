/*
 * Climbs from a folder to the root by parent numbers, then walks back down, matching each number
 * in its parent's listing to get full entries. The two callbacks supply all volume access. A
 * folder equal to the root gives the root alone.
 */
#include "fs/folder_path.h"

#include <algorithm>

namespace glim2 {
namespace {

constexpr std::size_t kDeepest = 64;  // as deep as the folder save goes

}  // namespace

std::vector<FolderEntry> FolderPathDownTo(const FolderEntry& root, std::uint64_t folder, const ParentOfFolder& parentOf,
                                          const ListFolder& list) {
  // The numbers from the folder up to the root's child.
  std::vector<std::uint64_t> up;
  for (std::uint64_t at = folder; at != root.number;) {
    // Stops parent loops longer than one step, which the self-parent test below misses.
    if (up.size() == kDeepest) return {};
    up.push_back(at);
    std::optional<std::uint64_t> parent = parentOf(at);
    if (!parent || *parent == at) return {};
    at = *parent;
  }
  std::vector<FolderEntry> path = {root};
  for (auto n = up.rbegin(); n != up.rend(); ++n) {
    FolderListing listing = list(path.back());
    auto step = std::find_if(listing.entries.begin(), listing.entries.end(), [&](const FolderEntry& e) {
      return e.number == *n && e.Folder() && !e.dots && !e.deleted;
    });
    // A partial path would name the wrong folder, so nothing is returned.
    if (step == listing.entries.end()) return {};
    path.push_back(*step);
  }
  return path;
}

std::optional<std::uint64_t> DotDotOf(const FolderListing& listing) {
  for (const FolderEntry& e : listing.entries)
    if (e.dots && e.hostName == "..") return e.number;
  return std::nullopt;
}

}  // namespace glim2
