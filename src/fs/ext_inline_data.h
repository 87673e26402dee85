// The inline data of an ext inode (inline_data): the first 60 bytes in
// i_block, the rest in the value of the system.data attribute among those
// kept in the inode's extra space; and a folder kept so, whose first 4
// bytes name the parent and whose entries follow in the rest of i_block and
// in the attribute, each part read as a directory block of its own.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_services.h"
#include "fs/ext_directory.h"
#include "fs/ext_inode.h"
#include "fs/ext_volume.h"

namespace glim2 {

// The value of system.data among the attributes in an inode's extra space
// (`bytes`: the whole inode): what an inline file holds past i_block's 60
// bytes. Empty where there is none or the attributes are malformed.
std::vector<std::uint8_t> DecodeExtInlineTail(std::span<const std::uint8_t> bytes, std::uint16_t extraIsize);

// The same for `inode`, read again whole; empty where it keeps no inline
// data or cannot be read.
std::vector<std::uint8_t> ReadExtInlineTail(DiskServices& disk, const ExtVolume& volume, const ExtInode& inode);

// Where an inline folder's entry is kept.
enum class ExtInlinePart : std::uint8_t { kParent, kBlock, kAttribute };

struct ExtInlineEntry {
  ExtDirEntry entry;  // its offset into i_block or into the attribute's value
  ExtInlinePart part = ExtInlinePart::kBlock;
};

struct ExtInlineFolder {
  // "." (the folder, kept nowhere) and ".." (the parent), then the entries
  // in use of i_block and the attribute, then the deleted ones still readable.
  std::vector<ExtInlineEntry> entries;
  std::vector<std::string> problems;  // code page 866
};

// The folder inode `number` whose i_block is `iBlock` and whose attribute holds `tail`.
ExtInlineFolder DecodeExtInlineFolder(std::uint32_t number, std::span<const std::uint8_t> iBlock,
                                      std::span<const std::uint8_t> tail, const ExtVolume& volume);
// The same for `inode`, its attribute read through the disk services.
ExtInlineFolder ReadExtInlineFolder(DiskServices& disk, const ExtVolume& volume, const ExtInode& inode);

}  // namespace glim2
