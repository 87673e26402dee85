// Who owns each sector of a volume: runs of drive sectors, each given to a
// file (its name in its folder, and the byte of the file the run begins with)
// or to one of the file system's own structures (its name), and the runs a
// deleted file's clusters would cover, which answer only for sectors no other
// run holds. Runs, never clusters, and compact records: a million files of
// one run each keep about 60 MB.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sector_number.h"
#include "fs/file_extents.h"

namespace glim2 {

constexpr std::uint32_t kNoFolder = 0xFFFFFFFF;
// An owner's folder where it has none: a structure, or a file named whole (the root, "/").
constexpr std::uint32_t kStructure = 0xFFFFFFFF, kWholeFile = 0xFFFFFFFE;

// In the order a file's extents come; `first` -1 for a hole of the file (bytes it keeps nowhere).
struct OwnerRun {
  SectorNumber first = 0;
  std::uint32_t sectors = 0;
  std::uint32_t owner = 0;  // into OwnerMap::owners
};

// 16 bytes: a million files' owners in 16 MB.
struct Owner {
  std::uint64_t size = 0;             // a file's bytes
  std::uint32_t folder = kStructure;  // the folder a file lies in (OwnerMap::folders), or kStructure, kWholeFile
  std::uint32_t nameAt = 0;           // into OwnerMap::names, up to a NUL
  bool File() const { return folder != kStructure; }
};

struct OwnerFolder {
  std::uint32_t parent = kNoFolder;  // none: the root, whose name is empty
  std::uint32_t nameAt = 0;
};

// The runs of live or of deleted files: in the order they were added, and
// sorted by sector (Seal) for the lookup.
struct OwnerRuns {
  std::deque<OwnerRun> runs;
  std::vector<std::uint32_t> bySector;
  SectorNumber longest = 0;  // bounds how far back a lookup looks

  void Add(std::uint32_t owner, SectorNumber first, SectorNumber sectors);
  void AddHole(std::uint32_t owner, std::uint64_t bytes);
};

struct OwnerMap {
  std::deque<Owner> owners;
  std::deque<OwnerFolder> folders;
  std::deque<char> names;  // code page 866, each name ended by a NUL
  OwnerRuns live, deleted;
  // $MFT's data: each record of this many bytes is told by number.
  std::uint32_t mftOwner = kNoFolder, mftRecordBytes = 0;

  std::uint32_t AddFolder(std::uint32_t parent, std::string_view name);
  // `owner` with the name given here (a file's name in its folder, or a structure's).
  std::uint32_t Add(Owner owner, std::string_view name);
  // A file's path from the volume's root (with ":STREAM" where its name has one), or the structure's name.
  std::string NameOf(const Owner& owner) const;
  // Sorts the runs so that FindOwner answers in log time.
  void Seal();
};

struct OwnerAnswer {
  const Owner* owner = nullptr;    // null: no run holds the sector
  std::string name;                // the owner's (NameOf)
  std::uint32_t recordBytes = 0;   // $MFT's records
  std::uint64_t fileByte = 0;      // of a file: the sector's first byte in it
  std::uint64_t others = 0;        // further owners of the same sector (hard links, reflinks)
  const Owner* deleted = nullptr;  // where no owner: a deleted file whose clusters would cover it
  std::string deletedName;
};
OwnerAnswer FindOwner(const OwnerMap& map, SectorNumber sector);

// The byte of a file at `sector`'s start, where its extents hold the sector:
// whole units (clusters, blocks) of `unit` sectors, as the map keeps them.
std::optional<std::uint64_t> FileByteAt(ExtentSource& extents, SectorNumber sector, SectorNumber unit);

}  // namespace glim2
