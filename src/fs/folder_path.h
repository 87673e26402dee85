// The path from a volume's root down to a folder known only by its number
// (an inode, a record): each step up told by the file system's own link to
// the parent, each name found in the parent's listing. No screen words.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "fs/folder_entry.h"

namespace glim2 {

using ParentOfFolder = std::function<std::optional<std::uint64_t>(std::uint64_t folder)>;
using ListFolder = std::function<FolderListing(const FolderEntry& folder)>;

// The root first, the folder numbered `folder` last. Empty when a parent is
// not told, a step is not listed in its parent, or the path is deeper than a
// damaged volume's loop would make it.
std::vector<FolderEntry> FolderPathDownTo(const FolderEntry& root, std::uint64_t folder, const ParentOfFolder& parentOf,
                                          const ListFolder& list);

// The parent an ext folder names in its ".." entry.
std::optional<std::uint64_t> DotDotOf(const FolderListing& listing);

}  // namespace glim2
